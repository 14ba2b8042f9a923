/*
 * Tests the message registry and the IProtocol behaviour shared by every message class. A local
 * table pins, for each wire id, the PID name, class name and state mask that CreateMessage's
 * product must report. Further tests check that unknown ids make nothing and that each class's
 * zeroed default writes and reads back to the same bytes. The remaining tests drive
 * IProtocol::copy and the free CopyProtocol: on a mismatched id or a failed transfer, copy prints
 * one error line to stdout and leaves the target as it was, while CopyProtocol returns false
 * without printing in these tests. CapturedLog catches that output, and FailingMessage throws a
 * chosen exception from its write to reach each failure branch.
 */
#include "qnp/protocolbase.h"

#include "qnp/exception.h"
#include "qnp/messages.h"
#include "qnp/protocol_registry.h"

#include "message_test_support.h"

namespace {

using namespace message_test;

// One expected registry entry; the four values are compared exactly as given.
struct RegistryRow {
    uint16_t id;
    const char* pidName;
    const char* className;
    uint8_t stateMask;
};

// The wire vocabulary as the two programs and the server speak it.
const RegistryRow REGISTRY[] = {
    {1, "PID_REQCRYPTVER", "CReqCryptVer", 1},
    {2, "PID_RESPCRYPTVER", "CRespCryptVer", 1},
    {4, "PID_RESPCRYPTCODE", "CCryptV1", 2},
    {5, "PID_CHECKACT", "CCheckAct", 12},
    {7, "PID_PROTOCOL_STR", "CProtocolStr", 12},
    {8, "PID_PROTOCOL_JSON", "CProtocolJSON", 12},
    {9, "PID_PROTOCOL_XML", "CProtocolXML", 12},
    {11, "PID_CRYPT_CHANGE", "CCryptChange", 12},
    {91, "PID_REQFILEINFO", "CReqFileInfo", 12},
    {92, "PID_RESPFILEINFO", "CRespFileInfo", 12},
    {93, "PID_REQFILEDATA", "CReqFileData", 12},
    {94, "PID_RESPFILEDATAHEADER", "CRespFileDataHeader", 12},
    {95, "PID_RESPFILEDATA", "CRespFileData", 12},
    {96, "PID_REPORT_FILEDATA", "CReportFileData", 12},
    {103, "PID_CHATMSG", "CChatMsg", 8},
    {104, "PID_BEEPMSG", "CBeepMsg", 8},
    {108, "PID_FILETRANSFERS", "CFileTransfers", 12},
    {109, "PID_FILEDATA", "CFileData", 12},
    {110, "PID_TEST_SPEED", "CTestSpeed", 12},
    {10001, "PID_POPUPMSGBOX", "CPopupMsgBox", 8},
    {10002, "PID_REPLYMSGBOX", "CReplyMsgBox", 8},
    {10005, "PID_REQ_GVC", "CReqGVC", 12},
    {10006, "PID_RESP_GVC", "CRespGVC", 12},
    {11001, "PID_REQLOBBYVERSION", "CReqLobbyVersion", 4},
    {11002, "PID_RESPLOBBYVERSION", "CRespLobbyVersion", 4},
    {11003, "PID_REQLOBBYLOGIN", "CReqLobbyLogin", 12},
    {11004, "PID_RESPLOBBYLOGIN", "CRespLobbyLogin", 12},
    {12001, "PID_REQREGISTER", "CReqRegister", 12},
    {12002, "PID_RESPREGISTER", "CRespRegister", 12},
    {12003, "PID_REQCHANGEPWD", "CReqChangePwd", 12},
    {12004, "PID_RESPCHANGEPWD", "CRespChangePwd", 12},
    {13009, "PID_GAME_USERLEAVE", "CGameUserLeave", 8},
    {13028, "PID_GAME_RESPRANKINGLIST", "CGameRespRankingList", 8},
    {13043, "PID_GAME_USERENTER", "CGameUserEnter", 8},
    {13044, "PID_GAME_USERONLINE", "CGameUserOnline", 8},
    {13047, "PID_GAME_SINGLE_RANKING", "CGameSingleRanking", 8},
    {13050, "PID_GAME_SINGLE_USERSTATUS", "CGameSingleUserStatus", 8},
    {13052, "PID_GAME_GLOBALDATA", "CGameGlobalData", 8},
    {13053, "PID_GAME_USERDATA_V2", "CGameUserDataV2", 8},
    {13503, "PID_GAME_CLIENT_START", "CGameClientStart", 8},
    {13504, "PID_GAME_CLIENT_CAPTION", "CGameClientCaption", 8},
    {14001, "PID_GAME_KAVREL_STARTPAI", "CGameKavrelStartPai", 8},
    {14002, "PID_GAME_KAVREL_RESULT", "CGameKavrelResult", 8},
    {14011, "PID_GAME_KAVREL_SINGLE_LEVEL", "CGameKavrelSingleLevel", 8},
    {14012, "PID_GAME_KAVREL_SINGLE_ADDITIONAL_INFO", "CGameKavrelSingleAdditionalInfo", 8},
    {14013, "PID_GAME_KAVREL_SINGLE_CLIENTLIST", "CGameKavrelSingleClientList", 8},
    {14021, "PID_GAME_KAVREL_SAVELIST", "CGameKavrelSaveList", 8},
    {14022, "PID_GAME_KAVREL_SAVE", "CGameKavrelSave", 8},
    {14201, "PID_PAI_SENDPAI", "CPaiSendPai", 8},
    {14202, "PID_PAI_OUTPAI", "CPaiOutPai", 8},
};

TEST(Registry, EveryIdMakesItsClassWithItsNamesAndStateMask)
{
    // Matching counts, together with the per-row checks below, leave no registered id outside
    // REGISTRY, as long as the table holds no id twice.
    ASSERT_EQ(qnp::MessageTable().size(), std::size(REGISTRY));
    for (const auto& row : REGISTRY) {
        // SCOPED_TRACE adds the class name to any failure inside this iteration.
        SCOPED_TRACE(row.className);
        auto message = qnp::CreateMessage(row.id);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->id(), row.id);
        EXPECT_EQ(message->pidName(), row.pidName);
        EXPECT_EQ(message->className(), row.className);
        EXPECT_EQ(message->stateMask(), row.stateMask);
        // No registered class may be compressible, and only the game-data message may report a
        // data name.
        EXPECT_FALSE(message->compressible());
        EXPECT_EQ(message->dataName(), row.id == qnp::PID_GAME_USERDATA_V2 ? "gameData" : "");
        // create() on an instance must make a new message of the same class, not just any message.
        auto another = message->create();
        ASSERT_NE(another, nullptr);
        EXPECT_EQ(another->className(), row.className);
    }
}

