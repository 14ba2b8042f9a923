// A card-hint library of the real one's file name for the table tests: its
// entry answers with the block the test set and counts its calls. The test
// reaches the two controls through the loaded library's handle.
#include <algorithm>
#include <cstdint>

namespace {

uint8_t g_Answer[256] = {};
int g_Calls = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) void _pco(uint8_t* out, const uint8_t*, const uint8_t*)
{
    ++g_Calls;
    std::copy(g_Answer, g_Answer + sizeof g_Answer, out);
}

extern "C" __attribute__((visibility("default"))) void standin_set_answer(const uint8_t* block)
{
    std::copy(block, block + 256, g_Answer);
    g_Calls = 0;
}

extern "C" __attribute__((visibility("default"))) int standin_calls()
{
    return g_Calls;
}
