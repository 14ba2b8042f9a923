#!/usr/bin/env bash
# Builds everything with clang's AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (the programs the tests start, the card-hint library, the
# asset generator and the fuzz programs included; no benchmarks) and runs the
# whole unit and integration suite there. Any memory error, leak or undefined
# behaviour fails the run. The build and its options: scripts/sanitize-build.sh.
# Extra arguments go to ctest (for example -R util_ to run a part).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitize-build.sh

sanitize_build
ctest --test-dir "$sanitize_build_dir" --output-on-failure --parallel "$sanitize_jobs" "$@"
