// The client's per-user file loaders on arbitrary file contents. The first
// byte picks the file (0 the game-area list, 1 klp.dat, 2 kvdb.json; taken
// modulo 3), the rest is written to that file in a private temporary folder
// and loaded; every getter is then read. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/main/CGameArea.h"
#include "client/main/CKeyValueDB.h"
#include "client/main/CPasswordSeal.h"
#include "client/main/CSavePwd.h"
#include "util/textconv.h"

namespace {

std::string g_Folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_Folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    g_Folder = pattern;
    std::atexit(RemoveFolder);
    // A key, so sealed password fields are opened (and fail to open).
    CPasswordSeal(g_Folder + "/klp.key").Seal("x", "y");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    size_t length = size - 1;
    switch (data[0] % 3) {
    case 0: {
        std::string path = g_Folder + "/gameareas.json";
        WriteFile(path, body, length);
        CGameArea areas;
        areas.LoadFile(Utf8ToWide(path));
        for (int i = -1; i <= areas.GetCount(); ++i) {
            areas.GetCaption(i);
            areas.GetHost(i);
            areas.GetPort(i);
            areas.GetBgTextFontName(i);
            areas.GetBgTextFontColor(i);
        }
        areas.FindArea(areas.GetCaption(0));
        break;
    }
    case 1: {
        std::string path = g_Folder + "/klp.dat";
        WriteFile(path, body, length);
        CSavePwd accounts(path, g_Folder + "/klp.key");
        for (int i = 0; i < accounts.GetCount(); ++i) {
            std::wstring account = accounts.GetAccount(i);
            accounts.GetPassword(account);
            accounts.GetAreaName(account);
        }
        break;
    }
    default: {
        std::string path = g_Folder + "/kvdb.json";
        WriteFile(path, body, length);
        CKeyValueDB store;
        store.Open(Utf8ToWide(path));
        store.GetBool(CKeyValueDB::KEY_PLAY_SOUND, true);
        store.GetInt64("remind_btn_userset_7", 0);
        store.Clear();
        break;
    }
    }
    return 0;
}
