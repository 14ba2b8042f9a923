// Stands in for Ravinor in the login dialog's tests: started with Ravinor's
// arguments (host, port, caller window), it writes them one per line to the
// file named by TESSORAN_STAND_IN_ARGUMENTS, reports its start (code 11) to
// the caller window and then the account of TESSORAN_STAND_IN_ACCOUNT as a
// registration (code 1), or, without one, a close (code 0), over the same
// copy-data channel Ravinor uses.

#include "platform/core/copydata.h"
#include "util/textconv.h"

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (const char* file = std::getenv("TESSORAN_STAND_IN_ARGUMENTS")) {
        std::ofstream out(file, std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    if (argc < 4)
        return 0;
    const uint64_t window = std::strtoull(argv[3], nullptr, 10);
    if (window == 0)
        return 0;
    SendCopyData(window, COPYDATA_REG_STARTED, WideToUtf16Le(L"4242"));
    if (const char* account = std::getenv("TESSORAN_STAND_IN_ACCOUNT"))
        SendCopyData(window, COPYDATA_REG_DONE, WideToUtf16Le(Utf8ToWide(account)));
    else
        SendCopyData(window, COPYDATA_REG_NONE, std::string());
    return 0;
}
