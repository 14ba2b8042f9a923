// Watching, rejoining, quitting and invitations on a running server over
// loopback TLS: an onlooker never receives a hidden card; a person who drops
// out of a running hand logs in again into it, and its snapshot plus the
// plays relayed after it are the stored hand; a second login takes a seat
// over; a kept seat is given up at the hold's end; on a full server a kept
// seat keeps its person's place until then; the quit question; and
// the invitations with their answers, refusals, cancel and pairing; a
// newcomer's online list shows each player's lobby status as it is now.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "lobby_life_support.h"
#include "lobby_test_client.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/event_loop.h"
#include "server/player_values.h"
#include "server/saved_game_store.h"
#include "server_fixture.h"
#include "table_play_support.h"

namespace {

constexpr uint8_t FACE_DOWN = 55;

CServerOptions SeatServerOptions(int64_t turnMs)
{
    return QuickTableOptions(turnMs, 777);
}

class CSeatPlayer : public CLobbyTestClient {
public:
    CSeatPlayer(const std::string& account = {})
    {
        if (account.empty()) {
            m_Login.guest = true;
        } else {
            m_Login.account = account;
            m_Login.password = "pw";
        }
    }
    qnp::CRespLobbyLogin LogIn(uint16_t port)
    {
        const qnp::CRespLobbyLogin reply = ConnectAndLogIn(port);
        m_Uid = reply.uid;
        return reply;
    }
    void Sit(int table, int seat)
    {
        Json::Value sit = Command("sitclk");
        sit["id"] = table;
        sit["sit"] = seat;
        Send(sit);
    }
    void Ready()
    {
        qnp::CGameClientStart start;
        start.uid = m_Uid;
        Send(start);
    }
    void Look(uint32_t uid)
    {
        Json::Value look = Command("reqlook");
        look["uid"] = uid;
        Send(look);
    }
    // Stores the look-on settings and waits for their echo.
    void SetLookOn(int lobby, int table)
    {
        Json::Value settings = Command("alts");
        settings["v"] = 0;
        settings["ll"] = lobby;
        settings["tl"] = table;
        Json("alts");  // the login's
        const int before = CountJson("alts");
        Send(settings);
        Json("alts", before);
    }
    void Invite(const char* type, uint32_t uid)
    {
        Json::Value invite = Command("invite");
        invite["type"] = type;
        invite["uid"] = uid;
        Send(invite);
    }
    void AnswerInvite(const Json::Value& ask, bool agree, int refuseType = 0)
    {
        Json::Value answer = Command("resp_ask_invite");
        answer["type"] = ask["type"];
        answer["fromuid"] = ask["fromuid"];
        answer["agree"] = agree;
        if (!agree)
            answer["refusetype"] = refuseType;
        Send(answer);
    }
    // What arrived, in order: a JSON command by its "proto", anything else by its id.
    std::vector<std::string> Arrivals() const
    {
        std::vector<std::string> names;
        for (const Notification& note : m_Owner.m_Notes) {
            if (note.code != SOCKNOTIFY_PACKET || note.consumedByCrypt)
                continue;
            if (note.id != qnp::PID_PROTOCOL_JSON) {
                names.push_back(std::to_string(note.id));
                continue;
            }
            qnp::bistream in(note.body.data(), note.body.size());
            qnp::CProtocolJSON json;
            json.read(in);
            Json::Value command;
            qnp::ParseJson(json.text, command);
            names.push_back(qnp::JsonString(command, "proto"));
        }
        return names;
    }
    std::vector<qnp::CPaiOutPai> Plays() const
    {
        std::vector<qnp::CPaiOutPai> plays(static_cast<size_t>(CountPackages(qnp::PID_PAI_OUTPAI)));
        for (size_t i = 0; i < plays.size(); ++i)
            ReadPackage(qnp::PID_PAI_OUTPAI, plays[i], static_cast<int>(i));
        return plays;
    }
    bool WaitForResult() { return WaitForPackage(qnp::PID_GAME_KAVREL_RESULT); }
    // The result of a login that may be refused; -1 when no reply came.
    int TryLogIn(uint16_t port)
    {
        Connect(port);
        qnp::CRespLobbyLogin reply;
        if (!WaitForPackage(qnp::PID_RESPLOBBYLOGIN) || !ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply))
            return -1;
        m_Uid = reply.uid;
        return reply.result;
    }

    uint32_t m_Uid = 0;
};

size_t IndexOf(const std::vector<std::string>& names, const std::string& name, size_t from = 0)
{
    const auto start = names.begin() + static_cast<std::ptrdiff_t>(std::min(from, names.size()));
    auto found = std::find(start, names.end(), name);
    return static_cast<size_t>(found - names.begin());
}

std::vector<uint8_t> Decode(const std::string& text)
{
    std::vector<uint8_t> cards;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            cards.push_back(static_cast<uint8_t>(c - 'A' + 1));
        else if (c >= 'a' && c <= 'z')
            cards.push_back(static_cast<uint8_t>(c - 'a' + 27));
        else if (c >= '1' && c <= '3')
            cards.push_back(static_cast<uint8_t>(c - '1' + 53));
    }
    return cards;
}

using PlayList = std::vector<std::pair<int, std::vector<uint8_t>>>;

// The plays a snapshot's history holds, turned back to table seats: one
// play per run of bytes of one seat, a pass its seat bits alone.
PlayList HistoryPlays(const Json::Value& snapshot, int ownSeat)
{
    PlayList plays;
    for (const Json::Value& item : snapshot["pl"]) {
        if (item["proto"].asString() != "sendpai" || item["status"].asInt() != 5)
            continue;
        int previousSeat = -1;
        for (const Json::Value& entry : item["pai"]) {
            const int seat = (static_cast<int>(entry.asUInt() >> 6) + ownSeat) % 4;
            const uint8_t card = static_cast<uint8_t>(entry.asUInt() & 0x3F);
            if (seat != previousSeat || card == 0 || plays.back().second.empty())
                plays.push_back({seat, {}});
            if (card != 0)
                plays.back().second.push_back(card);
            previousSeat = seat;
        }
    }
    return plays;
}

PlayList AsList(const std::vector<qnp::CPaiOutPai>& relayed)
{
    PlayList plays;
    for (const qnp::CPaiOutPai& play : relayed)
        plays.push_back({play.seat, std::vector<uint8_t>(play.cards.begin(), play.cards.begin() + play.count)});
    return plays;
}

