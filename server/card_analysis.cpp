/*
 * Answers the card-analysis request. RegisterCardAnalysis installs a JSON handler that picks an AI
 * level from the command. AnalysisText finds the table where the session is seated, asks its
 * running hand to propose a play for that seat, and turns the result into card text, "-" or "!".
 */
#include "server/card_analysis.h"

#include "qnp/json_helpers.h"
#include "rules/card_text.h"
#include "server/message_router.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"
#include "server/table_hand.h"

namespace {

// The level used when "ai" is missing, not an integer, or outside 1 to 100.
constexpr int BEST_LEVEL = 5;

}  // namespace

std::string AnalysisText(ServerServices& services, CServerSession& session, int aiLevel)
{
    int seat = -1;
    // SeatedTable also reports the session's seat, which ProposePlay needs.
    CTableHall::Table* table = services.tables ? services.tables->SeatedTable(session.Id(), &seat) : nullptr;
    if (!table || !table->hand || !table->hand->Running())
        return "!";
    CardCode cards[kHandSlots] = {};
    // A negative count means the hand gave no proposal for this seat; zero means it proposes a
    // pass.
    const int count = table->hand->ProposePlay(seat, aiLevel, cards);
    if (count < 0)
        return "!";
    return count == 0 ? "-" : CardsToText(cards, count);
}

void RegisterCardAnalysis(CMessageRouter& router, ServerServices& services)
{
    router.OnJson("req_pai_analyse", [&services](CServerSession& session, const Json::Value& command) {
        const Json::Value& level = qnp::JsonMember(command, "ai");
        // For example, "ai":3 gives 3, while "ai":0, "ai":500 or "ai":"x" all give 5.
        const int aiLevel = qnp::JsonIsInteger(level) && level.asInt64() >= 1 && level.asInt64() <= 100
                                ? static_cast<int>(level.asInt64())
                                : BEST_LEVEL;
        Json::Value answer(Json::objectValue);
        answer["proto"] = "resp_pai_analyse";
        answer["data"] = AnalysisText(services, session, aiLevel);
        session.SendJson(qnp::WriteJson(answer));
    });
}
