// The finished-file dispatcher: login page, area list, JSON command files,
// pushed and requested pages, ranking lists, and the save-path templates.
#include "client/main/CPlayer.h"
#include "client/main/SaveHtml.h"
#include "tests/client/main/FilesFixture.h"

namespace {

class ReceivedFiles : public FilesFixture {
protected:
    ReceivedFiles()
    {
        // The own uid names requested pages, seen as u12345_ in the file names below.
        m_Players.m_Self->m_Uid = 12345;
        // Each probe command records its n, which shows which JSON command files reach the
        // dispatcher.
        m_Json.Register("probe", [this](const std::string&, const Json::Value& document, IClientSocket*) {
            m_Probes.push_back(document["n"].asInt());
        });
    }
    // kind defaults to empty, which pushed pages use; requested pages pass their dialog or ad
    // kind.
    void Receive(IClientSocket* socket, const std::string& name, const std::string& path, const std::string& data,
                 const std::string& kind = "")
    {
        m_Files.OnFileReceived(socket, 1, name, path, data, 0, kind);
    }

    std::vector<int> m_Probes;
};

TEST_F(ReceivedFiles, LoginPageIsWrittenWhenNewerOrDifferent)
{
    struct Case {
        const char* name;
        std::string present;
        std::string received;
        bool written;
    };
    // The received page is written when its version is higher, or equal with different text. An
    // equal version and text, or a lower version, leaves the file as it was.
    const Case cases[] = {
        {"newer version", "<!--html_file_ver=2-->old", "<!--html_file_ver=3-->new", true},
        {"equal version, other text", "<!--html_file_ver=2-->old", "<!--html_file_ver=2-->new", true},
        {"equal version and text", "<!--html_file_ver=2-->same", "<!--html_file_ver=2-->same", false},
        {"older version", "<!--html_file_ver=2-->old", "<!--html_file_ver=1-->new", false},
    };
    // With the login dialog open, a written page is shown in it once. The caption is set on every
    // receipt, whether the page was written or not.
    m_Lobby.m_LoginDialogOpen = true;
    for (const Case& c : cases) {
        // Both the present file and the written file start with a UTF-8 byte order mark, which the
        // comparison keeps.
        TempFolder::Write(DataFile("loginstart.html"), "\xEF\xBB\xBF" + c.present);
        m_Lobby.ClearCalls();
        Receive(&m_Update, "_HTML_LOGIN", "", c.received);
        EXPECT_EQ(TempFolder::Read(DataFile("loginstart.html")), "\xEF\xBB\xBF" + (c.written ? c.received : c.present))
            << c.name;
        EXPECT_EQ(m_Lobby.CallsOf("LoginDialogShowLoginPage").size(), c.written ? 1u : 0u) << c.name;
        EXPECT_EQ(m_Lobby.CallsOf("SetLoginDialogCaption"),
                  (std::vector<std::string>{"SetLoginDialogCaption(登录游戏)"}))
            << c.name;
    }
}

TEST_F(ReceivedFiles, OlderAreaListIsNotWritten)
{
    const std::string present = R"({"timestamp": 20, "areas": [{"caption": "a"}]})";
    TempFolder::Write(DataFile("gameareas.json"), present);
    // Timestamp 19 is below the present 20, so the file stays. 21 is written, and gains a byte
    // order mark the present file lacked.
    Receive(&m_Update, "_JSON_GAME_AREA", "", R"({"timestamp": 19, "areas": [{"caption": "x"}]})");
    EXPECT_EQ(TempFolder::Read(DataFile("gameareas.json")), present);
    const std::string newer = R"({"timestamp": 21, "areas": [{"caption": "b"}]})";
    Receive(&m_Update, "_JSON_GAME_AREA", "", newer);
    EXPECT_EQ(TempFolder::Read(DataFile("gameareas.json")), "\xEF\xBB\xBF" + newer);
}

TEST_F(ReceivedFiles, RowsByConnectionNameAndPath)
{
    // Only the game connection's _BACKUP_RANKINGLIST_ is shown. _RANKINGLIST_ from the update
    // connection, or from no connection, is not.
    Receive(&m_Update, "_RANKINGLIST_", "", "[1]");
    Receive(&m_Game, "_BACKUP_RANKINGLIST_", "", "[2]");
    // Of the two JSON command files, only the one with sub-id 0 is dispatched, so m_Probes ends as
    // {7}. A file on another path is dropped.
    Receive(&m_Game, "65536", "proto/json", R"({"proto":"probe","n":7})");  // sub-id 0
    Receive(&m_Game, "1", "proto/json", R"({"proto":"probe","n":8})");      // sub-id 1: dropped
    Receive(&m_Game, "x", "other", "text");
    Receive(nullptr, "_RANKINGLIST_", "", "[3]");
    EXPECT_EQ(m_Lobby.CallsOf("ShowRankingLists"), (std::vector<std::string>{"ShowRankingLists([2])"}));
    EXPECT_EQ(m_Probes, std::vector<int>{7});
}

TEST_F(ReceivedFiles, RequestedPages)
{
    // An ad page is saved in the data folder as u<uid>_<base name> with a byte order mark. The ad
    // browser is navigated to it, and it is recorded among the temp files.
    Receive(&m_Game, "html/ad.html", "", "<p>ad</p>", "ad.html");
    const std::wstring ad = Utf8ToWide(DataFile("u12345_ad.html"));
    EXPECT_EQ(TempFolder::Read(DataFile("u12345_ad.html")), "\xEF\xBB\xBF<p>ad</p>");
    EXPECT_EQ(m_Lobby.CallsOf("NavigateAdBrowser"), (std::vector<std::string>{"NavigateAdBrowser(" + DataFile("u12345_ad.html") + ")"}));
    EXPECT_EQ(m_Data.m_TempFiles.count(ad), 1u);

    struct Case {
        const char* kind;
        const char* size;
    };
    // Each dialog kind gives the size shown: qndlg300x40 gives 300,550, qndlg640 gives 700,550,
    // and qndlg800x600 gives 800,600. The page is not on disk once RunWebDialog has returned.
    const Case cases[] = {{"qndlg300x40", "300,550"}, {"qndlg640", "700,550"}, {"qndlg800x600", "800,600"}};
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        Receive(&m_Game, "html/help.html", "", "<p>help</p>", c.kind);
        EXPECT_EQ(m_Lobby.CallsOf("RunWebDialog"),
                  (std::vector<std::string>{"RunWebDialog(1," + DataFile("u12345_help.html") + "," + c.size + ")"}))
            << c.kind;
        EXPECT_FALSE(std::filesystem::exists(DataFile("u12345_help.html"))) << c.kind;
    }