PlayList StoredPlays(uint32_t uid)
{
    CSavedGameStore saved;
    std::string error;
    EXPECT_TRUE(saved.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    std::vector<SavedGameEntry> games = saved.ListFor(uid, 10);
    EXPECT_FALSE(games.empty());
    PlayList plays;
    if (games.empty())
        return plays;
    std::optional<SavedGame> game = saved.Find(games.back().saveId);
    EXPECT_TRUE(game.has_value());
    if (game)
        for (const SavedGamePlay& play : ReadSavedGamePlays(game->record))
            plays.push_back({play.seat, play.cards});
    return plays;
}

// Where a client's card-bearing packages stood at one moment.
struct CardMark {
    int deals = 0;
    int cardLists = 0;
    int snapshots = 0;
};

CardMark MarkCards(const CSeatPlayer& client)
{
    return {client.CountPackages(qnp::PID_GAME_KAVREL_STARTPAI), client.CountPackages(qnp::PID_PAI_SENDPAI),
            client.CountJson("kavrel_continue")};
}

// The cards an onlooker was shown face up (since from): in its deals, its
// snapshots' hands and any seat's cards sent to it. Relayed plays show
// only cards already laid.
std::vector<uint8_t> FaceUpCards(CSeatPlayer& onlooker, CardMark from = {})
{
    std::vector<uint8_t> cards;
    const auto add = [&](uint8_t card) {
        if (card != 0 && card != FACE_DOWN)
            cards.push_back(card);
    };
    for (int i = from.deals; i < onlooker.CountPackages(qnp::PID_GAME_KAVREL_STARTPAI); ++i) {
        qnp::CGameKavrelStartPai deal;
        onlooker.ReadPackage(qnp::PID_GAME_KAVREL_STARTPAI, deal, i);
        for (uint8_t card : deal.cards)
            add(card);
    }
    for (int i = from.cardLists; i < onlooker.CountPackages(qnp::PID_PAI_SENDPAI); ++i) {
        qnp::CPaiSendPai sent;
        onlooker.ReadPackage(qnp::PID_PAI_SENDPAI, sent, i);
        for (int c = 0; c < sent.count; ++c)
            add(sent.cards[static_cast<size_t>(c)]);
    }
    for (int i = from.snapshots; i < onlooker.CountJson("kavrel_continue"); ++i)
        for (const Json::Value& item : onlooker.Json("kavrel_continue", i)["pl"])
            if (item["proto"].asString() == "sendpai" && item["status"].asInt() != 5)
                for (uint8_t card : Decode(item["pai"].asString()))
                    add(card);
    return cards;
}

// The last lobby status the client was told of uid (13050); -1 when none.
int LastLobbyStatus(const CSeatPlayer& told, uint32_t uid)
{
    int status = -1;
    for (int i = 0; i < told.CountPackages(qnp::PID_GAME_SINGLE_USERSTATUS); ++i) {
        auto update = std::make_unique<qnp::CGameSingleUserStatus>();
        if (told.ReadPackage(qnp::PID_GAME_SINGLE_USERSTATUS, *update, i))
            for (int k = 0; k < update->count; ++k)
                if (update->uids[static_cast<size_t>(k)] == uid)
                    status = update->states[static_cast<size_t>(k)];
    }
    return status;
}

// What reached the client after the index-th arrival named name: the
// names of the table's card and play messages among them.
std::vector<std::string> TableMessagesAfter(const CSeatPlayer& client, const std::string& name, int index)
{
    const std::vector<std::string> arrivals = client.Arrivals();
    size_t at = 0;
    for (int seen = -1; at < arrivals.size(); ++at)
        if (arrivals[at] == name && ++seen == index)
            break;
    const std::vector<std::string> table = {std::to_string(qnp::PID_GAME_KAVREL_STARTPAI),
                                            std::to_string(qnp::PID_PAI_SENDPAI), std::to_string(qnp::PID_PAI_OUTPAI),
                                            std::to_string(qnp::PID_GAME_CLIENT_START), "kavrel_continue"};
    std::vector<std::string> after;
    for (size_t i = at + 1; i < arrivals.size(); ++i)
        if (std::find(table.begin(), table.end(), arrivals[i]) != table.end())
            after.push_back(arrivals[i]);
    return after;
}

// The seat's cards of a snapshot, as text.
std::string SnapshotHand(const Json::Value& snapshot, int seat)
{
    for (const Json::Value& item : snapshot["pl"])
        if (item["proto"].asString() == "sendpai" && item["status"].asInt() != 5 && item["sit"].asInt() == seat)
            return item["pai"].asString();
    return {};
}

}  // namespace

TEST(ServerSeats, AnOnlookerSeesTheTableAndItsPlaysButNoHiddenCardInAWholeHand)
{
    AddTestAccount("seat-ann", "pw");
    CRunningServer server(SeatServerOptions(150));
    CSeatPlayer ann("seat-ann"), early, late;
    ann.LogIn(server.LobbyPort());
    early.LogIn(server.LobbyPort());
    late.LogIn(server.LobbyPort());
    // Onlookers see her table, not her cards.
    ann.SetLookOn(1, 0);
    ann.Sit(1, 2);
    ASSERT_TRUE(ann.Json("join_table").isObject());

    early.Look(ann.m_Uid);
    Json::Value joined = early.Json("join_table");
    EXPECT_EQ(joined["idx"].asInt(), 2);
    EXPECT_EQ(joined["sitidx"].asInt(), 2);
    EXPECT_EQ(joined["lookuid"].asUInt(), ann.m_Uid);
    EXPECT_FALSE(joined["play"].asBool());
    EXPECT_EQ(early.Json("tbplayer")["uid"].asUInt(), ann.m_Uid);
    EXPECT_EQ(early.CountJson("tbai"), 3);
    EXPECT_TRUE(early.Json("resplook").isObject());
    // Listed as an onlooker at no seat, on every screen.
    for (CSeatPlayer* told : {&ann, &early}) {
        Json::Value seen = told->Json("tbplayer", 1);
        EXPECT_EQ(seen["uid"].asUInt(), early.m_Uid);
        EXPECT_EQ(seen["status"].asInt(), 2);
        EXPECT_FALSE(seen["sit"].asInt() >= 0 && seen["sit"].asInt() <= 3) << seen["sit"].asInt();
    }

    ann.Ready();
    ASSERT_TRUE(ann.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    // Joining a running hand: "play" true, and the hand as it stands from her seat.
    late.Look(ann.m_Uid);
    EXPECT_TRUE(late.Json("join_table")["play"].asBool());
    const Json::Value snapshot = late.Json("kavrel_continue");
    EXPECT_EQ(snapshot["masteruid"].asUInt(), ann.m_Uid);
    EXPECT_TRUE(snapshot["play"].asBool());
    const std::string herCards = SnapshotHand(snapshot, 2);
    EXPECT_FALSE(herCards.empty());
    EXPECT_EQ(herCards, std::string(herCards.size(), '3'));
    const std::vector<std::string> arrivals = late.Arrivals();
    EXPECT_LT(IndexOf(arrivals, "join_table"), IndexOf(arrivals, "kavrel_continue"));

    ASSERT_TRUE(ann.WaitForResult());
    ASSERT_TRUE(PumpUntil([&] { return early.Plays().size() == ann.Plays().size(); }));
    EXPECT_EQ(AsList(early.Plays()), AsList(ann.Plays()));
    EXPECT_FALSE(late.Plays().empty());
    // The early one saw the deal, every card face down.
    EXPECT_EQ(early.CountPackages(qnp::PID_GAME_KAVREL_STARTPAI), 1);
    for (CSeatPlayer* onlooker : {&early, &late}) {
        EXPECT_TRUE(FaceUpCards(*onlooker).empty());
        EXPECT_EQ(onlooker->CountPackages(qnp::PID_PAI_SENDPAI), 0);
        EXPECT_EQ(onlooker->CountPackages(qnp::PID_GAME_KAVREL_RESULT), 0);
    }

    // Stopping: back to the room, and the table hears it.
    early.Look(0);
    EXPECT_EQ(early.Json("join_table", 1)["idx"].asInt(), -1);
    EXPECT_TRUE(early.Json("resplook", 1).isObject());
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < ann.CountJson("tbplayer"); ++i) {
            Json::Value entry = ann.Json("tbplayer", i);
            if (entry["uid"].asUInt() == early.m_Uid && entry["status"].asInt() == 0)
                return entry["sit"].asInt() < 0 || entry["sit"].asInt() > 3;
        }
        return false;
    }));
}

