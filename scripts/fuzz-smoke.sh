#!/usr/bin/env bash
# Runs every libFuzzer target under fuzz/ for a short, bounded time over a
# copy of its seed corpus, several targets at once. The targets come out of
# the sanitizer build (scripts/sanitize-build.sh, build-asan/), which is
# configured and brought up to date for the target fuzz_targets first.
# Exits non-zero when a target crashes, a sanitizer reports, or a target that
# was configured did not build; the failing input is kept in
# <build>/fuzz/artifacts/.
#
#   FUZZ_SECONDS    run time per target (default 20)
#   FUZZ_JOBS       targets run at once (default: all processors)
#   and the sanitizer build's own settings (SANITIZE_BUILD_DIR, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitize-build.sh

build_dir=$sanitize_build_dir
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
sanitize_build fuzz_targets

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
    echo "fuzz-smoke: $name passed: $(grep -aE '^stat::number_of_executed_units' "$log" || echo 'no stats')"
  else
    echo "fuzz-smoke: $name FAILED; log: $log"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
