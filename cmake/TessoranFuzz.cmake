# tessoran_add_fuzz_target(NAME name SOURCES ... LIBS ... CORPUS dir)
#
# The sources define LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize).
#
# With TESSORAN_FUZZ (clang; the root compiles everything with
# -fsanitize=fuzzer-no-link, and the sanitizer build adds AddressSanitizer and
# UndefinedBehaviorSanitizer) this builds the libFuzzer program
# <build>/fuzz/bin/<name>, linked with fuzz/ignore_frame_checksum.cpp, and
# records its seed corpus in <build>/fuzz/targets/<name>.corpus, which
# scripts/fuzz-smoke.sh reads. Every fuzz program is a dependency of the target
# fuzz_targets (made by fuzz/CMakeLists.txt). With TESSORAN_TESTS as well, the
# CTest test <name>_replay runs the program once over every seed.
#
# Otherwise, with TESSORAN_TESTS, the same sources are linked with a small
# main that feeds every file of the seed corpus to LLVMFuzzerTestOneInput once;
# the program runs as the CTest test <name>_replay with label unit.
include_guard(GLOBAL)

set(TESSORAN_FUZZ_REPLAY_MAIN ${PROJECT_BINARY_DIR}/fuzz/tessoran_fuzz_replay_main.cpp)
file(CONFIGURE OUTPUT ${TESSORAN_FUZZ_REPLAY_MAIN} @ONLY CONTENT [=[
// Replays a seed corpus through a fuzz target without libFuzzer: every regular
// file under each argument (a file or a folder) is fed once, in name order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(root)) {
            inputs.push_back(root);
        } else {
            std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
]=])

function(tessoran_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "tessoran_add_fuzz_target needs NAME, SOURCES and CORPUS")
  endif()
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

  set(timeout 120)
  if(TESSORAN_SANITIZE)
    math(EXPR timeout "${timeout} * ${TESSORAN_SANITIZE_TIMEOUT_FACTOR}")
  endif()

  if(TESSORAN_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ignore_frame_checksum.cpp)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    # libFuzzer puts the C++ library ahead of a shared sanitizer runtime,
    # which must come first: the fuzz programs take the static runtime.
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer -static-libsan)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz/bin)
    file(WRITE ${PROJECT_BINARY_DIR}/fuzz/targets/${F_NAME}.corpus "${corpus}\n")
    add_dependencies(fuzz_targets ${F_NAME})
    if(TESSORAN_TESTS)
      # -runs=0: every seed is run once, then the program ends.
      add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} -runs=0 ${corpus})
      set_tests_properties(${F_NAME}_replay PROPERTIES LABELS unit TIMEOUT ${timeout})
    endif()
  elseif(TESSORAN_TESTS)
    set(replay ${F_NAME}_replay)
    add_executable(${replay} ${F_SOURCES} ${TESSORAN_FUZZ_REPLAY_MAIN})
    target_link_libraries(${replay} PRIVATE ${F_LIBS})
    set_target_properties(${replay} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
    add_test(NAME ${replay} COMMAND ${replay} ${corpus})
    set_tests_properties(${replay} PROPERTIES LABELS unit TIMEOUT ${timeout})
  endif()
endfunction()
