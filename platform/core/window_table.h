#pragma once
// The live-handle table behind HWND: every window handle the process has
// created and not yet destroyed, with its procedure.
//
// A handle is a number from a counter that never goes back, so a handle that
// was destroyed can never name a newer window: whatever is still queued for
// it finds no entry and is dropped.
//
// Thread affinity: any thread may look handles up (PostMessage runs on the
// frame-pump thread); windows are created and destroyed on the UI thread.

#include "platform/core/win32.h"

#include <memory>
#include <mutex>
#include <unordered_map>

class CWindowTable {
public:
    static CWindowTable& Instance();

    HWND Add(WindowProcedure procedure);
    bool Contains(HWND window) const;
    // The procedure of a live window, shared so that it outlives a
    // DestroyWindow called from inside it; null when the handle is not live.
    std::shared_ptr<const WindowProcedure> Find(HWND window) const;
    // Marks a live window as being destroyed. False when the handle is not
    // live or is being destroyed already, so DestroyWindow runs once.
    bool BeginDestroy(HWND window);
    void Remove(HWND window);

private:
    struct CEntry {
        std::shared_ptr<const WindowProcedure> m_Procedure;
        bool m_Destroying = false;
    };

    mutable std::mutex m_Mutex;
    std::unordered_map<uintptr_t, CEntry> m_Windows;
    uintptr_t m_NextHandle = 1;
};
