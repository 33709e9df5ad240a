#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined sanitizers) and runs
# each for SECONDS (default 600), all at once. Seeds come from assets/ and fuzz/seeds;
# what a run learns stays in build/fuzz/corpus, what it finds in build/fuzz/found.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   Exits non-zero when a target finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_scene fuzz_prefab fuzz_build_list fuzz_material fuzz_animation fuzz_input)
scripts/build.sh fuzz "${targets[@]}" > build/fuzz.log 2>&1 || { cat build/fuzz.log; exit 1; }

out=build/fuzz
seeds_of() {
  case $1 in
    fuzz_scene) echo assets/Scenes/*.json ;;
    fuzz_prefab) find assets/Prefabs -name '*.json' ;;
    fuzz_build_list) echo assets/build.json ;;
    fuzz_material) echo assets/Materials/*.json ;;
    fuzz_animation) echo assets/Animations/*.json ;;
    fuzz_input) echo fuzz/seeds/input/* ;;
  esac
}
dict_of() { [ "$1" = fuzz_input ] && echo fuzz/input.dict || echo fuzz/json.dict; }

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/found/$t"
  # shellcheck disable=SC2046
  cp -n $(seeds_of "$t") "$out/corpus/$t/" 2>/dev/null || true
  # Leaks are checked too; a file that takes over 10 s or 2 GB is a fault.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$(dict_of "$t")" -artifact_prefix="$out/found/$t/" -print_final_stats=1 \
    "$out/corpus/$t" > "$out/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAULT; failed=1; fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$out/$t.log" | tail -1 || true)
  runs=$(grep -E 'stat::number_of_executed_units' "$out/$t.log" | awk '{print $2}' || true)
  echo "fuzz: $t: $status, ${runs:-?} runs; ${done_line:-$(tail -1 "$out/$t.log")}"
  if [ "$status" = FAULT ]; then grep -m1 -A30 -E 'ERROR: |runtime error|deadly signal|timeout' "$out/$t.log" || tail -30 "$out/$t.log"; fi
done
exit $failed
