#pragma once
// CClientData: the client's one record of connection, login and table state.
// The main window creates one before the drawing data and frees it last; the
// handler families, the table and the lobby read and write its members
// directly.
//
// Per-seat arrays are by view seat (0 own, 1 right, 2 partner, 3 left); card
// rows hold card codes, 27 slots per seat, 0 = empty slot.
//
// Ownership: the two connections belong to the main window; m_LoginSocket
// only names one of them. The clock is the main window's and outlives this
// record. Everything else is held by value.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "client/main/CFPData.h"
#include "client/main/CFileRecvBuff.h"
#include "client/main/CTempFiles.h"
#include "client/main/CUsageRecord.h"
#include "client/main/CWorldRecord.h"
#include "client/main/PlacementSettings.h"
#include "platform/core/clock.h"
#include "qnp/messages_game.h"
#include "qnp/messages_login.h"
#include "rules/card_ai.h"
#include "rules/dlpco.h"
#include "rules/kavrel_logic.h"

class IClientSocket;

class CClientData {
public:
    static constexpr int SEATS = 4;
    static constexpr int SEAT_CARDS = 27;
    static constexpr int DEAL_CARDS = 108;
    static constexpr int REQUEST_SERIAL_LIMIT = 2000000000;

    using CardRow = std::array<uint8_t, SEAT_CARDS>;
    using SeatRows = std::array<CardRow, SEATS>;

    // Program folder from the running program; the card-hint library is
    // looked for there.
    explicit CClientData(IClock& clock);
    // Program folder as given (with its trailing separator), for tests.
    CClientData(IClock& clock, const std::wstring& programFolder);
    ~CClientData();
    CClientData(const CClientData&) = delete;
    CClientData& operator=(const CClientData&) = delete;

    // The reset before every login; keeps folders, connections, account,
    // online, sound, busy and update flags, downloads, temporary files, the
    // request serial, the rules engine, the right-panel flag, the exchange
    // limit and the quit confirmation.
    void Reset();
    // The table reset before every table join; keeps the play history, the
    // deal record and the replay record.
    void ResetGame();
    bool IsReplayMode() const { return !m_ReplayFile.empty(); }
    bool HasLoginFile() const { return !m_LoginFile.empty(); }
    // 1, 2, ... 2 000 000 000, then 1 again.
    int NextRequestSerial();
    // The card power of a computer level; 0 when absent.
    int GetAiPower(int level) const;