TEST(ServerSeats, ADroppedPersonLogsInAgainIntoItsHandAndSnapshotPlusStreamIsTheStoredHand)
{
    const uint32_t uid = AddTestAccount("seat-bo", "pw");
    CRunningServer server(SeatServerOptions(100));
    std::vector<uint8_t> dealt;
    {
        CSeatPlayer first("seat-bo");
        first.LogIn(server.LobbyPort());
        first.Sit(2, 1);
        ASSERT_TRUE(first.Json("join_table").isObject());
        first.Ready();
        auto deal = first.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
        for (size_t i = 1; i < deal.cards.size(); i += 4)
            dealt.push_back(deal.cards[i]);
        ASSERT_TRUE(first.WaitForPackage(qnp::PID_PAI_OUTPAI, 6));
        // Gone without a word, as a killed client goes.
    }
    CSeatPlayer again("seat-bo");
    const qnp::CRespLobbyLogin reply = again.LogIn(server.LobbyPort());
    EXPECT_EQ(reply.flag, 1u);
    Json::Value joined = again.Json("join_table");
    EXPECT_EQ(joined["idx"].asInt(), 3);
    EXPECT_EQ(joined["sitidx"].asInt(), 1);
    EXPECT_TRUE(joined["play"].asBool());
    const Json::Value snapshot = again.Json("kavrel_continue");
    EXPECT_EQ(snapshot["masteruid"].asUInt(), 0u);
    EXPECT_EQ(snapshot["tableidx"].asInt(), joined["idx"].asInt());
    EXPECT_TRUE(snapshot["play"].asBool());
    const std::vector<std::string> arrivals = again.Arrivals();
    const size_t join = IndexOf(arrivals, "join_table");
    EXPECT_LT(IndexOf(arrivals, std::to_string(qnp::PID_RESPLOBBYLOGIN)), join);
    EXPECT_LT(join, IndexOf(arrivals, "tbplayer", join));
    EXPECT_LT(IndexOf(arrivals, "tbplayer", join), IndexOf(arrivals, "kavrel_continue"));
    EXPECT_EQ(again.CountJson("kavrel_continue"), 1);

    // Its hand in the snapshot: the deal less what it played meanwhile.
    const PlayList before = HistoryPlays(snapshot, 1);
    std::vector<uint8_t> expectedHand = dealt;
    for (const auto& [seat, cards] : before)
        if (seat == 1)
            for (uint8_t card : cards)
                expectedHand.erase(std::find(expectedHand.begin(), expectedHand.end(), card));
    std::vector<uint8_t> ownHand;
    for (const Json::Value& item : snapshot["pl"])
        if (item["proto"].asString() == "sendpai" && item["status"].asInt() == 1) {
            EXPECT_EQ(item["sit"].asInt(), 1);
            ownHand = Decode(item["pai"].asString());
        }
    std::sort(ownHand.begin(), ownHand.end());
    std::sort(expectedHand.begin(), expectedHand.end());
    EXPECT_EQ(ownHand, expectedHand);
    EXPECT_GE(before.size(), 6u);

    // The rest of the hand comes as the stream; together they are the stored hand.
    ASSERT_TRUE(again.WaitForResult());
    PlayList all = before;
    for (const auto& play : AsList(again.Plays()))
        all.push_back(play);
    EXPECT_EQ(all, StoredPlays(uid));
}

TEST(ServerSeats, ASecondLoginTakesTheSeatOverAndTheFirstIsKicked)
{
    AddTestAccount("seat-cy", "pw");
    CRunningServer server(SeatServerOptions(100));
    CSeatPlayer first("seat-cy"), second("seat-cy");
    first.LogIn(server.LobbyPort());
    first.Sit(0, 3);
    ASSERT_TRUE(first.Json("join_table").isObject());
    first.Ready();
    ASSERT_TRUE(first.WaitForPackage(qnp::PID_PAI_OUTPAI, 2));

    EXPECT_EQ(second.LogIn(server.LobbyPort()).flag, 1u);
    EXPECT_FALSE(first.Json("kick_socket")["msg"].asString().empty());
    EXPECT_EQ(second.Json("join_table")["sitidx"].asInt(), 3);
    EXPECT_TRUE(second.Json("kavrel_continue")["play"].asBool());
    ASSERT_TRUE(second.WaitForResult());
    EXPECT_EQ(first.CountPackages(qnp::PID_GAME_KAVREL_RESULT), 0);
}

