# Sourced by scripts/sanitize.sh and scripts/fuzz-smoke.sh: the one clang build
# with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage
# (build-asan/), holding the sanitized programs and tests and every fuzz
# target, and the sanitizer options its programs run with.
#
#   SANITIZE_BUILD_DIR  build folder (default build-asan)
#   SANITIZE_JOBS       parallel compile jobs and tests (default: all processors)
#   SANITIZE_DIRS       library folders to build (default: all of them)

sanitize_build_dir=${SANITIZE_BUILD_DIR:-build-asan}
sanitize_jobs=${SANITIZE_JOBS:-$(nproc)}

# The same options hold while building, since the build runs sanitized
# programs too (the asset generator, the test listing of each test program).
# Every report stops the program with a non-zero status and a stack; leaks are
# checked at exit, with only scripts/lsan.supp's entries let through.
#
# intercept_tls_get_addr=0: the runtime of LLVM 16 and older records every
# dynamic TLS block through its __tls_get_addr interceptor and, when a block
# happens to start at one offset in a page, takes the allocator header that
# an older glibc wrote there for its own and reads past the block. At exit the
# leak checker's tracer then dies with signal 11 ("LeakSanitizer has
# encountered a fatal error") after the program's tests all passed, at random,
# about one run in a dozen of the programs that start threads and load
# plug-ins. The option is the runtime's documented way round it. The
# sanitizer build's test sanitizer_leak_is_reported (tests/sanitizer/) runs
# a program that leaks while 256 threads hold dynamic TLS, under these
# options, and expects the report of just its two blocks: without the option
# the checker dies there every time, with it the leak is still reported.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export QT_QPA_PLATFORM=offscreen

# Configures the build; with arguments, builds those targets (all without).
sanitize_build() {
  local dirs_option
  if [ -n "${SANITIZE_DIRS:-}" ]; then
    dirs_option=(-DTESSORAN_DIRS="$SANITIZE_DIRS")
  else
    # Drops a narrower list left in the cache, so the default (every folder) holds.
    dirs_option=(-UTESSORAN_DIRS)
  fi
  # The target records are written at configure time; drop those of targets
  # that no longer exist.
  rm -rf "$sanitize_build_dir/fuzz/targets"
  # Line tables only: enough for the sanitizers' stack traces.
  cmake -S . -B "$sanitize_build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSORAN_DEBUG_INFO=lines \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTESSORAN_SANITIZE=ON -DTESSORAN_FUZZ=ON -DTESSORAN_TESTS=ON -DTESSORAN_BENCH=OFF \
    "${dirs_option[@]}" >/dev/null
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$sanitize_build_dir" --parallel "$sanitize_jobs" "${targets[@]}"
}
