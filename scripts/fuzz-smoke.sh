#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each one for a short,
# bounded time over a copy of its seed corpus. Exits non-zero when a target
# crashes or a sanitizer reports; the failing input is kept in
# <build>/fuzz/artifacts/.
#
#   FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   FUZZ_SECONDS    run time per target (default 20)
#   FUZZ_JOBS       parallel compile jobs (default: all processors)
#   FUZZ_DIRS       library folders to build (default "util;protocol")
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
dirs=${FUZZ_DIRS:-util;protocol}

cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTESSORAN_FUZZ=ON -DTESSORAN_TESTS=OFF -DTESSORAN_BENCH=OFF \
  -DTESSORAN_DIRS="$dirs" >/dev/null
cmake --build "$build_dir" --parallel "$jobs"

shopt -s nullglob
targets=("$build_dir"/fuzz/targets/*.corpus)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets built"
  exit 0
fi

artifacts="$build_dir/fuzz/artifacts"
mkdir -p "$artifacts"
status=0
for record in "${targets[@]}"; do
  name=$(basename "$record" .corpus)
  binary="$build_dir/fuzz/bin/$name"
  [ -x "$binary" ] || continue
  seeds=$(cat "$record")
  work=$(mktemp -d)
  if [ -d "$seeds" ]; then cp -R "$seeds"/. "$work"/; fi
  log="$build_dir/fuzz/$name.log"
  echo "fuzz-smoke: $name for ${seconds}s"
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$work" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|Done)' "$log" || true
  else
    echo "fuzz-smoke: $name FAILED; log: $log"
    tail -n 40 "$log"
    status=1
  fi
  rm -rf "$work"
done
exit $status