TEST(ServerSeats, AKeptSeatIsGivenUpAtTheHoldsEndAndTheNextLoginJoinsNothing)
{
    AddTestAccount("seat-di", "pw");
    CServerOptions options = SeatServerOptions(60000);
    options.seatHoldMs = 200;
    CRunningServer server(options);
    CSeatPlayer partner;
    partner.LogIn(server.LobbyPort());
    partner.Sit(3, 2);
    ASSERT_TRUE(partner.Json("join_table").isObject());
    uint32_t uid = 0;
    {
        CSeatPlayer di("seat-di");
        uid = di.LogIn(server.LobbyPort()).uid;
        di.Sit(3, 0);
        ASSERT_TRUE(di.Json("join_table").isObject());
        di.Ready();
        partner.Ready();
        ASSERT_TRUE(di.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    }
    // The hold runs out: it leaves and a computer plays its seat.
    const auto tableHeard = [&](const char* proto, auto matches) {
        return PumpUntil([&] {
            for (int i = 0; i < partner.CountJson(proto); ++i)
                if (matches(partner.Json(proto, i)))
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(tableHeard("tbplayer", [&](const Json::Value& entry) {
        return entry["uid"].asUInt() == uid && entry["status"].asInt() == 0;
    }));
    EXPECT_TRUE(tableHeard("tbai", [](const Json::Value& entry) {
        return entry["sit"].asInt() == 0 && entry["ai"].asInt() > 0;
    }));
    // Not back in time: the lobby is told it left, once.
    const auto leaves = [&] {
        int told = 0;
        for (int i = 0; i < partner.CountPackages(qnp::PID_GAME_USERLEAVE); ++i) {
            qnp::CGameUserLeave leave;
            told += partner.ReadPackage(qnp::PID_GAME_USERLEAVE, leave, i) && leave.uid == uid;
        }
        return told;
    };
    EXPECT_TRUE(PumpUntil([&] { return leaves() == 1; }));

    CSeatPlayer later("seat-di");
    EXPECT_EQ(later.LogIn(server.LobbyPort()).flag, 0u);
    // Both ask the quit question after the login: what the login sent
    // later, and any presence news it caused (the answer takes waiting news
    // along), came before the answers.
    ASSERT_TRUE(Fence(later, later.m_Uid));
    ASSERT_TRUE(Fence(partner, partner.m_Uid));
    EXPECT_EQ(later.CountJson("join_table"), 0);
    EXPECT_EQ(later.CountJson("kavrel_continue"), 0);
    EXPECT_EQ(leaves(), 1);
}

// How many players the server has online.
size_t OnlineCount(CRunningServer& server)
{
    size_t online = SIZE_MAX;
    server.OnLoop([&](CServer& running) { online = running.Presence().Count(); });
    return online;
}

// Logins that poll for a place (as guests, or as the account named); one
// that gets in stays.
class CPlacePoller {
public:
    explicit CPlacePoller(uint16_t port) : m_Port(port) {}
    int Poll(const std::string& account = {})
    {
        auto poller = std::make_unique<CSeatPlayer>(account);
        const int result = poller->TryLogIn(m_Port);
        if (result == LOGIN_OK)
            m_In.push_back(std::move(poller));
        return result;
    }

private:
    uint16_t m_Port;
    std::vector<std::unique_ptr<CSeatPlayer>> m_In;
};

// The account logs in, sits alone with computers at a room table and, once
// the hand is dealt, is gone without a word, as a killed client goes. The
// time just before it went; 0 when it did not get so far.
int64_t DropInADealtHand(uint16_t port, const std::string& account)
{
    CSeatPlayer person(account);
    if (person.LogIn(port).uid == 0)
        return 0;
    person.Sit(1, 0);
    if (!person.Json("join_table").isObject())
        return 0;
    person.Ready();
    if (!person.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI))
        return 0;
    return CEventLoop::NowMs();
}

// On a full server a person whose seat is kept after a drop keeps its
// place: nobody else gets in meanwhile, its own login needs no free place
// (a wrong password is refused as always), and once back it counts once.
TEST(ServerSeats, ADroppedPersonKeepsItsPlaceOnAFullServerAndGetsBackIntoItsHand)
{
    AddTestAccount("seat-full-bo", "pw");
    AddTestAccount("seat-full-cy", "pw");
    AddTestAccount("seat-full-late", "pw");
    CServerOptions options = SeatServerOptions(60000);
    options.maxSessions = 4;
    options.accountSharePercent = 25;  // guests may hold 3 of the 4 places
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    CSeatPlayer cy("seat-full-cy");
    ASSERT_EQ(cy.TryLogIn(port), LOGIN_OK);
    auto guest = std::make_unique<CSeatPlayer>();
    CSeatPlayer otherGuest;
    ASSERT_EQ(guest->TryLogIn(port), LOGIN_OK);
    ASSERT_EQ(otherGuest.TryLogIn(port), LOGIN_OK);
    ASSERT_NE(DropInADealtHand(port, "seat-full-bo"), 0);
    ASSERT_TRUE(PumpUntil([&] { return OnlineCount(server) == 3; })) << "the server saw the drop";
    CPlacePoller poller(port);
    EXPECT_EQ(poller.Poll(), LOGIN_BUSY) << "a guest while the seat is kept";
    EXPECT_EQ(poller.Poll("seat-full-late"), LOGIN_BUSY) << "an account while the seat is kept";
    CSeatPlayer guessed("seat-full-bo");
    guessed.m_Login.password = "wrong";
    EXPECT_EQ(guessed.TryLogIn(port), LOGIN_TEXT) << "a wrong password for the dropped person";
    EXPECT_EQ(poller.Poll("seat-full-late"), LOGIN_BUSY) << "after the wrong password";

    CSeatPlayer again("seat-full-bo");
    ASSERT_EQ(again.TryLogIn(port), LOGIN_OK);
    EXPECT_EQ(again.Read<qnp::CRespLobbyLogin>(qnp::PID_RESPLOBBYLOGIN).flag, 1u);
    EXPECT_EQ(again.Json("join_table")["sitidx"].asInt(), 0);
    EXPECT_TRUE(again.Json("kavrel_continue")["play"].asBool());
    EXPECT_EQ(poller.Poll("seat-full-late"), LOGIN_BUSY) << "with the person back";
    // Back, it holds one place, not two: a guest's leaving frees one.
    guest.reset();
    ASSERT_TRUE(PumpUntil([&] { return OnlineCount(server) == 3; })) << "the server saw the guest leave";
    CSeatPlayer late("seat-full-late");
    EXPECT_EQ(late.TryLogIn(port), LOGIN_OK) << "in the guest's place";
    EXPECT_EQ(OnlineCount(server), 4u);
}

// A kept place is freed with the seat at the hold's end, and the person's
// login then needs a free place like any other.
TEST(ServerSeats, APlaceKeptForADroppedPersonIsFreedAtTheHoldsEnd)
{
    AddTestAccount("seat-hold-bo", "pw");
    AddTestAccount("seat-hold-late", "pw");
    CServerOptions options = SeatServerOptions(60000);
    options.maxSessions = 2;
    options.seatHoldMs = 300;
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    CSeatPlayer guest;
    ASSERT_EQ(guest.TryLogIn(port), LOGIN_OK);
    const int64_t beforeDrop = DropInADealtHand(port, "seat-hold-bo");
    ASSERT_NE(beforeDrop, 0);
    // Another account polls for the place until it gets in.
    CPlacePoller poller(port);
    int result = -1;
    for (int poll = 0; poll < 500 && result != LOGIN_OK; ++poll)
        result = poller.Poll("seat-hold-late");
    ASSERT_EQ(result, LOGIN_OK);
    EXPECT_GE(CEventLoop::NowMs() - beforeDrop, options.seatHoldMs) << "a place came free before the hold's end";
    EXPECT_EQ(poller.Poll("seat-hold-bo"), LOGIN_BUSY) << "its seat is no longer kept";
}

TEST(ServerSeats, ANewcomersOnlineListShowsTheLobbyStatusAPlayerHasNow)
{
    CRunningServer server(SeatServerOptions(60000));
    CSeatPlayer seated, watcher, newcomer;
    const uint32_t seatedUid = seated.LogIn(server.LobbyPort()).uid;
    // The watcher's online list is framed while the seated player is at no table.
    watcher.LogIn(server.LobbyPort());
    seated.Sit(0, 0);
    ASSERT_TRUE(seated.Json("join_table").isObject());
    seated.Ready();
    ASSERT_TRUE(seated.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));

    newcomer.LogIn(server.LobbyPort());
    // The newcomer's arrival reaches the watcher behind every status change before it.
    ASSERT_TRUE(watcher.WaitForPackage(qnp::PID_GAME_USERENTER));
    uint8_t told = 0;
    for (int i = 0; i < watcher.CountPackages(qnp::PID_GAME_SINGLE_USERSTATUS); ++i) {
        auto status = std::make_unique<qnp::CGameSingleUserStatus>();
        ASSERT_TRUE(watcher.ReadPackage(qnp::PID_GAME_SINGLE_USERSTATUS, *status, i));
        if (status->count == 1 && status->uids[0] == seatedUid)
            told = status->states[0];
    }
    ASSERT_NE(told, 0) << "the seated player's status in a running hand";
    auto online = std::make_unique<qnp::CGameUserOnline>();
    ASSERT_TRUE(newcomer.ReadPackage(qnp::PID_GAME_USERONLINE, *online));
    ASSERT_EQ(online->count, 3);
    EXPECT_EQ(online->uids[0], seatedUid);
    EXPECT_EQ(online->states[0], told);
    EXPECT_EQ(online->states[1], 0) << "the watcher, at no table";
}

TEST(ServerSeats, QuitIsAskedFirstOnlyInARunningHandAndAComputerTakesTheSeat)
{
    AddTestAccount("seat-ed", "pw");
    CRunningServer server(SeatServerOptions(60000));
    CSeatPlayer ed("seat-ed"), watcher;
    ed.LogIn(server.LobbyPort());
    watcher.LogIn(server.LobbyPort());

    ed.Send(Command("req_quit"));
    Json::Value idle = ed.Json("resp_quit");
    EXPECT_EQ(idle["flag"].asInt(), 1);

    ed.Sit(0, 1);
    ASSERT_TRUE(ed.Json("join_table").isObject());
    ed.Send(Command("req_quit"));
    EXPECT_EQ(ed.Json("resp_quit", 1)["flag"].asInt(), 1);

    watcher.Look(ed.m_Uid);
    ASSERT_TRUE(watcher.Json("join_table").isObject());
    ed.Ready();
    ASSERT_TRUE(ed.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    ed.Send(Command("req_quit"));
    Json::Value asked = ed.Json("resp_quit", 2);
    EXPECT_EQ(asked["flag"].asInt(), 0);
    EXPECT_EQ(asked["caption"].asString(), "退出游戏");
    EXPECT_EQ(asked["msg"].asString(), "牌局正在进行，退出后由电脑代打，确定退出吗？");

    Json::Value quit = Command("quit");
    quit["uid"] = ed.m_Uid;
    ed.Send(quit);
    EXPECT_EQ(ed.Json("resp_quit", 3)["flag"].asInt(), 1);
    // Its watcher is back in the room: a computer plays on at the seat.
    EXPECT_EQ(watcher.Json("join_table", 1)["idx"].asInt(), -1);
}

namespace {

struct Invited {
    Json::Value inviter;
    Json::Value invitee;
};

// Both sides' "join_table" after an agreed invitation.
Invited Agree(CSeatPlayer& inviter, CSeatPlayer& invitee, const char* type)
{
    inviter.Invite(type, invitee.m_Uid);
    Json::Value wait = inviter.Json("wait_invite");
    EXPECT_EQ(wait["waituid"].asUInt(), invitee.m_Uid);
    Json::Value ask = invitee.Json("ask_invite");
    EXPECT_EQ(ask["time"].asInt(), 20);
    EXPECT_EQ(ask["type"].asString(), type);
    EXPECT_EQ(ask["fromuid"].asUInt(), inviter.m_Uid);
    EXPECT_FALSE(ask["fromusername"].asString().empty());
    invitee.AnswerInvite(ask, true);
    Invited joined{inviter.Json("join_table"), invitee.Json("join_table")};
    EXPECT_TRUE(inviter.Json("invite_result").isObject());
    const std::vector<std::string> arrivals = inviter.Arrivals();
    EXPECT_LT(IndexOf(arrivals, "join_table"), IndexOf(arrivals, "invite_result"));
    return joined;
}

}  // namespace

TEST(ServerInvitations, AgreedInvitationsSeatBothAtANewTableOfTheirKind)
{
    CRunningServer server(SeatServerOptions(20));
    struct Case {
        const char* type;
        int inviteeSeat;
    };
    for (const Case& c : {Case{"together", 2}, Case{"fight", 1}, Case{"huashanlunjian", 1}}) {
        CSeatPlayer inviter, invitee;
        inviter.LogIn(server.LobbyPort());
        invitee.LogIn(server.LobbyPort());
        const Invited joined = Agree(inviter, invitee, c.type);
        EXPECT_EQ(joined.inviter["sitidx"].asInt(), 0) << c.type;
        EXPECT_EQ(joined.invitee["sitidx"].asInt(), c.inviteeSeat) << c.type;
        EXPECT_EQ(joined.inviter["idx"].asInt(), joined.invitee["idx"].asInt()) << c.type;
        EXPECT_GE(joined.inviter["idx"].asInt(), 0) << c.type;
        for (const Json::Value* join : {&joined.inviter, &joined.invitee}) {
            EXPECT_TRUE((*join)["invite"].asBool()) << c.type;
            EXPECT_FALSE((*join)["name"].asString().empty()) << c.type;
        }
        EXPECT_EQ(inviter.CountJson("tbai"), 2) << c.type;
        EXPECT_EQ(invitee.CountJson("invite_result"), 0) << c.type;
        if (std::string(c.type) != "huashanlunjian")
            continue;
        // 华山论剑: each deal plays the start sound, each hand's end shows the score.
        inviter.Ready();
        invitee.Ready();
        ASSERT_TRUE(inviter.WaitForResult());
        Json::Value sound = inviter.Json("ps_snd");
        EXPECT_EQ(sound["name"].asString(), "start");
        const std::vector<std::string> arrivals = inviter.Arrivals();
        EXPECT_LT(IndexOf(arrivals, "ps_snd"), IndexOf(arrivals, std::to_string(qnp::PID_GAME_KAVREL_STARTPAI)));
        Json::Value score = inviter.Json("ps_text");
        ASSERT_EQ(score["pt"].size(), 4u);
        EXPECT_FALSE(score["ltt"]["ts"][0]["t"].asString().empty());
        EXPECT_TRUE(invitee.Json("ps_text").isObject());
    }
}

TEST(ServerInvitations, RefusalsLastForTheInviteesSessionByTheirType)
{
    CRunningServer server(SeatServerOptions(60000));
    CSeatPlayer ann, bo, cy;
    ann.LogIn(server.LobbyPort());
    bo.LogIn(server.LobbyPort());
    cy.LogIn(server.LobbyPort());

    // 0: this time only.
    ann.Invite("fight", bo.m_Uid);
    bo.AnswerInvite(bo.Json("ask_invite"), false, 0);
    EXPECT_FALSE(ann.Json("invite_result")["agree"].asBool());
    ann.Invite("fight", bo.m_Uid);
    // 1: no more from ann, others still ask.
    bo.AnswerInvite(bo.Json("ask_invite", 1), false, 1);
    ASSERT_TRUE(ann.Json("invite_result", 1).isObject());
    ann.Invite("together", bo.m_Uid);
    EXPECT_FALSE(ann.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text.empty());
    cy.Invite("together", bo.m_Uid);
    // 2: nobody any more.
    bo.AnswerInvite(bo.Json("ask_invite", 2), false, 2);
    ASSERT_TRUE(cy.Json("invite_result").isObject());
    cy.Invite("together", bo.m_Uid);
    EXPECT_FALSE(cy.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text.empty());
    // The server has handled every invitation: what it sent for them came
    // before the answers to the quit question.
    for (CSeatPlayer* player : {&ann, &bo, &cy})
        ASSERT_TRUE(Fence(*player, player->m_Uid));
    EXPECT_EQ(bo.CountJson("ask_invite"), 3);
    EXPECT_EQ(ann.CountJson("wait_invite"), 2);
    EXPECT_EQ(bo.CountJson("join_table") + ann.CountJson("join_table") + cy.CountJson("join_table"), 0);

    // A new session of the invitee is asked again.
    CSeatPlayer dee;
    dee.LogIn(server.LobbyPort());
    ann.Invite("fight", dee.m_Uid);
    EXPECT_TRUE(dee.Json("ask_invite").isObject());
}

TEST(ServerInvitations, CancelSecondInvitationAndAutomaticPairing)
{
    CRunningServer server(SeatServerOptions(60000));
    CSeatPlayer ann, bo, cy, dee;
    ann.LogIn(server.LobbyPort());
    bo.LogIn(server.LobbyPort());
    cy.LogIn(server.LobbyPort());
    dee.LogIn(server.LobbyPort());

    // One open invitation per player: the second is refused with a pop-up.
    ann.Invite("together", bo.m_Uid);
    Json::Value ask = bo.Json("ask_invite");
    ann.Invite("together", cy.m_Uid);
    EXPECT_FALSE(ann.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text.empty());
    // The inviter gives up; a late yes finds nothing open.
    ann.Send(Command("cancel_invite"));
    EXPECT_FALSE(ann.Json("invite_result")["agree"].asBool());
    bo.AnswerInvite(ask, true);
    // bo's answer to the quit question comes once the server has read the
    // yes; then the others' answers come behind all it sent them for it.
    for (CSeatPlayer* player : {&bo, &ann, &cy})
        ASSERT_TRUE(Fence(*player, player->m_Uid));
    EXPECT_EQ(cy.CountJson("ask_invite"), 0);
    EXPECT_EQ(ann.CountJson("join_table") + bo.CountJson("join_table"), 0);

    // uid 0: the next two asking for the same kind play together.
    cy.Invite("fight", 0);
    EXPECT_EQ(cy.Json("wait_invite")["waituid"].asUInt(), 0u);
    dee.Invite("together", 0);
    EXPECT_EQ(dee.Json("wait_invite")["waituid"].asUInt(), 0u);
    ann.Invite("fight", 0);
    Json::Value cyJoined = cy.Json("join_table");
    Json::Value annJoined = ann.Json("join_table");
    EXPECT_EQ(cyJoined["idx"].asInt(), annJoined["idx"].asInt());
    EXPECT_EQ(cyJoined["sitidx"].asInt(), 0);
    EXPECT_EQ(annJoined["sitidx"].asInt(), 1);
    EXPECT_TRUE(cy.Json("invite_result")["agree"].asBool());
    // The pairing is done: anything it sent dee came before dee's answer.
    ASSERT_TRUE(Fence(dee, dee.m_Uid));
    EXPECT_EQ(dee.CountJson("join_table"), 0);
    dee.Send(Command("cancel_invite"));
    EXPECT_TRUE(dee.Json("invite_result").isObject());
}

TEST(ServerSeats, TheWatchedPersonsLookOnSettingForItsTableRefusesShowsTheTableOrShowsItsCards)
{
    CRunningServer server(SeatServerOptions(150));
    struct Case {
        const char* account;
        bool invited;  // else a room table
        int lobby, table;
        int shown;  // 0 refused, 1 the table, 2 the table and the cards
    };
    const Case cases[] = {
        {"look-a", false, 0, 2, 0},
        {"look-b", true, 2, 0, 0},
        {"look-c", false, 2, 0, 2},
        {"look-d", true, 0, 1, 1},
    };
    int roomTable = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        AddTestAccount(c.account, "pw");
        CSeatPlayer host(c.account), partner, early, late;
        for (CSeatPlayer* player : {&host, &partner, &early, &late})
            player->LogIn(server.LobbyPort());
        host.SetLookOn(c.lobby, c.table);
        if (c.invited) {
            Agree(host, partner, "together");
            partner.Ready();
        } else {
            host.Sit(roomTable++, 0);
            ASSERT_TRUE(host.Json("join_table").isObject());
        }

        early.Look(host.m_Uid);
        if (c.shown == 0) {
            const std::string text = early.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text;
            EXPECT_NE(text.find("禁止旁观"), std::string::npos) << text;
            EXPECT_TRUE(early.Json("resplook").isObject());
            EXPECT_EQ(early.CountJson("join_table"), 0);
            EXPECT_EQ(host.CountJson("tbplayer"), c.invited ? 2 : 1) << "the table hears of no onlooker";
            continue;
        }
        ASSERT_TRUE(early.Json("join_table").isObject());
        host.Ready();
        const auto dealt = host.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
        const auto seen = early.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
        late.Look(host.m_Uid);
        const Json::Value snapshot = late.Json("kavrel_continue");
        std::vector<uint8_t> hostCards;
        for (size_t i = 0; i < dealt.cards.size(); i += 4)
            hostCards.push_back(dealt.cards[i]);
        std::vector<uint8_t> lateSaw = Decode(SnapshotHand(snapshot, 0));
        ASSERT_FALSE(lateSaw.empty());
        for (int seat = 1; seat < 4; ++seat) {
            const std::string other = SnapshotHand(snapshot, seat);
            EXPECT_EQ(other, std::string(other.size(), '3')) << seat;
        }
        if (c.shown == 1) {
            EXPECT_TRUE(FaceUpCards(early).empty());
            EXPECT_TRUE(FaceUpCards(late).empty());
            continue;
        }
        // The host's own view of the deal, and its cards in the snapshot.
        EXPECT_EQ(seen.cards, dealt.cards);
        std::sort(hostCards.begin(), hostCards.end());
        for (uint8_t card : lateSaw) {
            const auto found = std::find(hostCards.begin(), hostCards.end(), card);
            ASSERT_NE(found, hostCards.end()) << int{card};
            hostCards.erase(found);
        }
    }
}

TEST(ServerSeats, AWatchEndsWhenTheWatchedPersonGivesUpItsSeatAndWhoeverSitsThereNextIsNotWatched)
{
    CServerOptions options = SeatServerOptions(150);
    options.seatHoldMs = 200;
    CRunningServer server(options);
    enum class Goes { LeavesTheTable, ChangesSeat, DropsPastTheHold, LeavesAClosingInvitedTable };
    struct Case {
        const char* alice;
        const char* carol;
        Goes goes;
    };
    const Case cases[] = {
        {"gone-a1", "gone-c1", Goes::LeavesTheTable},
        {"gone-a2", "gone-c2", Goes::ChangesSeat},
        {"gone-a3", "gone-c3", Goes::DropsPastTheHold},
        {"gone-a4", "gone-c4", Goes::LeavesAClosingInvitedTable},
    };
    int table = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alice);
        AddTestAccount(c.alice, "pw");
        AddTestAccount(c.carol, "pw");
        auto alice = std::make_unique<CSeatPlayer>(c.alice);
        CSeatPlayer carol(c.carol), bobby, partner, lobby;
        for (CSeatPlayer* player : {alice.get(), &carol, &bobby, &partner, &lobby})
            player->LogIn(server.LobbyPort());
        // alice is watched with her cards everywhere; carol nowhere.
        alice->SetLookOn(2, 2);
        carol.SetLookOn(0, 0);
        if (c.goes == Goes::LeavesAClosingInvitedTable) {
            Agree(*alice, partner, "together");
        } else {
            alice->Sit(table, 1);
            ASSERT_TRUE(alice->Json("join_table").isObject());
        }
        bobby.Look(alice->m_Uid);
        ASSERT_TRUE(bobby.Json("join_table").isObject());
        ASSERT_TRUE(PumpUntil([&] { return LastLobbyStatus(lobby, bobby.m_Uid) == 7; }));
        if (c.goes == Goes::DropsPastTheHold) {
            // In a hand, with her partner there to see it go on.
            partner.Sit(table, 3);
            ASSERT_TRUE(partner.Json("join_table").isObject());
            partner.Ready();
            alice->Ready();
            ASSERT_TRUE(bobby.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
            EXPECT_FALSE(FaceUpCards(bobby).empty()) << "her cards, while she sits";
        }

        switch (c.goes) {
        case Goes::LeavesTheTable:
            alice->Send(Command("leave_table"));
            break;
        case Goes::ChangesSeat:
            alice->Sit(table, 3);
            break;
        case Goes::DropsPastTheHold:
            alice.reset();
            break;
        case Goes::LeavesAClosingInvitedTable:
            // The partner quits; her client leaves as the departure asks.
            partner.Send(Command("leave_table"));
            alice->Send(Command("leave_table"));
            break;
        }
        // Back to the room as "离开" takes it there, and the lobby sees it.
        const Json::Value back = bobby.Json("join_table", 1);
        EXPECT_EQ(back["idx"].asInt(), -1);
        EXPECT_EQ(back["lookuid"].asUInt(), 0u);
        EXPECT_TRUE(PumpUntil([&] { return LastLobbyStatus(lobby, bobby.m_Uid) == 0; }));

        // The table goes on, carol at alice's seat where she can sit there.
        if (c.goes == Goes::DropsPastTheHold) {
            const int plays = partner.CountPackages(qnp::PID_PAI_OUTPAI);
            EXPECT_TRUE(partner.WaitForPackage(qnp::PID_PAI_OUTPAI, plays + 3) || partner.WaitForResult());
        } else if (c.goes != Goes::LeavesAClosingInvitedTable) {
            carol.Sit(table, 1);
            ASSERT_TRUE(carol.Json("join_table").isObject());
            carol.Ready();
            if (c.goes == Goes::ChangesSeat)
                alice->Ready();
            ASSERT_TRUE(carol.WaitForPackage(qnp::PID_PAI_OUTPAI, 3));
        }
        // What the table sent bobby for those plays came before his answer.
        ASSERT_TRUE(Fence(bobby, bobby.m_Uid));
        EXPECT_EQ(TableMessagesAfter(bobby, "join_table", 1), std::vector<std::string>{});
        EXPECT_EQ(bobby.CountJson("join_table"), 2);
        // At most one seated person's departure, which his client answers
        // at an invited table with its box.
        int departures = 0;
        for (int i = 0; i < bobby.CountJson("tbplayer"); ++i) {
            const Json::Value entry = bobby.Json("tbplayer", i);
            departures += entry["status"].asInt() == 0 && entry["sit"].asInt() >= 0 && entry["sit"].asInt() <= 3;
        }
        EXPECT_LE(departures, 1);
        ++table;
    }
}

TEST(ServerSeats, AChangedLookOnSettingHoldsForThoseAlreadyWatchingFromTheNextMessage)
{
    AddTestAccount("alts-alice", "pw");
    CRunningServer server(SeatServerOptions(60000));
    CSeatPlayer alice("alts-alice"), bobby, late, lobby;
    for (CSeatPlayer* player : {&alice, &bobby, &late, &lobby})
        player->LogIn(server.LobbyPort());
    alice.SetLookOn(2, 0);
    alice.Sit(0, 1);
    ASSERT_TRUE(alice.Json("join_table").isObject());
    bobby.Look(alice.m_Uid);
    ASSERT_TRUE(bobby.Json("join_table").isObject());

    // A hand for each setting, bobby watching all along; late starts anew
    // in each hand (its snapshot).
    struct Step {
        int lobbyLook;
        bool cardsShown;
    };
    const Step steps[] = {{2, true}, {1, false}, {2, true}};
    int hand = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(hand);
        alice.SetLookOn(step.lobbyLook, 0);
        const CardMark bobbySaw = MarkCards(bobby), lateSaw = MarkCards(late);
        const int starts = bobby.CountPackages(qnp::PID_GAME_CLIENT_START);
        const HandMark from = MarkHandStart(alice);
        alice.Ready();
        const auto dealt = alice.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, hand);
        late.Look(alice.m_Uid);
        ASSERT_TRUE(PumpUntil([&] { return late.CountJson("kavrel_continue") > lateSaw.snapshots; }));
        PlayTurnsUntilTheResult(alice, 1, dealt.firstSeat, from);
        ASSERT_TRUE(PumpUntil([&] { return bobby.Plays().size() == alice.Plays().size(); }));

        // Her ready sign, then the start as the seated see it, then the deal.
        EXPECT_EQ(bobby.CountPackages(qnp::PID_GAME_CLIENT_START), starts + 2);
        qnp::CGameClientStart start;
        start.uid = alice.m_Uid;
        bobby.ReadPackage(qnp::PID_GAME_CLIENT_START, start, starts + 1);
        EXPECT_EQ(start.uid, 0u);
        const auto seen = bobby.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, hand);
        std::vector<uint8_t> hers;
        for (size_t i = 1; i < dealt.cards.size(); i += 4)
            hers.push_back(dealt.cards[i]);
        std::sort(hers.begin(), hers.end());
        std::vector<uint8_t> lateHand = Decode(SnapshotHand(late.Json("kavrel_continue", lateSaw.snapshots), 1));
        std::sort(lateHand.begin(), lateHand.end());
        if (step.cardsShown) {
            EXPECT_EQ(seen.cards, dealt.cards);
            EXPECT_TRUE(std::includes(hers.begin(), hers.end(), lateHand.begin(), lateHand.end()));
            EXPECT_FALSE(lateHand.empty() || lateHand.back() == FACE_DOWN);
        } else {
            EXPECT_EQ(FaceUpCards(bobby, bobbySaw), std::vector<uint8_t>{});
            EXPECT_EQ(FaceUpCards(late, lateSaw), std::vector<uint8_t>{});
        }
        ++hand;
    }

    // Refused: the watch ends with the box a request gets.
    alice.SetLookOn(0, 2);
    for (CSeatPlayer* watcher : {&bobby, &late}) {
        const std::string text = watcher->Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text;
        EXPECT_NE(text.find("禁止旁观"), std::string::npos) << text;
        const int joins = watcher->CountJson("join_table");
        EXPECT_EQ(watcher->Json("join_table", joins - 1)["idx"].asInt(), -1);
        EXPECT_TRUE(PumpUntil([&] { return LastLobbyStatus(lobby, watcher->m_Uid) == 0; }));
    }
    const int bobbyJoins = bobby.CountJson("join_table");
    alice.Ready();
    ASSERT_TRUE(alice.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI, hand + 1));
    // What the deal sent bobby came before his answer.
    ASSERT_TRUE(Fence(bobby, bobby.m_Uid));
    EXPECT_EQ(TableMessagesAfter(bobby, "join_table", bobbyJoins - 1), std::vector<std::string>{});
}