    m_Lobby.ClearCalls();
    // While a web dialog is open, another requested page opens no dialog.
    m_Lobby.m_WebDialogOpen = true;
    Receive(&m_Game, "html/help.html", "", "<p>help</p>", "qndlg300x300");
    EXPECT_TRUE(m_Lobby.CallsOf("RunWebDialog").empty());
}

TEST_F(ReceivedFiles, RequestedPageWithAnUnsafeNameIsIgnored)
{
    // victim.txt sits in the data folder, where each name below would otherwise reach, and it must
    // keep its text.
    TempFolder::Write(m_Home.File("data/quenlo/victim.txt"), "keep");
    // These names are ignored for both kinds: ones that climb with either slash, hold a subfolder,
    // have no base name, or hold a colon. Nothing is written, opened or recorded.
    for (const char* name : {"html/../victim.txt", "html/..\\victim.txt", "html/a/b.html", "html/", "html/c:x.html"}) {
        Receive(&m_Game, name, "", "overwritten", "qndlg300x300");
        Receive(&m_Game, name, "", "overwritten", "ad.html");
    }
    EXPECT_EQ(TempFolder::Read(m_Home.File("data/quenlo/victim.txt")), "keep");
    EXPECT_TRUE(m_Lobby.CallsOf("RunWebDialog").empty());
    EXPECT_TRUE(m_Lobby.CallsOf("NavigateAdBrowser").empty());
    EXPECT_TRUE(m_Data.m_TempFiles.empty());
}

