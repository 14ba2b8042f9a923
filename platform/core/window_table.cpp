/*
 * Keeps the process-wide map from handle numbers to window procedures under one mutex; a handle is
 * its counter value cast to a pointer, so handle and key are the same integer.
 */
#include "platform/core/window_table.h"

namespace {

uintptr_t HandleNumber(HWND window)
{
    return reinterpret_cast<uintptr_t>(window);
}

} // namespace

CWindowTable& CWindowTable::Instance()
{
    // A function-local static, built once on first use.
    static CWindowTable table;
    return table;
}

HWND CWindowTable::Add(WindowProcedure procedure)
{
    std::lock_guard lock(m_Mutex);
    // Counting starts at 1, so no handle is null.
    const uintptr_t number = m_NextHandle++;
    m_Windows.emplace(number, CEntry{std::make_shared<const WindowProcedure>(std::move(procedure))});
    return reinterpret_cast<HWND>(number);
}

bool CWindowTable::Contains(HWND window) const
{
    std::lock_guard lock(m_Mutex);
    return m_Windows.count(HandleNumber(window)) != 0;
}

std::shared_ptr<const WindowProcedure> CWindowTable::Find(HWND window) const
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Windows.find(HandleNumber(window));
    if (found == m_Windows.end())
        return nullptr;
    return found->second.m_Procedure;
}

bool CWindowTable::BeginDestroy(HWND window)
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Windows.find(HandleNumber(window));
    // A second DestroyWindow on the same handle, including one made from inside its WM_DESTROY
    // handler, gets false here.
    if (found == m_Windows.end() || found->second.m_Destroying)
        return false;
    found->second.m_Destroying = true;
    return true;
}

void CWindowTable::Remove(HWND window)
{
    std::lock_guard lock(m_Mutex);
    m_Windows.erase(HandleNumber(window));
}
