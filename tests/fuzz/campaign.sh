#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz preset and runs every target (or the ones named) for a while,
# a few at a time. Each target's corpus grows in build/fuzz/corpus/<target> from the seeds; inputs
# that crash or break a check land in build/fuzz/findings/<target>/, its log beside them.
#   bash tests/fuzz/campaign.sh [seconds per target] [targets at once] [target...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
seconds=${1:-300}
parallel=${2:-4}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(formation_json website_code toolkit_code exchange_text project_file archive_collection
           game_save window_action window_state library_request listing_scan)
fi

# clang and its libFuzzer runtime are needed here only, so the common package list leaves them out.
if ! command -v clang++ >/dev/null || ! clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a | grep -q /; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y clang libclang-rt-dev
  else
    echo "The fuzz preset needs clang and libFuzzer: apt-get install clang libclang-rt-dev" >&2
    exit 1
  fi
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

build=build/fuzz
run_one() {
  local name=$1
  local corpus=$build/corpus/$name findings=$build/findings/$name
  mkdir -p "$corpus" "$findings"
  touch "$findings/.started"
  local options=()
  case $name in
    website_code|toolkit_code|game_save) ;;
    *) options=(-dict=tests/fuzz/json.dict) ;;
  esac
  # The differential target goes on past its findings, to gather every kind of disagreement.
  if [ "$name" = listing_scan ]; then
    options+=(-fork=1 -ignore_crashes=1)
  fi
  local seeds=()
  for folder in "tests/fuzz/seeds/$name" "$build/tests/fuzz/seeds/$name"; do
    if [ -d "$folder" ]; then
      seeds+=("$folder")
    fi
  done
  # Qt keeps a few allocations until exit; leaks are not what these targets look for.
  ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/nuv_fuzz_$name" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${options[@]}" \
    "$corpus" "${seeds[@]}" >"$findings/log.txt" 2>&1 || true
  local found
  found=$(find "$findings" -type f ! -name log.txt ! -name .started -newer "$findings/.started" | wc -l)
  local runs
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+|^#[0-9]+' "$findings/log.txt" | grep -Eo '[0-9]+$' | tail -1)
  echo "$name: ${runs:-?} inputs, $found new finding(s)"
}

running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
