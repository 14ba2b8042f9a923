// The file downloads: reassembly, decompression, the report, failures and
// the bounds on what a server may announce.
#include "client/main/CFileDownloads.h"
#include "client/main/CFileRecvBuff.h"
#include "client/main/FileRequests.h"
#include "tests/client/main/FilesFixture.h"

#include <lz4.h>

namespace {

// Receiver that records each callback as one string; progress records only the byte count received
// so far, so tests can follow the buffer's growth.
class CRecordingReceiver : public IFileReceiver, public CCallRecorder {
public:
    void OnFileInfo(IClientSocket*, uint32_t serial, const std::string& name, const std::string& path,
                    uint32_t versionWord, const std::string& kind) override
    {
        Record("OnFileInfo", serial, name, path, versionWord, kind);
    }
    void OnFileInfoFailed(IClientSocket*, uint32_t serial, const std::string& name, int result) override
    {
        Record("OnFileInfoFailed", serial, name, result);
    }
    void OnFileProgress(IClientSocket*, uint32_t serial, const CFileRecvBuff& download) override
    {
        Record("OnFileProgress", serial, download.m_Data.size());
    }
    void OnFileFailed(IClientSocket*, uint32_t serial, const std::string& name, int code) override
    {
        Record("OnFileFailed", serial, name, code);
    }
    void OnFileReceived(IClientSocket*, uint32_t serial, const std::string& name, const std::string& path,
                        const std::string& data, uint32_t infoWord, const std::string& kind) override
    {
        Record("OnFileReceived", serial, name, path, data, infoWord, kind);
        m_TextEndsWithZero = data.c_str()[data.size()] == '\0';
    }
    bool m_TextEndsWithZero = false;
};

// Registers its own CFileDownloads with a separate switch and sets m_Target to that switch, so the
// fixture's deliveries reach m_Mine.
class FileDownloads : public FilesFixture {
protected:
    FileDownloads() : m_Mine(m_Data, m_Clock, m_Receiver)
    {
        m_Mine.RegisterWith(m_OwnSwitch);
        m_Target = &m_OwnSwitch;
    }

    // Keeps only final outcomes; rfind with position 0 is a prefix test, so every progress line is
    // dropped.
    std::vector<std::string> Outcomes() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Receiver.m_Calls)
            if (line.rfind("OnFileProgress", 0) != 0)
                lines.push_back(line);
        return lines;
    }
    // Counts report packages sent back on m_Game, whatever else was sent there.
    size_t ReportsSent() const
    {
        const auto ids = m_Game.SentIds();
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), qnp::PID_REPORT_FILEDATA));
    }

    // Declared before m_Mine, which is given this receiver in the constructor and is built after
    // it.
    CRecordingReceiver m_Receiver;
    CPacketSwitch m_OwnSwitch;
    CFileDownloads m_Mine;
};

// Compresses into a buffer sized by LZ4_compressBound, then shrinks it to the bytes actually
// written.
std::string Lz4Block(const std::string& bytes)
{
    std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))), '\0');
    const int written = LZ4_compress_default(bytes.data(), block.data(), static_cast<int>(bytes.size()),
                                             static_cast<int>(block.size()));
    block.resize(static_cast<size_t>(written));
    return block;
}

// The last chunk argument is a status: 1 means more chunks follow and 0 ends the file; progress
// then reports 3 and 5 bytes. The request's kind reaches the receiver and is forgotten after
// delivery, together with the download.
TEST_F(FileDownloads, ChunksAreJoinedAndTheKindGoesWithTheFile)
{
    ASSERT_TRUE(RequestFileData(m_Data, &m_Game, 7, "html/a.html", "qndlg300x40"));
    DeliverHeader(&m_Game, 7, "html/a.html", "", 5, 0, 0, 0, 99);
    DeliverChunk(&m_Game, 7, "abc", 1);
    DeliverChunk(&m_Game, 7, "de", 0);
    EXPECT_EQ(m_Receiver.CallsOf("OnFileProgress"),
              (std::vector<std::string>{"OnFileProgress(7,3)", "OnFileProgress(7,5)"}));
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OnFileReceived(7,html/a.html,,abcde,99,qndlg300x40)"}));
    EXPECT_TRUE(m_Receiver.m_TextEndsWithZero);
    EXPECT_TRUE(m_Data.m_Downloads.empty());
    EXPECT_TRUE(m_Data.m_FileRequests.empty());
    EXPECT_EQ(ReportsSent(), 0u);
}

