/*
 * Lists every message once in an X-macro, then expands that list twice: into one named 16-bit id
 * constant per row, and into MESSAGE_TABLE, a constexpr array of MessageInfo rows. FindMessageInfo
 * looks an id up in that array. Because both expansions come from the same list, a constant and
 * its table row can never disagree. The rows are written in ascending id order, which is the order
 * MESSAGE_TABLE keeps.
 */
#pragma once
// The one table of message ids. The registry, the packet switch and the tests
// all read it; a new message is added here and nowhere else.
//
// Each row: id, PID_ name, class name (in namespace qnp), state mask.
// The state mask names the connection states the message belongs to:
// 1 crypt-version exchange, 2 key exchange, 4 lobby version exchange,
// 8 after the lobby login, 12 both before and after the login.

#include <cstdint>
#include <string_view>

// A new row must keep ascending id order and use an unused id; a repeated id would make
// FindMessageInfo find only the first row. The state mask is a bit set, so 12 is 4 | 8.
#define QNP_MESSAGE_TABLE(X)                                                          \
    X(1, PID_REQCRYPTVER, CReqCryptVer, 1)                                            \
    X(2, PID_RESPCRYPTVER, CRespCryptVer, 1)                                          \
    X(4, PID_RESPCRYPTCODE, CCryptV1, 2)                                              \
    X(5, PID_CHECKACT, CCheckAct, 12)                                                 \
    X(7, PID_PROTOCOL_STR, CProtocolStr, 12)                                          \
    X(8, PID_PROTOCOL_JSON, CProtocolJSON, 12)                                        \
    X(9, PID_PROTOCOL_XML, CProtocolXML, 12)                                          \
    X(11, PID_CRYPT_CHANGE, CCryptChange, 12)                                         \
    X(91, PID_REQFILEINFO, CReqFileInfo, 12)                                          \
    X(92, PID_RESPFILEINFO, CRespFileInfo, 12)                                        \
    X(93, PID_REQFILEDATA, CReqFileData, 12)                                          \
    X(94, PID_RESPFILEDATAHEADER, CRespFileDataHeader, 12)                            \
    X(95, PID_RESPFILEDATA, CRespFileData, 12)                                        \
    X(96, PID_REPORT_FILEDATA, CReportFileData, 12)                                   \
    X(103, PID_CHATMSG, CChatMsg, 8)                                                  \
    X(104, PID_BEEPMSG, CBeepMsg, 8)                                                  \
    X(108, PID_FILETRANSFERS, CFileTransfers, 12)                                     \
    X(109, PID_FILEDATA, CFileData, 12)                                               \
    X(110, PID_TEST_SPEED, CTestSpeed, 12)                                            \
    X(10001, PID_POPUPMSGBOX, CPopupMsgBox, 8)                                        \
    X(10002, PID_REPLYMSGBOX, CReplyMsgBox, 8)                                        \
    X(10005, PID_REQ_GVC, CReqGVC, 12)                                                \
    X(10006, PID_RESP_GVC, CRespGVC, 12)                                              \
    X(11001, PID_REQLOBBYVERSION, CReqLobbyVersion, 4)                                \
    X(11002, PID_RESPLOBBYVERSION, CRespLobbyVersion, 4)                              \
    X(11003, PID_REQLOBBYLOGIN, CReqLobbyLogin, 12)                                   \
    X(11004, PID_RESPLOBBYLOGIN, CRespLobbyLogin, 12)                                 \
    X(12001, PID_REQREGISTER, CReqRegister, 12)                                       \
    X(12002, PID_RESPREGISTER, CRespRegister, 12)                                     \
    X(12003, PID_REQCHANGEPWD, CReqChangePwd, 12)                                     \
    X(12004, PID_RESPCHANGEPWD, CRespChangePwd, 12)                                   \
    X(13009, PID_GAME_USERLEAVE, CGameUserLeave, 8)                                   \
    X(13028, PID_GAME_RESPRANKINGLIST, CGameRespRankingList, 8)                       \
    X(13043, PID_GAME_USERENTER, CGameUserEnter, 8)                                   \
    X(13044, PID_GAME_USERONLINE, CGameUserOnline, 8)                                 \
    X(13047, PID_GAME_SINGLE_RANKING, CGameSingleRanking, 8)                          \
    X(13050, PID_GAME_SINGLE_USERSTATUS, CGameSingleUserStatus, 8)                    \
    X(13052, PID_GAME_GLOBALDATA, CGameGlobalData, 8)                                 \
    X(13053, PID_GAME_USERDATA_V2, CGameUserDataV2, 8)                                \
    X(13503, PID_GAME_CLIENT_START, CGameClientStart, 8)                              \
    X(13504, PID_GAME_CLIENT_CAPTION, CGameClientCaption, 8)                          \
    X(14001, PID_GAME_KAVREL_STARTPAI, CGameKavrelStartPai, 8)                        \
    X(14002, PID_GAME_KAVREL_RESULT, CGameKavrelResult, 8)                            \
    X(14011, PID_GAME_KAVREL_SINGLE_LEVEL, CGameKavrelSingleLevel, 8)                 \
    X(14012, PID_GAME_KAVREL_SINGLE_ADDITIONAL_INFO, CGameKavrelSingleAdditionalInfo, 8) \
    X(14013, PID_GAME_KAVREL_SINGLE_CLIENTLIST, CGameKavrelSingleClientList, 8)       \
    X(14021, PID_GAME_KAVREL_SAVELIST, CGameKavrelSaveList, 8)                        \
    X(14022, PID_GAME_KAVREL_SAVE, CGameKavrelSave, 8)                                \
    X(14201, PID_PAI_SENDPAI, CPaiSendPai, 8)                                         \
    X(14202, PID_PAI_OUTPAI, CPaiOutPai, 8)

namespace qnp {

// Uses only the number and the PID_ name. For example, row 10005 becomes inline constexpr uint16_t
// PID_REQ_GVC = 10005. Being inline, the constant is one entity in every translation unit that
// includes this header.
#define QNP_DECLARE_ID(number, pid, cls, mask) inline constexpr uint16_t pid = number;
QNP_MESSAGE_TABLE(QNP_DECLARE_ID)
#undef QNP_DECLARE_ID

struct MessageInfo {
    // Matches the number that the PID_ constant of the same row holds.
    uint16_t id;
    // Views a string literal made by stringizing the row's name (#pid), so it has static storage
    // and never dangles.
    std::string_view pidName;
    std::string_view className;
    // The bits of the connection states the message belongs to; the largest mask in the table, 12,
    // fits in a byte.
    uint8_t stateMask;
};

// For example, row 10005 expands to MessageInfo{10005, "PID_REQ_GVC", "CReqGVC", 12}.
inline constexpr MessageInfo MESSAGE_TABLE[] = {
#define QNP_DECLARE_INFO(number, pid, cls, mask) MessageInfo{number, #pid, #cls, mask},
    QNP_MESSAGE_TABLE(QNP_DECLARE_INFO)
#undef QNP_DECLARE_INFO
};

// The row of an id, or null for an id without a message class.
constexpr const MessageInfo* FindMessageInfo(uint16_t id)
{
    // A linear scan in table order that returns the first row matching the id. Being constexpr, it
    // can also run at compile time.
    for (const MessageInfo& info : MESSAGE_TABLE)
        if (info.id == id)
            return &info;
    // Reached for ids with no row, such as 0 or 3. CMessage dereferences the result without a
    // check, which holds only because IsMessageId's static_assert has already rejected such ids.
    return nullptr;
}

}  // namespace qnp
