/*
 * Rebuilds a client's lobby list from the packages it receives. Apply decodes each package by its
 * id, edits order and counts the replacements, arrivals and departures. Handler wraps Apply so
 * that a peer's reader can feed it, and Sorted returns a sorted copy for checks that ignore order.
 */
#include "told_list.h"

#include <algorithm>
#include <memory>

#include "qnp/messages_lobby.h"

void ToldList::Apply(uint16_t id, qnp::bistream& body)
{
    if (id == qnp::PID_GAME_USERONLINE) {
        auto online = std::make_unique<qnp::CGameUserOnline>();
        online->read(body);
        if (online->option & qnp::CGameUserOnline::OPTION_REPLACE) {
            order.clear();
            ++replacements;
        }
        order.insert(order.end(), online->uids.begin(), online->uids.begin() + online->count);
    } else if (id == qnp::PID_GAME_USERENTER || id == qnp::PID_GAME_USERLEAVE) {
        qnp::CGameUserEnter told;  // a departure has the same form
        told.read(body);
        // Erasing first keeps each uid once, so a repeated arrival only moves the uid to the end,
        // and a departure of an unlisted uid changes nothing but the count.
        std::erase(order, told.uid);
        if (id == qnp::PID_GAME_USERENTER) {
            order.push_back(told.uid);
            ++arrivals;
        } else {
            ++departures;
        }
    }
}

std::function<void(uint16_t id, qnp::bistream& body)> ToldList::Handler()
{
    return [this](uint16_t id, qnp::bistream& body) { Apply(id, body); };
}

std::vector<uint32_t> ToldList::Sorted() const
{
    std::vector<uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