TEST(Registry, UnknownIdsMakeNothing)
{
    // Ids in the gaps between REGISTRY entries, zero, and values high in the 16-bit range must all
    // give nullptr.
    for (uint16_t id : {0, 3, 6, 10, 97, 12005, 14203, 0x8008, 0xFFFF})
        EXPECT_EQ(qnp::CreateMessage(id), nullptr) << id;
}

// A default message (every field zeroed) writes a body that reads back to
// the same bytes; the sizes show the fixed part of every layout.
TEST(Registry, EveryClassRoundTripsFromItsZeroedDefault)
{
    for (const auto& info : qnp::MessageTable()) {
        auto message = qnp::CreateMessage(info.id);
        std::vector<uint8_t> bytes = Write(*message);
        // PID_RESPCRYPTCODE is exempt from the all-zero check; the round trip below still holds it
        // to reading and rewriting the same bytes.
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }) ||
                    info.id == qnp::PID_RESPCRYPTCODE)
            << info.className;
        int consumed = -1;
        auto copy = Read(info.id, bytes, &consumed);
        // The read must take every byte the write produced, and rewriting the copy must give them
        // back unchanged.
        EXPECT_EQ(consumed, static_cast<int>(bytes.size())) << info.className;
        EXPECT_EQ(Write(*copy), bytes) << info.className;
    }
}

// parse and json throw CException, whose where field names the method and whose text carries the
// pid; 13503 is the id of CGameClientStart.
TEST(ProtocolBase, MessagesHaveNoJsonForm)
{
    qnp::CGameClientStart start;
    try {
        start.parse("{\"a\":1}");
        // ADD_FAILURE rather than FAIL, so the json check below still runs after a parse that did
        // not throw.
        ADD_FAILURE() << "parse did not throw";
    } catch (const CException& e) {
        EXPECT_EQ(e.where, "Iqnp::parse()");
        EXPECT_EQ(e.text, "parse() not implementation, pid = 13503, json = {\"a\":1}");
    }
    try {
        start.json();
        ADD_FAILURE() << "json did not throw";
    } catch (const CException& e) {
        EXPECT_EQ(e.where, "Iqnp::json()");
        EXPECT_EQ(e.text, "json() not implementation, pid = 13503");
    }
}

