#pragma once
// IProgramLauncher: the one way the client starts another program (the
// verified setup program, a second copy of itself on a saved game): by path
// with an argument list, detached, never through a shell string. The program
// implements it on CProgramProcess; the tests record the calls.
//
// UI thread only.

#include <string>
#include <vector>

class IProgramLauncher {
public:
    virtual ~IProgramLauncher() = default;
    // False when the program could not be started (then nothing runs).
    virtual bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) = 0;

protected:
    IProgramLauncher() = default;
    IProgramLauncher(const IProgramLauncher&) = default;
    IProgramLauncher& operator=(const IProgramLauncher&) = default;
};
