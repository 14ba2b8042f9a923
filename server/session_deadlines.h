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
// A session not logged in that is being sent a file (the update port's
// downloads, which never log in) is not cut by its login deadline while the
// download goes on: at that deadline, and at each later one, it stays when
// its socket took bytes of a file within the last login time-out, and is
// looked at again a login time-out after the last such bytes. So a reader
// on a slow link gets its file whole however long it takes, and the bounds
// of the rest stay the login time-out: a peer that never asks for a file is
// closed at its login deadline, one that stops reading (or never reads) a
// login time-out after its socket last took a file's bytes (a sweep's
// interval later at most), and one whose download ended the same time
// after its end.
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
        Login,    // to be logged in by then, or to have taken a file's bytes since dueMs minus the login time-out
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
