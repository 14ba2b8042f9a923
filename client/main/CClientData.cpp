/*
 * Sets up the client record. The constructor fills the fixed values and folders once, then Reset
 * sets the login-time state, and Reset itself begins with the table-level ResetGame.
 */
#include "client/main/CClientData.h"

#include "util/paths.h"
#include "util/textconv.h"

namespace {

// The hint library lives in the program folder; its loader takes UTF-8.
std::string LibraryFolder(const std::wstring& programFolder)
{
    return WideToUtf8(programFolder);
}

}  // namespace

// Delegates with the running program's folder, so both constructors share one setup.
CClientData::CClientData(IClock& clock) : CClientData(clock, GetModuleFolder()) {}

CClientData::CClientData(IClock& clock, const std::wstring& programFolder)
    : m_CardTip(LibraryFolder(programFolder)), m_Clock(clock)
{
    // Maps computer level to card power. GetAiPower(5) gives 900, and a level outside 1 to 13
    // gives 0.
    m_AiPower = {{1, 100},   {2, 150},   {3, 400},   {4, 700},   {5, 900},   {6, 1300},  {7, 1800},
                 {8, 2100},  {9, 2400},  {10, 2500}, {11, 3000}, {12, 3300}, {13, 3700}};
    m_RequestSerial = 0;
    m_Updating = false;
    m_RightPanelShown = true;
    m_Online = false;
    m_SoundOn = true;
    m_RememberPwd = false;
    m_GameSocket = nullptr;
    m_UpdateSocket = nullptr;
    m_Tick10 = 0;
    m_ProgramFolder = programFolder;
    // Asset paths keep the '\' spelling; the asset resolver turns it into '/'.
    m_ImageFolder = m_ProgramFolder + L"images\\";
    m_SoundFolder = m_ProgramFolder + L"sounds\\";
    m_TemplateFolder = m_ProgramFolder + L"templates\\";
    m_QuitConfirmed = false;
    m_ExchangeMaxDw = 10;
    // Reset, and through it ResetGame, runs last. ResetGame reads m_Clock, which is already bound
    // by then.
    Reset();
}

CClientData::~CClientData() = default;

void CClientData::Reset()
{
    ResetGame();

    m_MatchList = Json::Value();
    m_TodayTask = Json::Value();
    ResetUsageCounters(m_Usage);
    m_EnergyMarket = Json::Value();
    m_MatchRanking = Json::Value();
    m_ClientNames.clear();
    m_NewPassword.clear();
    m_SaveLists.clear();
    m_SaveListTimes.clear();
    m_SaveListJson.clear();
    // Forgets the asked-for saved game, so no replay copy starts from an earlier request.
    m_AskedSaveId.reset();

    m_ReplaySeeking = false;
    m_LoginTick = 0;
    m_WorldRecord.Clear();
    m_AskedUid = 0;
    m_AskedName.clear();
    m_LoginSocket = nullptr;
    m_ConnectTick = 0;
    m_AutoStart = false;
    m_ChallengeQualified = false;

    m_Placement = {};
    m_WatchedPlacement = {};
    m_WatchedPlacementUid = 0;
    m_ZeroRound = 0;

    m_ShowChallengeNotice = true;
    m_LevelOffset = 0;
    m_AdversaryLevel = 0;
    m_LobbyLook = 2;
    m_TableLook = 1;

    m_FirstPlaySeconds = 60;
    m_PlaySeconds = 30;
    m_TimeoutLimit = 3;
    m_TimeoutSeconds = 6;
    m_TimeoutCount = 0;

    m_MidGameJoin = false;
    m_PlayType = 1;

    m_EnergyWord = L"内力";
    m_EnergyUnit = L"点";
    m_TransferWord = L"传输";
}

void CClientData::ResetGame()
{
    // All seven card-row sets, the backups included, are filled with 0, the empty-slot code.
    for (SeatRows* rows : {&m_Selected, &m_Hands, &m_Played, &m_PrevPlayed, &m_HandsBackup, &m_PlayedBackup,
                           &m_PrevPlayedBackup})
        for (CardRow& row : *rows)
            row.fill(0);
    for (std::wstring& line : m_SeatLines)
        line.clear();
    m_SeatColorTexts = Json::Value();

    m_GameState = 0;
    m_HintIndex = 0;
    // Only the first element of the hint result is zeroed.
    m_HintResult[0] = 0;
    m_PlayLatency = 0;
    m_PendingPlay.nextSeat = 0;
    m_DragStart = -1;
    m_TurnSeat = -1;
    m_Countdown = 0;
    m_PrevTrickShown = false;
    m_PlaysThisHand = 0;
    m_CardCounterValue = 0;
    m_CardCounterRound = 0;
    m_CardCounterTime = 0;

    // The turn clock restarts now, with no deadline (0 = none).
    m_TurnStartTick = m_Clock.GetTickCount();
    m_TurnDeadline = 0;

    for (Json::Value& table : m_RoomTables)
        table = Json::Value();
    m_RoomTables.clear();

    m_PaiAnalysis.clear();
}

int CClientData::NextRequestSerial()
{
    ++m_RequestSerial;
    // Wraps 2 000 000 000 to 1 on the next call. The less-than-1 test also pulls a zero or
    // negative serial back to 1, so the first call after construction returns 1.
    if (m_RequestSerial > REQUEST_SERIAL_LIMIT || m_RequestSerial < 1)
        m_RequestSerial = 1;
    return m_RequestSerial;
}

int CClientData::GetAiPower(int level) const
{
    auto found = m_AiPower.find(level);
    return found == m_AiPower.end() ? 0 : found->second;
}