    std::wstring m_ProgramFolder;
    std::wstring m_ImageFolder;     // program folder + "images\"
    std::wstring m_SoundFolder;     // program folder + "sounds\"
    std::wstring m_TemplateFolder;  // program folder + "templates\"
    std::wstring m_ReplayFile;
    std::wstring m_LoginFile;
    uint32_t m_Tick10 = 0;
    IClientSocket* m_GameSocket = nullptr;    // owned by the main window
    IClientSocket* m_UpdateSocket = nullptr;  // owned by the main window
    std::wstring m_UserName;
    std::wstring m_Password;     // a secret: never logged
    std::wstring m_NewPassword;  // a secret: never logged
    bool m_RememberPwd = false;
    std::wstring m_AreaName;
    IClientSocket* m_LoginSocket = nullptr;  // names one of the two above
    uint32_t m_ConnectTick = 0;
    bool m_Online = false;
    bool m_SoundOn = true;
    bool m_Updating = false;  // the busy flag
    qnp::CTestSpeed m_TestSpeed;
    int m_HintIndex = 0;
    TipBlock m_HintResult{};
    CDLPco m_CardTip;
    Json::Value m_EnergyMarket;
    Json::Value m_MatchRanking;
    CKavrelLogic m_LocalGame;
    std::vector<uint8_t> m_PlayHistory;  // seat << 6 | card code
    SeatRows m_Selected{};
    SeatRows m_Hands{};
    SeatRows m_Played{};
    SeatRows m_PrevPlayed{};
    std::array<std::wstring, SEATS> m_SeatLines;
    Json::Value m_SeatColorTexts;
    std::array<std::wstring, SEATS> m_SeatLines2;  // the per-seat card-counter texts
    std::map<int, int> m_AiPower;
    int m_PlayLatency = 0;
    SeatRows m_HandsBackup{};
    SeatRows m_PlayedBackup{};
    SeatRows m_PrevPlayedBackup{};
    qnp::CPaiOutPai m_PendingPlay;  // next-seat field: the send stamp, 0 = none
    bool m_PrevTrickShown = false;
    int m_TurnSeat = -1;
    int m_Countdown = 0;
    bool m_MidGameJoin = false;  // the catch-up flag
    // The prop buttons' switches of a hand under way when the state was
    // reset for a new login, with the own hand as it was: coming back into
    // that hand ("kavrel_continue") with the same cards restores them. Kept
    // over the resets; emptied once a restore has looked at it.
    struct HeldPropButtons {
        bool redeal = false;
        bool swapCard = false;
        CardRow hand{};
    };
    HeldPropButtons m_HeldPropButtons;
    int m_GameState = 0;         // 0 idle, 1 dealing, 2 playing, 3 hand over
    std::vector<std::string> m_ClientNames;
    uint8_t m_UpdateState = 0;  // 1 checking, 2 finished
    std::map<uint32_t, qnp::CGameKavrelSaveList> m_SaveLists;
    std::map<uint32_t, int64_t> m_SaveListTimes;  // seconds of time()
    std::map<uint32_t, std::string> m_SaveListJson;
    // The saved game the player asked for last ("reqsave"), until it
    // arrives: only that one starts a replay copy, once.
    std::optional<int64_t> m_AskedSaveId;
    CTempFiles m_TempFiles;
    // The drag selection on the own hand: the anchor slot (-1 none), the last
    // slot covered, the selection state being painted and the own selection
    // row as it was when the drag began.
    int m_DragStart = -1;
    int m_DragSlot = 0;
    uint8_t m_DragValue = 0;
    CardRow m_DragSnapshot{};
    bool m_ChallengeQualified = false;
    uint32_t m_TurnStartTick = 0;  // tick count when the turn began
    uint32_t m_TurnDeadline = 0;   // the turn's length in ms; 0 = none
    int m_PlaysThisHand = 0;
    CUsageRecord m_Usage;
    bool m_RightPanelShown = true;
    int m_CardCounterValue = 0;
    int m_CardCounterRound = 0;
    int m_CardCounterTime = 0;
    Json::Value m_MatchList;
    Json::Value m_TodayTask;
    CWorldRecord m_WorldRecord;
    uint32_t m_LoginTick = 0;
    int m_DealtCount = 0;
    std::array<uint8_t, DEAL_CARDS> m_DealDeck{};
    qnp::CGameKavrelStartPai m_StartPai;
    CFPData m_Replay;
    bool m_ReplaySeeking = false;  // the silent-replay flag
    uint32_t m_AskedUid = 0;       // the target user
    std::wstring m_AskedName;
    std::map<uint32_t, CFileRecvBuff> m_Downloads;
    std::map<uint32_t, std::string> m_FileRequests;
    int m_RequestSerial = 0;
    // The own player's placement match; the start offer, the start and the
    // market's "参加定级赛" read it.
    CPlacementSettings m_Placement;
    // The match of the player a watch shows ("dingduansai_info" with
    // "lookuid"), kept apart from the own: the table shows it while that
    // player is watched (ShownPlacement, PlacementMatch.h).
    CPlacementSettings m_WatchedPlacement;
    uint32_t m_WatchedPlacementUid = 0;
    int m_ZeroRound = 0;
    bool m_AutoStart = false;
    bool m_ShowChallengeNotice = true;
    int m_LevelOffset = 0;  // the AI level reduction
    int m_AdversaryLevel = 0;
    int m_LobbyLook = 2;
    int m_TableLook = 1;
    std::vector<Json::Value> m_RoomTables;  // the kept room messages
    int m_FirstPlaySeconds = 60;
    int m_PlaySeconds = 30;
    int m_TimeoutLimit = 3;
    int m_TimeoutSeconds = 6;
    int m_TimeoutCount = 0;
    int m_ExchangeMaxDw = 10;
    std::array<CCardAI, SEATS> m_ReplayAI;
    bool m_QuitConfirmed = false;
    int m_PlayType = 1;
    std::wstring m_EnergyWord;
    std::wstring m_EnergyUnit;
    std::wstring m_TransferWord;
    std::string m_PaiAnalysis;

    // The main window's clock, which the model's times are read from.
    IClock& GetClock() const { return m_Clock; }

private:
    IClock& m_Clock;
};
