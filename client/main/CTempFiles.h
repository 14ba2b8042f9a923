#pragma once
// CTempFiles: the files the client writes for one run only (pages pushed or
// asked for, the user details page), deleted when the main window closes.
//
// A run that ends without its close (killed, crashed) leaves them behind,
// and a page pushed again under the same fixed name would then find a file
// it may not replace. So the main window keeps a list of them on disk: one
// file per run, "<pid>.list" in a folder of its own under the data folder,
// locked (flock) for as long as the run lives (made as "<pid>.list-new",
// locked, then renamed, so it never stands there unlocked), one line per
// write:
//
//   <device> <inode> <size> <mtime seconds> <mtime nanoseconds> <path, UTF-8>
//
// At its start the main window clears what earlier runs left: a list whose
// lock can be taken belongs to a run that is over (a running copy, such as
// a replay window, holds its own). A path listed there is deleted only when
// its last line still describes it (a regular file, same device, inode, size
// and modification time: the file that run wrote, not one made since under
// the same name), and only when it is a page file (.htm/.html); then the
// list goes. A "<pid>.list-new" that a run left when it ended between making
// and renaming its list (always empty) goes too, once that process is gone.
// Nothing else in any folder is touched.
//
// Without a list (tests, a data folder that cannot be written) the set
// works in memory only. The lowercase members read like the set they
// replace. UI thread only.

#include <cstddef>
#include <set>
#include <string>

class CTempFiles {
public:
    CTempFiles() = default;
    ~CTempFiles();
    CTempFiles(const CTempFiles&) = delete;
    CTempFiles& operator=(const CTempFiles&) = delete;

    // Deletes what runs that ended without their close left in folder, then
    // starts this run's list there. False when the list cannot be kept.
    bool KeepListIn(const std::wstring& folder);
    // Deletes every file of the set and the run's list (the orderly close).
    void DeleteAll();

    // Adds path (written or about to be) and notes it in the list; call
    // again after each write, so the list describes the file as it is now.
    void insert(const std::wstring& path);
    size_t count(const std::wstring& path) const { return m_Paths.count(path); }
    bool empty() const { return m_Paths.empty(); }
    size_t size() const { return m_Paths.size(); }
    std::set<std::wstring>::const_iterator begin() const { return m_Paths.begin(); }
    std::set<std::wstring>::const_iterator end() const { return m_Paths.end(); }
    bool operator==(const std::set<std::wstring>& paths) const { return m_Paths == paths; }

private:
    void CloseList();

    std::set<std::wstring> m_Paths;
    std::string m_ListPath;
    int m_List = -1;  // the open, locked list; -1 none
};