// Runs action with stdout captured through gtest's internal capture calls and returns what was
// printed; copy reports its errors on stdout, so the tests can compare exact lines.
std::string CapturedLog(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

TEST(ProtocolBase, CopyTakesEveryFieldOfTheSameMessage)
{
    qnp::CChatMsg source;
    source.channel = 5;
    source.stamp = 0x1122334455667788ULL;
    source.toUid = 42;
    source.fromName = "甲";
    source.text = "hello";
    qnp::CChatMsg target;
    // A same-id copy returns true, prints nothing, and leaves the target writing exactly the bytes
    // of the source.
    std::string log = CapturedLog([&] { EXPECT_TRUE(target.copy(&source)); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(Write(target), Write(source));

    qnp::CChatMsg silent;
    // CopyProtocol gives the same result for a matching pair.
    EXPECT_TRUE(CopyProtocol(&silent, &source));
    EXPECT_EQ(Write(silent), Write(source));
}

TEST(ProtocolBase, CopyOfAnotherIdLogsAndLeavesTheTargetUntouched)
{
    qnp::CBeepMsg source;
    source.uid = 9;
    qnp::CReplyMsgBox target;
    target.boxId = 77;
    target.button = 6;
    std::string log = CapturedLog([&] { EXPECT_FALSE(target.copy(&source)); });
    // The line carries the source id, 104, then the target id, 10002.
    EXPECT_EQ(log, "@ERR: ..\\..\\..\\include\\protocolbase IProtocol::copy p->id()[104] != id()[10002]\n");
    EXPECT_EQ(target.boxId, 77u);
    EXPECT_EQ(target.button, 6);

    // CopyProtocol prints nothing, even for the mismatched pair that made copy print above. All
    // four calls return false, including those with a null source or target.
    EXPECT_EQ(CapturedLog([&] {
                  EXPECT_FALSE(CopyProtocol(&target, &source));
                  EXPECT_FALSE(CopyProtocol(&target, nullptr));
                  EXPECT_FALSE(CopyProtocol(nullptr, &source));
                  EXPECT_FALSE(target.copy(nullptr));
              }),
              "");
    EXPECT_EQ(target.boxId, 77u);
}

// A message of a fixed id whose write or read fails in a chosen way.
class FailingMessage : public qnp::IProtocol {
public:
    // m_Fail runs after m_Value is written, so each failure happens part way through a write, with
    // four bytes already out.
    explicit FailingMessage(std::function<void()> fail) : m_Fail(std::move(fail)) {}
    // Reports PID_CHECKACT so that a copy into CCheckAct passes the id check and reaches the
    // failing write.
    uint16_t id() const override { return qnp::PID_CHECKACT; }
    // Four bytes, matching the single U32 tick of CCheckAct.
    void read(qnp::bistream& in) override { in >> m_Value; }
    void write(qnp::bostream& out) const override
    {
        out << m_Value;
        m_Fail();
    }
    uint32_t m_Value = 0;

private:
    std::function<void()> m_Fail;
};

TEST(ProtocolBase, FailedCopyLogsItsCauseAndLeavesTheTargetUntouched)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* line;
    };
    // biosexception codes 1 and 3 print the same line, code 2 prints a different line naming
    // CopyProtocol, and protocolexception and any other exception each have their own line.
    const Case cases[] = {
        {"read past the end", [] { throw qnp::biosexception{1}; },
         "@ERR: Protocol invalid @ biosexception @ IProtocol::copy.\n"},
        {"code 3 counts as a read", [] { throw qnp::biosexception{3}; },
         "@ERR: Protocol invalid @ biosexception @ IProtocol::copy.\n"},
        {"write past the end", [] { throw qnp::biosexception{2}; }, "@ERR: receive package error! @ CopyProtocol.\n"},
        {"field over its limit", [] { throw qnp::protocolexception{2}; },
         "@ERR: Protocol invalid @ protocolexception @ IProtocol::copy.\n"},
        {"anything else", [] { throw std::runtime_error("x"); }, "@ERR: Other error @ IProtocol::copy.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingMessage source(c.fail);
        source.m_Value = 5;
        qnp::CCheckAct target;
        // tick is preset so that any partial transfer into the target would show.
        target.tick = 1234;
        EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(target.copy(&source)); }), c.line);
        EXPECT_EQ(target.tick, 1234u);
        // On the same failures CopyProtocol prints nothing and also leaves tick alone.
        EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(CopyProtocol(&target, &source)); }), "");
        EXPECT_EQ(target.tick, 1234u);
    }
}

TEST(ProtocolBase, CopyOfAnOverLongTextIsRefusedWithoutTouchingTheTarget)
{
    qnp::CChatMsg source;
    // One byte over MAX_TEXT makes the limit check throw protocolexception, which copy reports;
    // the target keeps its earlier text.
    source.text.assign(qnp::CChatMsg::MAX_TEXT + 1, 'a');
    qnp::CChatMsg target;
    target.text = "kept";
    EXPECT_EQ(CapturedLog([&] { EXPECT_FALSE(target.copy(&source)); }),
              "@ERR: Protocol invalid @ protocolexception @ IProtocol::copy.\n");
    EXPECT_EQ(target.text, "kept");
}

}  // namespace
