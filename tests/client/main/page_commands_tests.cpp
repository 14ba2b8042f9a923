// The page, link and server-notice commands: pages written into the client's
// folder and shown in the advertisement browser or a page dialog, unsafe
// file names, dialog sizes, the QR-code dialog, the kept shop document, the
// usage-report switch, the referrer points and the server's reports.

#include "client/main/CPageCommands.h"
#include "tests/client/main/GameFixture.h"
#include "tests/client/main/LoginFixture.h"
#include "util/textconv.h"

#include <filesystem>

namespace {

// The lobby fake, also noting what the page file held while its dialog was
// shown.
class CPageLobby : public CRecordingLobbyServices {
public:
    // Reads the page file at the moment the dialog runs, since a dialog page is deleted once the
    // dialog returns. It then forwards to the recording base so the call is still logged.
    std::wstring RunWebDialog(WebContent kind, const std::wstring& content, int width, int height) override
    {
        m_PageDuringDialog = TempFolder::Read(WideToUtf8(content));
        return CRecordingLobbyServices::RunWebDialog(kind, content, width, height);
    }
    std::string m_PageDuringDialog;
};

// Points XDG_DATA_HOME at a temporary home, so the commands write under m_Home and m_Folder is
// where pages are expected.
class PageCommands : public GameFixture {
protected:
    PageCommands()
        : m_DataHome("XDG_DATA_HOME", m_Home.File("data")),
          m_Folder(m_Home.File("data/quenlo/kavrelL")),
          m_Commands(m_Data, m_Players, m_Table, m_PageLobby)
    {
        // FolderEntries iterates this folder, which must exist even when no page is written.
        std::filesystem::create_directories(m_Folder);
        m_Commands.RegisterWith(m_Dispatcher);
    }

    // Pages are stored with the prefix "u4711_" before the sent name.
    std::string PageFile(const std::string& name) const { return m_Folder + "/u4711_" + name; }
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // extra is raw JSON inserted just before the closing brace, so it must start with a comma.
    static std::string Html(const std::string& filename, const std::string& mode, const std::string& extra = "")
    {
        return R"({"proto":"html","filename":")" + filename + R"(","mode":")" + mode +
               R"(","html":"<p>页</p>")" + extra + "}";
    }

    // Declared before m_DataHome and m_Folder, which the constructor builds from its paths.
    TempFolder m_Home;
    ScopedEnvironment m_DataHome;
    std::string m_Folder;
    CPageLobby m_PageLobby;
    CPageCommands m_Commands;
};

// The page as written to disk: a UTF-8 byte order mark, then the html.
const std::string PageBytes = "\xEF\xBB\xBF<p>页</p>";

TEST_F(PageCommands, AnAdvertisementPageIsWrittenShownAndKeptAsATemporaryFile)
{
    Send(Html("index.html", "ad"));
    const std::string file = PageFile("index.html");
    EXPECT_EQ(TempFolder::Read(file), PageBytes);
    EXPECT_EQ(m_PageLobby.m_Calls, (std::vector<std::string>{"NavigateAdBrowser(" + file + ")"}));
    // An advertisement page is not deleted; it is kept among the temporary files under its wide
    // path.
    EXPECT_EQ(m_Data.m_TempFiles, (std::set<std::wstring>{Utf8ToWide(file)}));
}