TEST_F(FileDownloads, CompressedFileIsInflatedAndReported)
{
    const std::string page(5000, 'x');
    const std::string block = Lz4Block(page);
    // The header gives the stored block size and the full size 5000; unlike the plain download,
    // this one sends one report.
    DeliverHeader(&m_Game, 3, "_RANKINGLIST_", "", static_cast<uint32_t>(block.size()), 5000, 2, 1);
    DeliverChunk(&m_Game, 3, block, 0);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OnFileReceived(3,_RANKINGLIST_,," + page + ",0,)"}));
    EXPECT_EQ(ReportsSent(), 1u);
}

// Most failures give code 5; the aborted case passes the server's status 4 through. Each case must
// leave no download behind.
TEST_F(FileDownloads, FailuresDropTheFile)
{
    struct Case {
        const char* name;
        std::function<void()> deliver;
        std::string outcome;
        size_t reports;
    };
    const std::string block = Lz4Block(std::string(100, 'y'));
    const uint32_t blockSize = static_cast<uint32_t>(block.size());
    const Case cases[] = {
        {"one byte short", [this] {
             // Four bytes are announced but only three arrive before the final status, so the file
             // fails.
             DeliverHeader(&m_Game, 5, "f", "", 4, 0, 0, 1);
             DeliverChunk(&m_Game, 5, "abc", 0);
         }, "OnFileFailed(5,f,5)", 0},
        {"inflates to another size, still reported", [&, this] {
             // The block inflates to 100 bytes against the 101 announced; the file fails, but the
             // report is still sent.
             DeliverHeader(&m_Game, 5, "f", "", blockSize, 101, 2, 1);
             DeliverChunk(&m_Game, 5, block, 0);
         }, "OnFileFailed(5,f,5)", 1},
        {"aborted by the server", [this] {
             DeliverHeader(&m_Game, 5, "f", "", 4);
             DeliverChunk(&m_Game, 5, "ab", 4);
         }, "OnFileFailed(5,f,4)", 0},
        {"huge full size fails at the header", [this] {
             // A full size this large is refused as soon as the header arrives, before any chunk.
             DeliverHeader(&m_Game, 5, "f", "", 10, 0xFFFFFFF0u, 2, 1);
         }, "OnFileFailed(5,f,5)", 0},
        {"huge stored size fails at the header", [this] {
             DeliverHeader(&m_Game, 5, "f", "", 0xFFFFFFF0u);
         }, "OnFileFailed(5,f,5)", 0},
        {"chunks past the stored size fail at once", [this] {
             // The chunks add up to 3 + 2 = 5 bytes against 4 announced, so the second chunk fails
             // the file without waiting for a final status.
             DeliverHeader(&m_Game, 5, "f", "", 4);
             DeliverChunk(&m_Game, 5, "abc", 1);
             DeliverChunk(&m_Game, 5, "de", 1);
         }, "OnFileFailed(5,f,5)", 0},
    };
    for (const Case& c : cases) {
        m_Receiver.ClearCalls();
        m_Game.m_SentPackages.clear();
        c.deliver();
        EXPECT_EQ(Outcomes(), std::vector<std::string>{c.outcome}) << c.name;
        EXPECT_EQ(ReportsSent(), c.reports) << c.name;
        EXPECT_TRUE(m_Data.m_Downloads.empty()) << c.name;
    }
}

// A chunk before its header is ignored, and so is one after the file has completed; only "ab" is
// received.
TEST_F(FileDownloads, LateAndUnannouncedChunksAreDropped)
{
    DeliverChunk(&m_Game, 8, "zz", 0);
    DeliverHeader(&m_Game, 8, "f", "", 2);
    DeliverChunk(&m_Game, 8, "ab", 0);
    DeliverChunk(&m_Game, 8, "cd", 0);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OnFileReceived(8,f,,ab,0,)"}));
}

