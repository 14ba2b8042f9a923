#!/usr/bin/env bash
# Builds every libFuzzer target under fuzz/ with clang and runs each one for a
# short, bounded time over a copy of its seed corpus, several targets at once.
# Exits non-zero when a target crashes, a sanitizer reports, or a target that
# was configured did not build; the failing input is kept in
# <build>/fuzz/artifacts/.
#
# All library folders are configured, so every fuzz target finds the libraries
# it needs; only the target fuzz_targets is built (the fuzz programs and the
# libraries they link), not the programs or tests.
#
#   FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   FUZZ_SECONDS    run time per target (default 20)
#   FUZZ_JOBS       parallel compile jobs, and targets run at once
#                   (default: all processors)
#   FUZZ_DIRS       library folders to configure (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}

if [ -n "${FUZZ_DIRS:-}" ]; then
  dirs_option=(-DTESSORAN_DIRS="$FUZZ_DIRS")
else
  # Drops a narrower list left in the cache, so the default (every folder) holds.
  dirs_option=(-UTESSORAN_DIRS)
fi

# The target records are written at configure time; drop those of targets
# that no longer exist.
rm -rf "$build_dir/fuzz/targets"
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTESSORAN_FUZZ=ON -DTESSORAN_TESTS=OFF -DTESSORAN_BENCH=OFF \
  "${dirs_option[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target fuzz_targets

shopt -s nullglob
records=("$build_dir"/fuzz/targets/*.corpus)
if [ ${#records[@]} -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets configured"
  exit 0
fi

artifacts="$build_dir/fuzz/artifacts"
mkdir -p "$artifacts"

# Runs one target and writes the fuzzer's exit status next to its log.
run_target() {
  local name=$1 binary=$2 seeds=$3 log=$4 work status=0
  work=$(mktemp -d)
  if [ -d "$seeds" ]; then cp -R "$seeds"/. "$work"/; fi
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$work" >"$log" 2>&1 || status=$?
  rm -rf "$work"
  echo "$status" >"$log.status"
}

names=()
status=0
for record in "${records[@]}"; do
  name=$(basename "$record" .corpus)
  binary="$build_dir/fuzz/bin/$name"
  if [ ! -x "$binary" ]; then
    echo "fuzz-smoke: $name was configured but not built"
    status=1
    continue
  fi
  # At most $jobs targets at once.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz-smoke: $name for ${seconds}s"
  rm -f "$build_dir/fuzz/$name.log.status"
  run_target "$name" "$binary" "$(cat "$record")" "$build_dir/fuzz/$name.log" &
  names+=("$name")
done
wait

for name in "${names[@]}"; do
  log="$build_dir/fuzz/$name.log"
  if [ "$(cat "$log.status" 2>/dev/null)" = 0 ]; then
    echo "fuzz-smoke: $name passed: $(grep -E '^stat::number_of_executed_units' "$log" || echo 'no stats')"
  else
    echo "fuzz-smoke: $name FAILED; log: $log"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
