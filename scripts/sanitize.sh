#!/usr/bin/env bash
# Builds everything with clang's AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (the programs the tests start, the card-hint library and the
# asset generator included; no benchmarks) and runs the whole unit and
# integration suite there. Any memory error, leak or undefined behaviour fails
# the run.
#
#   SANITIZE_BUILD_DIR  build folder (default build-asan)
#   SANITIZE_JOBS       parallel compile jobs and tests (default: all processors)
#   SANITIZE_DIRS       library folders to build (default: all of them)
#   Extra arguments go to ctest (for example -R util_ to run a part).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${SANITIZE_BUILD_DIR:-build-asan}
jobs=${SANITIZE_JOBS:-$(nproc)}
if [ -n "${SANITIZE_DIRS:-}" ]; then
  dirs_option=(-DTESSORAN_DIRS="$SANITIZE_DIRS")
else
  # Drops a narrower list left in the cache, so the default (every folder) holds.
  dirs_option=(-UTESSORAN_DIRS)
fi

# The same options hold while building, since the build runs sanitized
# programs too (the asset generator, the test listing of each test program).
# Every report stops the program with a non-zero status and a stack; leaks are
# checked at exit, with only scripts/lsan.supp's entries let through.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export QT_QPA_PLATFORM=offscreen

cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTESSORAN_SANITIZE=ON -DTESSORAN_TESTS=ON -DTESSORAN_BENCH=OFF \
  "${dirs_option[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$jobs"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" "$@"
