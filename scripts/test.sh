#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once in the
# GCC build (build/), once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/, scripts/sanitize.sh), then a short
# libFuzzer pass over every fuzz target, which the sanitizer build holds too
# (scripts/fuzz-smoke.sh). Prints how long each phase took and on how many
# processors.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
# Runs one phase and records its wall time; a failing phase ends the run.
phase() {
  local name=$1 start=$SECONDS
  shift
  echo "test.sh: == $name"
  "$@"
  phases+=("$(printf '%-12s %4d s' "$name" $((SECONDS - start)))")
}
report() {
  echo "test.sh: phase times"
  for line in "${phases[@]}"; do echo "  $line"; done
  echo "  total        $(printf '%4d' "$SECONDS") s on $(nproc) processors"
}
trap report EXIT

phase packages bash scripts/install-deps.sh
phase build bash scripts/build.sh
phase tests env QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
phase sanitize bash scripts/sanitize.sh
phase fuzz bash scripts/fuzz-smoke.sh
