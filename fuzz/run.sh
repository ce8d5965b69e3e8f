#!/usr/bin/env bash
# Builds the fuzz targets and runs each one for a bounded time, then fails
# if any of them found a crash, a sanitizer report, a hang, a failed
# property or an allocation past the limit.
#
#   bash fuzz/run.sh [SECONDS] [TARGET=SECONDS ...]
#
# SECONDS is each target's time (default 30); TARGET=SECONDS gives one
# target a time of its own, as CI does for the two that read whole files:
#
#   bash fuzz/run.sh 30 field_reader=60 rewrite=60
#
# New inputs are kept in build-fuzz/corpus/<target>, findings in
# build-fuzz/findings; the seeds in fuzz/corpus are only read.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
targets=(field_reader parse_number normalize_path rewrite)
default=30
declare -A seconds
for arg in "$@"; do
  if [[ $arg =~ ^[0-9]+$ ]]; then
    default=$arg
  elif [[ $arg =~ ^([a-z_]+)=([0-9]+)$ && " ${targets[*]} " == *" ${BASH_REMATCH[1]} "* ]]; then
    seconds[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  else
    echo "fuzz/run.sh: neither seconds nor TARGET=SECONDS for one of ${targets[*]}: $arg" >&2
    exit 2
  fi
done
for target in "${targets[@]}"; do : "${seconds[$target]:=$default}"; done

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh needs clang++ and libFuzzer (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

mkdir -p "$build/findings"
failed=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$work"
  # One input may take 10 s at most; no single allocation may pass 1 MB
  # (a field is at most 32,767 bytes, a channel buffer 512).
  if "$build/${target}_fuzz" "$work" "fuzz/corpus/$target" \
      -max_total_time="${seconds[$target]}" -timeout=10 -malloc_limit_mb=1 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING (see $log)"
    failed+=("$target")
    grep -E 'ERROR|property failed|unexpected run-time error|runtime error|Test unit written' "$log" | head -5 >&2 || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$target: ${seconds[$target]} s, ${runs:-?} runs, ${rate:-?} runs/s, $result"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
