#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, starting
# from its seed corpus (fuzz/corpus/NAME, made by the target's seed program
# when it has one). Fails on the first finding.
#   scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
seconds=$2
shopt -s nullglob
targets=()
for f in "$dir"/fuzz/*_fuzz; do
  [ -f "$f" ] && [ -x "$f" ] && targets+=("$f")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built"
  exit 0
fi
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  work="$dir/fuzz-work/$name"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/corpus/"
  [ -x "$dir/fuzz/${name}_seed" ] && "$dir/fuzz/${name}_seed" "$work/corpus"
  echo "-- $name"
  if ! ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1; then
    echo "FAILED: $name"; tail -n 60 "$work/log"; failed=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work/log" | head -n 2
  fi
done
exit $failed