TEST_F(ReceivedFiles, PushedPages)
{
    struct Case {
        const char* name;
        std::string fileName;
        std::string path;
        std::string data;
        std::vector<std::string> lobby;
    };
    // This is the one path that every page case writes to, in the temp folder.
    const std::string page = TempFile("push.html");
    // These files exist before any push; the cases that target them must be refused and leave
    // their text.
    TempFolder::Write(DataFile("klp.dat"), "accounts");
    TempFolder::Write(DataFile("todaytask.html"), "tasks");
    // $URL carries an address. html/popup opens it in a 900,600 dialog, html/open opens it
    // whatever its scheme, and any other path does nothing. A page's popup size comes from the
    // width and height in its path. When the path width is too small, the page's WS marker
    // decides, and with neither, 900,600 is used. Programs, kept data files, files this run did
    // not write, and rooted, drive or climbing templates each end in the failure box.
    const std::vector<Case> cases = {
        {"address in a pop-up", "$URL", "html/popup", "https://example.org/a", {"RunWebDialog(1,https://example.org/a,900,600)"}},
        {"address opened, http only", "$URL", "html/open", "https://example.org/a", {"OpenLink(https://example.org/a)"}},
        {"address of another scheme", "$URL", "html/open", "file:///etc/passwd", {"OpenLink(file:///etc/passwd)"}},
        {"address, neither", "$URL", "html/other", "https://example.org/a", {}},
        {"page in a pop-up sized by its path", "push.html", "html/popup;width=640;height=480;", "<p>x</p>",
         {"RunWebDialog(1," + page + ",640,480)"}},
        {"path width too small, marker decides", "push.html", "html/popup;width=5;height=480;",
         "<!-- WS=[WIDTH=320 HEIGHT=240] --><p>x</p>", {"RunWebDialog(1," + page + ",320,240)"}},
        {"no size anywhere", "push.html", "html/popup", "<p>x</p>", {"RunWebDialog(1," + page + ",900,600)"}},
        {"page opened with the desktop", "push.html", "html/open", "<p>x</p>", {"OpenPageFile(" + page + ")"}},
        {"a program is not written", "push.exe", "html/open", "MZ", {"ShowMessageBox(16,5000,SaveHtml,文件保存失败！)"}},
        {"a kept file is not written over", "$DATAPATH\\klp.dat", "html/open", "x",
         {"ShowMessageBox(16,5000,SaveHtml,文件保存失败！)"}},
        {"a page someone else wrote is not written over", "$DATAPATH\\todaytask.html", "html/open", "x",
         {"ShowMessageBox(16,5000,SaveHtml,文件保存失败！)"}},
        {"rooted template refused", "\\etc\\x.html", "html/open", "x", {"ShowMessageBox(16,5000,SaveHtml,文件保存失败！)"}},
        {"drive template refused", "C:\\x.html", "html/open", "x", {"ShowMessageBox(16,5000,SaveHtml,文件保存失败！)"}},
        {"climbing template refused", "..\\..\\x.html", "html/open", "x", {"ShowMessageBox(16,5000,SaveHtml,文件保存失败！)"}},
    };
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        Receive(&m_Game, c.fileName, c.path, c.data);
        std::vector<std::string> calls;
        // GetScreenDpi calls are dropped before comparing, so only the actions are compared,
        // however many DPI queries a case makes.
        for (const std::string& line : m_Lobby.m_Calls)
            if (line.rfind("GetScreenDpi", 0) != 0)
                calls.push_back(line);
        EXPECT_EQ(calls, c.lobby) << c.name;
    }
    // The last page case left push.html with this text, and the program was never written. The
    // page's path is recorded once, despite several writes to it.
    EXPECT_EQ(TempFolder::Read(page), "\xEF\xBB\xBF<p>x</p>");
    EXPECT_EQ(TempFolder::Read(DataFile("klp.dat")), "accounts");
    EXPECT_EQ(TempFolder::Read(DataFile("todaytask.html")), "tasks");
    EXPECT_FALSE(std::filesystem::exists(TempFile("push.exe")));
    EXPECT_EQ(m_Data.m_TempFiles.count(Utf8ToWide(page)), 1u);
}

// A run killed before its close leaves its pushed pages behind; the next
// run clears them at its start, so a page pushed again under the same fixed
// name is written, not refused.
TEST_F(ReceivedFiles, AFixedNamePageCanBePushedAgainAfterAKill)
{
    const std::wstring lists = Utf8ToWide(DataFile("temppages"));
    {
        // A second client data on the same home keeps its temp list in the same file the fixture
        // reads later. Both pages are written through it, one to the temp folder and one to the
        // data folder.
        CClientData killed(m_Clock, Utf8ToWide(m_Home.Path() + "/"));
        ASSERT_TRUE(killed.m_TempFiles.KeepListIn(lists));
        killed.m_GameSocket = &m_Game;
        CReceivedFiles files(killed, m_Players, m_Lobby, m_Clock, m_SelfUpdate, m_Json);
        files.OnFileReceived(&m_Game, 1, "news.html", "html/open", "<p>1</p>", 0, "");
        files.OnFileReceived(&m_Game, 2, "$DATAPATH\\news.html", "html/open", "<p>1</p>", 0, "");
    }  // gone without its close
    ASSERT_TRUE(std::filesystem::exists(TempFile("news.html")));
    m_Lobby.ClearCalls();

    // The fixture reads that list before any push. Without it, the data-folder page would count as
    // a file this run did not write and be refused with a box.
    ASSERT_TRUE(m_Data.m_TempFiles.KeepListIn(lists));
    Receive(&m_Game, "news.html", "html/open", "<p>2</p>");
    Receive(&m_Game, "$DATAPATH\\news.html", "html/open", "<p>2</p>");
    EXPECT_TRUE(m_Lobby.CallsOf("ShowMessageBox").empty());
    EXPECT_EQ(TempFolder::Read(TempFile("news.html")), "\xEF\xBB\xBF<p>2</p>");
    EXPECT_EQ(TempFolder::Read(DataFile("news.html")), "\xEF\xBB\xBF<p>2</p>");
}