TEST_F(PageCommands, ADialogPageIsShownAtItsSizeThenDeleted)
{
    struct Case {
        const char* name;
        std::string command;
        int dpi;
        std::string size;
    };
    // Traced: 120 DPI is a scale of 1.25, so 800x600 gives 1000,750, and 144 DPI is 1.5, so the
    // default 700x550 gives 1050,825. With "size" 50 the result is 512,384 rather than the mode's
    // 800x600 scaled, so it follows the main window's size from the lobby fake.
    const Case cases[] = {
        {"the mode's size times the scale", Html("help.html", "qndlg800x600"), 120, "1000,750"},
        {"a width below 50 takes 700", Html("help.html", "qndlg30x600"), 96, "700,600"},
        {"a height below 50 takes 550", Html("help.html", "qndlg300x49"), 96, "300,550"},
        {"one number gives the default", Html("help.html", "qndlg640"), 96, "700,550"},
        {"three numbers give the default", Html("help.html", "qndlg1x2x3"), 144, "1050,825"},
        {"\"size\" takes that percent of the main window", Html("help.html", "qndlg800x600", R"(,"size":50)"), 120,
         "512,384"},
        {"a \"size\" of the wrong kind is skipped", Html("help.html", "qndlg800x600", R"(,"size":"50")"), 96,
         "800,600"},
    };
    for (const Case& c : cases) {
        m_PageLobby.ClearCalls();
        m_PageLobby.m_PageDuringDialog.clear();
        // 96 DPI is a scale of 1.
        m_PageLobby.m_ScreenDpi = c.dpi;
        Send(c.command);
        const std::string file = PageFile("help.html");
        EXPECT_EQ(m_PageLobby.CallsOf("RunWebDialog"),
                  (std::vector<std::string>{"RunWebDialog(1," + file + "," + c.size + ")"}))
            << c.name;
        // The whole page, with its byte order mark, was on disk while the dialog ran.
        EXPECT_EQ(m_PageLobby.m_PageDuringDialog, PageBytes) << c.name;
        // The file is gone once the dialog has returned.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
    // Dialog pages never join the temporary files.
    EXPECT_TRUE(m_Data.m_TempFiles.empty());
}

TEST_F(PageCommands, RefusedPagesWriteNothing)
{
    // A file one level up that an unchecked name would overwrite or delete.
    const std::string outside = m_Home.File("data/quenlo/victim.html");
    // Any of the climbing names below would reach this file, and its text must survive.
    TempFolder::Write(outside, "keep");
    struct Case {
        const char* name;
        std::string command;
        bool dialogOpen;
    };
    // The first case refuses a dialog while one is already open. Each other case is refused for
    // its mode or its name.
    const Case cases[] = {
        {"a dialog mode while a page dialog is open", Html("help.html", "qndlg400x300"), true},
        {"a mode that is neither \"ad\" nor \"qndlg\"", Html("help.html", "popup"), false},
        {"a name climbing out, dialog", Html("../../victim.html", "qndlg400x300"), false},
        {"a name climbing out, advertisement", Html("../../victim.html", "ad"), false},
        {"a name with a folder", Html("sub/help.html", "ad"), false},
        {"a name with a backslash", Html("sub\\\\help.html", "ad"), false},
        {"a name with a drive", Html("c:help.html", "ad"), false},
        {"the name \"..\"", Html("..", "qndlg400x300"), false},
        {"an empty name", Html("", "ad"), false},
        {"a name of the wrong kind", R"({"proto":"html","filename":5,"mode":"ad","html":"x"})", false},
    };
    for (const Case& c : cases) {
        m_PageLobby.ClearCalls();
        // Only the first case has a page dialog open.
        m_PageLobby.m_WebDialogOpen = c.dialogOpen;
        Send(c.command);
        // For a refused page, nothing is shown, written or kept.
        EXPECT_TRUE(m_PageLobby.m_Calls.empty()) << c.name;
        EXPECT_TRUE(FolderEntries().empty()) << c.name;
        EXPECT_TRUE(m_Data.m_TempFiles.empty()) << c.name;
    }
    EXPECT_EQ(TempFolder::Read(outside), "keep");
}

TEST_F(PageCommands, APageThatCannotBeWrittenIsNeitherShownNorDeleted)
{
    // A folder where the page would go: the write fails.
    std::filesystem::create_directories(PageFile("busy.html"));
    // Sent as a dialog: the write fails, so no dialog opens.
    Send(Html("busy.html", "qndlg400x300"));
    EXPECT_TRUE(m_PageLobby.CallsOf("RunWebDialog").empty());
    // The folder in the way is not deleted as if it were the page.
    EXPECT_TRUE(std::filesystem::is_directory(PageFile("busy.html")));

    // An advertisement page still joins the temporary files, unshown.
    Send(Html("busy.html", "ad"));
    EXPECT_TRUE(m_PageLobby.CallsOf("NavigateAdBrowser").empty());
    // Exactly one entry, the unwritten advertisement page.
    EXPECT_EQ(m_Data.m_TempFiles.size(), 1u);
}

TEST_F(PageCommands, AQrCodeAddressOpensInAScaledPageDialog)
{
    m_PageLobby.m_ScreenDpi = 144;
    m_PageLobby.m_WebDialogOpen = true;  // not consulted
    // Traced at 144 DPI, a scale of 1.5: 300 gives 450, and 301 gives 451.5, cut to 451.
    Send(R"({"proto":"OpenURL","type":"qrcode","url":"https://pay.example/q?id=1","width":300,"height":301})");
    // Only the "qrcode" type opens a dialog; the "page" type gives no call.
    Send(R"({"proto":"OpenURL","type":"page","url":"https://pay.example/","width":300,"height":300})");
    EXPECT_EQ(m_PageLobby.m_Calls,
              (std::vector<std::string>{"RunWebDialog(1,https://pay.example/q?id=1,450,451)"}));
}

TEST_F(PageCommands, ShopDocumentReportSwitchAndReferrerPoints)
{
    Send(R"({"proto":"protos","list":[{"proto":"energymarket","title":"商店","list":[]},)"
         R"({"proto":"referrer","score":5000000000,"scoremonth":12}]})");
    EXPECT_EQ(qnp::WriteJson(m_Data.m_EnergyMarket), R"({"list":[],"proto":"energymarket","title":"商店"})");
    const CGameData& own = m_Players.m_Self->m_GameData;
    // 5000000000 does not fit in 32 bits, and the item keeps it whole.
    EXPECT_EQ(own.m_Items[CGameData::Referrer], 5000000000);
    EXPECT_EQ(own.m_Items[CGameData::ReferrerMonth], 12);

    // The text score is skipped while scoremonth still updates, so each key is read on its own.
    Send(R"({"proto":"referrer","score":"x","scoremonth":13})");
    EXPECT_EQ(own.m_Items[CGameData::Referrer], 5000000000);
    EXPECT_EQ(own.m_Items[CGameData::ReferrerMonth], 13);

    // The report switch: any non-zero integer turns it on; a text or a
    // boolean is skipped.
    struct Case {
        const char* set;
        int before;
        int after;
    };
    // 256 gives 1, so the value is not cut to its low byte. The quoted "0" leaves an earlier 1 in
    // place.
    const Case cases[] = {{"0", 1, 0},     {"1", 0, 1},      {"256", 0, 1},   {"-1", 0, 1},
                          {"\"1\"", 0, 0}, {"\"0\"", 1, 1}, {"true", 0, 0}};
    for (const Case& c : cases) {
        // Each case starts from the opposite of what an accepted setting would give, so a skipped
        // value shows as no change.
        m_Data.m_Usage.m_ReportPending = c.before;
        Send(std::string(R"({"proto":"analyzeset","set":)") + c.set + "}");
        EXPECT_EQ(m_Data.m_Usage.m_ReportPending, c.after) << c.set;
    }
}

TEST_F(PageCommands, ServerReportsAreShownIndented)
{
    Send(R"({"proto":"reportsvrinfo","getmode":"once","proc_meminfo":"MemTotal: 1","users":2})");
    Send(R"({"proto":"reportsvrinfo","getmode":"always","users":2})");
    // Only the "once" report is shown; the "always" one gives no call. Keys come sorted and
    // indented by three spaces. Both process fields show as "...", including proc_self_status,
    // which the report did not carry.
    EXPECT_EQ(m_PageLobby.m_Calls,
              (std::vector<std::string>{"ShowMessageBox(64,0,SvrInfo,{\n"
                                        "   \"getmode\" : \"once\",\n"
                                        "   \"proc_meminfo\" : \"...\",\n"
                                        "   \"proc_self_status\" : \"...\",\n"
                                        "   \"proto\" : \"reportsvrinfo\",\n"
                                        "   \"users\" : 2\n"
                                        "})"}));

    m_PageLobby.ClearCalls();
    // An admin status goes to the active chat box instead of a message box, and a non-ASCII key is
    // kept as it is.
    m_Table.m_ActiveChatBox = RichEdit::reChatTable;
    Send(R"({"proto":"admin_status","online":3,"名":"值"})");
    EXPECT_EQ(m_PageLobby.m_Calls, (std::vector<std::string>{"AppendRichText(reChatTable,0,{\n"
                                                             "   \"online\" : 3,\n"
                                                             "   \"proto\" : \"admin_status\",\n"
                                                             "   \"名\" : \"值\"\n"
                                                             "},0,0,0,0)"}));
}

}  // namespace
