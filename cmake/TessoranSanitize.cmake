# TESSORAN_SANITIZE: the whole build (libraries, programs, the card-hint
# library, tests) with AddressSanitizer and UndefinedBehaviorSanitizer, built
# with clang into a build folder of its own (scripts/sanitize.sh). Any
# undefined behaviour stops the program, as a memory error does.
#
# The sanitizer runtime is the shared one (-shared-libasan): the card-hint
# library is linked with --no-undefined, which only holds when the shared
# library itself names the runtime that defines the sanitizer entries, and the
# program that dlopens it must use that same runtime. Programs find the
# runtime through their run path.
include_guard(GLOBAL)

# Test time limits are multiplied by this in a sanitizer build
# (cmake/TessoranTest.cmake, cmake/TessoranFuzz.cmake).
set(TESSORAN_SANITIZE_TIMEOUT_FACTOR 3)

if(NOT TESSORAN_SANITIZE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TESSORAN_SANITIZE needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
endif()

# -O1 as the sanitizers' own documentation advises: most of -O2's speed under
# AddressSanitizer for less compile time, with exact stack traces.
set(tessoran_sanitize_flags
  -O1
  -fsanitize=address,undefined
  -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
add_compile_options(${tessoran_sanitize_flags})
add_link_options(-fsanitize=address,undefined -shared-libasan)

execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
  OUTPUT_VARIABLE tessoran_asan_runtime
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${tessoran_asan_runtime}")
  message(FATAL_ERROR "no shared AddressSanitizer runtime next to ${CMAKE_CXX_COMPILER}")
endif()
get_filename_component(tessoran_asan_runtime_dir ${tessoran_asan_runtime} DIRECTORY)
add_link_options(-Wl,-rpath,${tessoran_asan_runtime_dir})