// A second header for the same serial replaces the name and drops the bytes received so far, so
// only "bc" arrives, under the name g.
TEST_F(FileDownloads, SecondHeaderRestartsTheDownload)
{
    DeliverHeader(&m_Game, 4, "f", "", 2);
    DeliverChunk(&m_Game, 4, "a", 1);
    DeliverHeader(&m_Game, 4, "g", "", 2);
    DeliverChunk(&m_Game, 4, "bc", 0);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OnFileReceived(4,g,,bc,0,)"}));
}

// One header more than MaxDownloads is refused with code 5. A header for serial 3, which is
// already in flight, replaces that download and is not counted as a new one.
TEST_F(FileDownloads, DownloadsInFlightAreBoundedInNumberAndBytes)
{
    const auto count = static_cast<uint32_t>(CFileDownloads::MaxDownloads);
    for (uint32_t serial = 1; serial <= count + 1; ++serial)
        DeliverHeader(&m_Game, serial, "f" + std::to_string(serial), "", 1);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OnFileFailed(" + std::to_string(count + 1) + ",f" +
                                                    std::to_string(count + 1) + ",5)"}));
    EXPECT_EQ(m_Data.m_Downloads.size(), CFileDownloads::MaxDownloads);
    DeliverHeader(&m_Game, 3, "again", "", 1);  // a restart is no further download
    EXPECT_EQ(m_Data.m_Downloads.count(3), 1u);

    m_Data.m_Downloads.clear();
    m_Receiver.ClearCalls();
    // Two headers of half MaxBytesInFlight each fill the byte budget; a third header of a single
    // byte is refused.
    const auto half = static_cast<uint32_t>(CFileDownloads::MaxBytesInFlight / 2);
    DeliverHeader(&m_Game, 1, "a", "", half);
    DeliverHeader(&m_Game, 2, "b", "", half);
    DeliverHeader(&m_Game, 3, "c", "", 1);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OnFileFailed(3,c,5)"}));
    EXPECT_EQ(m_Data.m_Downloads.size(), 2u);
}

// Serial 1 survives a new header at one second under IdleSeconds; one second later, a chunk for
// serial 2 is enough to drop it with code 5.
TEST_F(FileDownloads, IdleDownloadIsDroppedWhenAnotherArrives)
{
    DeliverHeader(&m_Game, 1, "old", "", 4);
    m_Clock.SetNow(m_Clock.Now() + CFileDownloads::IdleSeconds - 1);
    DeliverHeader(&m_Game, 2, "new", "", 4);
    EXPECT_TRUE(Outcomes().empty());
    m_Clock.SetNow(m_Clock.Now() + 1);
    DeliverChunk(&m_Game, 2, "ab", 1);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"OnFileFailed(1,old,5)"}));
    EXPECT_EQ(m_Data.m_Downloads.count(2), 1u);
}

TEST_F(FileDownloads, FileInfoRepliesForgetTheKind)
{
    RequestFileInfo(m_Data, &m_Update, 11, "_SETUP_SINGLE_KAVREL", "setup");
    qnp::CRespFileInfo reply;
    reply.requestId = 11;
    reply.name = "_SETUP_SINGLE_KAVREL";
    // The first number comes out as the version word: 0x01020305 is reported as 16909061 along
    // with the kind, and a non-zero result gives the failure callback instead.
    reply.numbers = {0x01020305, 0, 0};
    Deliver(reply, &m_Update);
    reply.result = 3;
    Deliver(reply, &m_Update);
    EXPECT_EQ(m_Receiver.m_Calls, (std::vector<std::string>{
                                      "OnFileInfo(11,_SETUP_SINGLE_KAVREL,,16909061,setup)",
                                      "OnFileInfoFailed(11,_SETUP_SINGLE_KAVREL,3)"}));
    EXPECT_TRUE(m_Data.m_FileRequests.empty());
}

TEST_F(FileDownloads, RefusedConnectionDropsTheMessages)
{
    // With the protocol refused on this connection, the header is dropped and no download is
    // created.
    m_Game.m_ProtocolAllowed = false;
    DeliverHeader(&m_Game, 9, "f", "", 1);
    EXPECT_TRUE(m_Data.m_Downloads.empty());
}

}  // namespace