TEST(ServerSeats, ATurnAwayFromTheCardsMidHandTurnsEveryHandFaceDownOnTheWatchersScreen)
{
    AddTestAccount("flip-alice", "pw");
    CRunningServer server(SeatServerOptions(60000));
    CSeatPlayer alice("flip-alice"), bobby;
    for (CSeatPlayer* player : {&alice, &bobby})
        player->LogIn(server.LobbyPort());
    alice.SetLookOn(2, 0);
    alice.Sit(0, 1);
    ASSERT_TRUE(alice.Json("join_table").isObject());
    bobby.Look(alice.m_Uid);
    ASSERT_TRUE(bobby.Json("join_table").isObject());
    alice.Ready();
    ASSERT_TRUE(bobby.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    EXPECT_FALSE(FaceUpCards(bobby).empty());

    // Her turn waits a minute: she holds her 27 cards while the setting changes.
    const CardMark before = MarkCards(bobby);
    alice.SetLookOn(1, 0);
    ASSERT_TRUE(PumpUntil([&] { return bobby.CountPackages(qnp::PID_PAI_SENDPAI) >= before.cardLists + 4; }));
    std::vector<int> seats;
    for (int i = before.cardLists; i < before.cardLists + 4; ++i) {
        qnp::CPaiSendPai hidden;
        bobby.ReadPackage(qnp::PID_PAI_SENDPAI, hidden, i);
        seats.push_back(hidden.seat);
        EXPECT_NE(hidden.kind, 5);
        EXPECT_EQ(hidden.option, 0);
        if (hidden.seat == 1) {
            EXPECT_EQ(hidden.count, 27);
        }
        EXPECT_GT(hidden.count, 0) << hidden.seat;
    }
    EXPECT_EQ(seats, (std::vector<int>{0, 1, 2, 3}));
    // Face down, and nothing face up after them.
    EXPECT_EQ(FaceUpCards(bobby, before), std::vector<uint8_t>{});
}

TEST(ServerSeats, ASingleGameIsWatchedAsARoomTableUnderThePlayersRoomSetting)
{
    CRunningServer server(SeatServerOptions(60000));
    struct Case {
        const char* account;
        int lobbyLook;
    };
    const Case cases[] = {{"single-a", 0}, {"single-b", 1}, {"single-c", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        AddTestAccount(c.account, "pw");
        CSeatPlayer alone(c.account), bobby;
        alone.LogIn(server.LobbyPort());
        bobby.LogIn(server.LobbyPort());
        // Her invited tables' setting says the opposite: the room one holds.
        alone.SetLookOn(c.lobbyLook, 2 - c.lobbyLook);
        alone.Ready();
        const auto dealt = alone.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
        const HandMark from{};

        bobby.Look(alone.m_Uid);
        if (c.lobbyLook == 0) {
            const std::string text = bobby.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text;
            EXPECT_NE(text.find("禁止旁观"), std::string::npos) << text;
            EXPECT_EQ(bobby.CountJson("join_table"), 0);
            continue;
        }
        // At no table, the player at the bottom, its three computers.
        const Json::Value joined = bobby.Json("join_table");
        EXPECT_EQ(joined["idx"].asInt(), -1);
        EXPECT_EQ(joined["sitidx"].asInt(), 0);
        EXPECT_EQ(joined["lookuid"].asUInt(), alone.m_Uid);
        EXPECT_TRUE(joined["play"].asBool());
        EXPECT_TRUE(PumpUntil([&] { return bobby.CountJson("tbai") == 3; }));
        const Json::Value snapshot = bobby.Json("kavrel_continue");
        EXPECT_EQ(snapshot["tableidx"].asInt(), -1);
        EXPECT_EQ(snapshot["masteruid"].asUInt(), alone.m_Uid);
        const std::string shown = SnapshotHand(snapshot, 0);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown == std::string(shown.size(), '3'), c.lobbyLook == 1) << shown;
        // The plays follow (her turns wait for her); the next hand's deal
        // as the setting shows it.
        PlayTurnsUntilTheResult(alone, 0, dealt.firstSeat, from);
        // His plays are hers from his watch's start on.
        ASSERT_TRUE(PumpUntil([&] {
            const PlayList his = AsList(bobby.Plays()), hers = AsList(alone.Plays());
            return !his.empty() && his.size() <= hers.size() &&
                   std::equal(his.begin(), his.end(), hers.end() - static_cast<std::ptrdiff_t>(his.size()));
        }));
        alone.Ready();
        ASSERT_TRUE(bobby.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
        const auto seen = bobby.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
        const auto second = alone.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, 1);
        if (c.lobbyLook == 2)
            EXPECT_EQ(seen.cards, second.cards);
        else
            EXPECT_EQ(FaceUpCards(bobby), std::vector<uint8_t>{});
        // Her leaving ends the game and the watch.
        alone.Send(Command("leave_table"));
        EXPECT_EQ(bobby.Json("join_table", 1)["idx"].asInt(), -1);
        EXPECT_EQ(bobby.Json("join_table", 1)["lookuid"].asUInt(), 0u);
    }
}

TEST(ServerSeats, AGuestsLookOnChoiceHoldsForItsSessionAsAnAccountsDoes)
{
    // Turns short enough for the server to play both guests' hands.
    CRunningServer server(SeatServerOptions(30));
    CSeatPlayer guest, other, watcher;
    for (CSeatPlayer* player : {&guest, &other, &watcher})
        player->LogIn(server.LobbyPort());
    guest.Sit(0, 1);
    other.Sit(0, 3);
    ASSERT_TRUE(guest.Json("join_table").isObject());
    ASSERT_TRUE(other.Json("join_table").isObject());

    // Refused when asked; then watched with the table only, then with her
    // cards from the next hand on; then refused while watched, which ends
    // the watch. The other guest at her table chooses otherwise each time:
    // each guest's choice is its own.
    const int64_t lookOns[] = {LOOK_ON_REFUSED, LOOK_ON_TABLE, LOOK_ON_CARDS, LOOK_ON_REFUSED};
    bool watching = false;
    int hand = 0, refusals = 0;
    for (int64_t lookOn : lookOns) {
        SCOPED_TRACE(hand + refusals);
        guest.SetLookOn(static_cast<int>(lookOn), LOOK_ON_TABLE);
        other.SetLookOn(static_cast<int>((lookOn + 1) % 3), LOOK_ON_TABLE);
        if (!watching)
            watcher.Look(guest.m_Uid);
        if (lookOn == LOOK_ON_REFUSED) {
            const std::string text = watcher.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX, refusals++).text;
            EXPECT_NE(text.find("禁止旁观"), std::string::npos) << text;
            const int joins = watcher.CountJson("join_table");
            EXPECT_EQ(joins, watching ? 2 : 0);
            if (watching) {
                EXPECT_EQ(watcher.Json("join_table", joins - 1)["idx"].asInt(), -1);
            }
            watching = false;
            continue;
        }
        if (!watching) {
            EXPECT_EQ(watcher.Json("join_table")["lookuid"].asUInt(), guest.m_Uid);
        }
        watching = true;
        const CardMark saw = MarkCards(watcher);
        guest.Ready();
        other.Ready();
        const auto dealt = guest.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, hand);
        ASSERT_TRUE(guest.WaitForPackage(qnp::PID_GAME_KAVREL_RESULT, hand + 1));
        ASSERT_TRUE(PumpUntil([&] { return watcher.Plays().size() == guest.Plays().size(); }));
        const auto seen = watcher.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, saw.deals);
        if (lookOn == LOOK_ON_CARDS) {
            EXPECT_EQ(seen.cards, dealt.cards);
        } else {
            EXPECT_EQ(FaceUpCards(watcher, saw), std::vector<uint8_t>{});
        }
        ++hand;
    }
    // Kept for her session only: nothing of a guest reaches the store.
    CPlayerValues stored;
    std::string error;
    ASSERT_TRUE(stored.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    EXPECT_EQ(stored.Alts(guest.m_Uid).lobbyLook, LOOK_ON_CARDS);
}
