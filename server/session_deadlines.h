#pragma once
// CSessionDeadlines: when each session is next to be looked at by the
// server's sweep, earliest first: a session not logged in at its login
// deadline (from the accept), a logged-in session at the end of the silence
// it is allowed (from its last package). The sweep takes only the deadlines
// that have passed, so its work follows the sessions whose time has come,
// not the number of sessions open.
//
// A deadline says when to look, not what to do: the sweep judges the session
// as it is then (logged in meanwhile, or heard from since) and queues the
// next deadline of a session it keeps. So a package received never touches
// the queue; a talking session's deadline is moved on only when it comes.
//
// Sessions are named by id; one closed meanwhile is skipped when its
// deadline comes. Thread affinity: the event loop's.

#include <cstddef>
#include <cstdint>
#include <queue>
#include <vector>

class CSessionDeadlines {
public:
    enum class Kind : uint8_t {
        Login,    // to be logged in by then
        Silence,  // logged in: to have been heard from since dueMs minus the idle time-out
    };
    struct Deadline {
        int64_t dueMs = 0;
        uint64_t sessionId = 0;
        Kind kind = Kind::Login;
    };

    void Add(uint64_t sessionId, Kind kind, int64_t dueMs);
    // Removes the deadlines that have passed at nowMs (dueMs < nowMs) and
    // returns them, earliest first.
    std::vector<Deadline> TakePassed(int64_t nowMs);
    size_t Count() const { return m_Queue.size(); }

private:
    struct Later {
        bool operator()(const Deadline& a, const Deadline& b) const { return a.dueMs > b.dueMs; }
    };
    std::priority_queue<Deadline, std::vector<Deadline>, Later> m_Queue;
};