class SaveHtmlPaths : public ::testing::Test {
protected:
    SaveHtmlPaths()
    {
        // A fixed context: nextSerial counts up from m_Serial, nextRand returns 100 plus the
        // current serial, and the time and ids are constants, so every expected path can be
        // written out.
        m_Context.tempFolder = L"/tmp/t";
        m_Context.dataPath = L"/home/u/.local/share/quenlo/kavrelL";
        m_Context.nextSerial = [this] { return ++m_Serial; };
        m_Context.nextRand = [this] { return 100 + m_Serial; };
        m_Context.now = 1700000000;
        m_Context.uid = 42;
        m_Context.threadId = 7;
        m_Context.processId = 9;
    }
    SaveHtmlContext m_Context;
    int m_Serial = 0;
};

TEST_F(SaveHtmlPaths, TemplatesAndRefusals)
{
    struct Case {
        const char* templateText;
        const wchar_t* path;
    };
    // An empty template gives a default name in the temp folder, and an empty expected path means
    // refused. $PSN takes serials in order (a1-2), $TIME repeats the same now, and backslashes
    // become slashes. $DATAPATH and $TEMPPATH expand only at the start, so x\$TEMPPATH.html keeps
    // the text as written. A .. that stays inside the folder collapses. A .. that leaves it, a
    // bare $TEMPPATH, a trailing .exe and the three named data files are refused.
    const Case cases[] = {
        {"", L"/tmp/t/kavrelsave.html"},
        {"a$PSN-$PSN.html", L"/tmp/t/a1-2.html"},
        {"$TIME-$TIME-$UID-$THREADID-$PID.htm", L"/tmp/t/1700000000-1700000000-42-7-9.htm"},
        {"$DATAPATH\\pages\\x.html", L"/home/u/.local/share/quenlo/kavrelL/pages/x.html"},
        {"$TEMPPATH\\sub\\..\\y.html", L"/tmp/t/y.html"},
        {"x\\$TEMPPATH.html", L"/tmp/t/x/$TEMPPATH.html"},
        {"\\etc\\passwd", L""},
        {"C:\\Windows\\x.html", L""},
        {"..\\x.html", L""},
        {"$DATAPATH\\..\\..\\x.html", L""},
        {"$TEMPPATH", L""},
        {"X.HTML", L"/tmp/t/X.HTML"},
        {"x.html.exe", L""},
        {"$DATAPATH\\klp.dat", L""},
        {"$DATAPATH\\kvdb.json", L""},
        {"$DATAPATH\\setupkavrelL.exe", L""},
    };
    for (const Case& c : cases) {
        m_Serial = 0;
        EXPECT_EQ(SaveHtmlPath(m_Context, Utf8ToWide(c.templateText)), c.path) << c.templateText;
        // Every call draws five serials, whether or not the template uses $PSN and whether or not
        // it is refused, so m_Serial is 5 after each.
        EXPECT_EQ(m_Serial, 5) << c.templateText;
    }
}

TEST(PopupSize, PathThenPageMarker)
{
    int width = 1;
    int height = 2;
    EXPECT_TRUE(GetPopupSize(width, height, "html/popup;width=640;height=480;", "<!-- WS=[WIDTH=320 HEIGHT=240] -->"));
    // width * 10000 + height checks both values at once; the path's size wins over the marker.
    EXPECT_EQ(width * 10000 + height, 640 * 10000 + 480);
    EXPECT_TRUE(GetPopupSize(width, height, "html/popup", "<!-- WS=[WIDTH=320 HEIGHT=240] -->"));
    EXPECT_EQ(width * 10000 + height, 320 * 10000 + 240);
    width = height = 1;
    // A marker behind 50 spaces is not found, and a path width of 10000 with a marker lacking
    // HEIGHT gives no size. Both calls leave width and height at 1.
    EXPECT_FALSE(GetPopupSize(width, height, "html/popup", std::string(50, ' ') + "<!-- WS=[WIDTH=320 HEIGHT=240] -->"));
    EXPECT_FALSE(GetPopupSize(width, height, "html/popup;width=10000;height=480;", "<!-- WS=[WIDTH=320] -->"));
    EXPECT_EQ(width + height, 2);

    std::string before;
    std::string after;
    // With true, "a b c" splits at its last space. A text without the separator returns false and
    // empties both outputs.
    EXPECT_TRUE(SplitAt("a b c", before, after, " ", true));
    EXPECT_EQ(before + "|" + after, "a b|c");
    EXPECT_FALSE(SplitAt("abc", before, after, " ", false));
    EXPECT_EQ(before + after, "");
}

}  // namespace
