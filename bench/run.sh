#!/usr/bin/env bash
# The benchmark: how fast and how small the built program converts.
#
#   bench/run.sh [BUILD_FOLDER]        (default: build)
#
# Needs a release build with the generator:
#   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVEXA_BENCH=ON && cmake --build build -j
#
# It prints, in one run:
#   - throughput on a 200 MB drawing, timed in interleaved rounds against
#     `cat input > output` on the same file (the floor: reading and writing
#     the same bytes), as the median of the rounds, in MB/s and as a ratio,
#     with dd in 64 KiB blocks and dd writing 512-byte blocks beside them;
#   - the peak resident memory for a 2 MB and a 200 MB drawing;
#   - the instructions per input byte that callgrind counts on a 20 MB
#     drawing (a figure the machine's noise does not move);
#   - the cost per pair of a batch of 10,000 small drawings, against a batch
#     of 1,000, in time and in peak memory.
#
# Settings from the environment: VEXA_BENCH_ROUNDS (odd, default 5),
# VEXA_BENCH_FOLDER (the scratch folder, default a new one in $TMPDIR, removed
# at the end), VEXA_BENCH_ANNOTATE=1 to list the functions callgrind counted.
# MB are 10^6 bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
program=$build/vexa
generator=$build/bench/vexa_dxf_generator
rounds=${VEXA_BENCH_ROUNDS:-5}
for tool in "$program" "$generator"; do
  if [[ ! -x $tool ]]; then
    echo "missing $tool: build first (cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVEXA_BENCH=ON && cmake --build build -j)" >&2
    exit 1
  fi
done

if [[ -n ${VEXA_BENCH_FOLDER:-} ]]; then
  work=$VEXA_BENCH_FOLDER
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/vexa-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# --- helpers ------------------------------------------------------------------

now_us() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Writes a batch file in FOLDER for the pair IN OUT (skip count 4).
one_pair_batch() { printf '4\r\n%s\r\n%s\r\n' "$2" "$3" > "$1/jobs.txt"; }

# Runs the program in FOLDER on its jobs.txt, the screen into FOLDER/screen.txt;
# any further arguments go in front of the program (a measuring tool).
convert() {
  local folder=$1
  shift
  (cd "$folder" && printf 'jobs.txt\r' | "$@" "$program" > screen.txt)
  if ! grep -q 'all done!' "$folder/screen.txt"; then
    echo "the conversion in $folder failed:" >&2
    cat "$folder/screen.txt" >&2
    exit 1
  fi
}

# Peak resident memory of one conversion in FOLDER, in KiB.
peak_kib() {
  convert "$1" /usr/bin/time -f %M -o "$1/rss.txt"
  tail -n 1 "$1/rss.txt"
}

megabytes() { awk -v b="$1" 'BEGIN {printf "%.0f", b / 1e6}'; }
mb_per_s() { awk -v b="$1" -v us="$2" 'BEGIN {printf "%.1f", b / us}'; }
seconds() { awk -v us="$1" 'BEGIN {printf "%.3f", us / 1e6}'; }

# --- inputs ---------------------------------------------------------------------

echo "scratch folder: $work"
mkdir -p "$work/big" "$work/mid" "$work/small"
"$generator" 200000000 "$work/big/in.dxf"
"$generator" 20000000 "$work/mid/in.dxf"
"$generator" 2000000 "$work/small/in.dxf"
for f in big mid small; do one_pair_batch "$work/$f" in.dxf out.dxf; done
big_bytes=$(stat -c %s "$work/big/in.dxf")
mid_bytes=$(stat -c %s "$work/mid/in.dxf")
small_bytes=$(stat -c %s "$work/small/in.dxf")

# --- throughput -------------------------------------------------------------------

cat_us=()
dd_us=()
dd512_us=()
vexa_us=()
time_cat() {
  rm -f "$work/big/cat.dxf"
  local t0; t0=$(now_us)
  cat "$work/big/in.dxf" > "$work/big/cat.dxf"
  cat_us+=($(($(now_us) - t0)))
}
# For reference: copies through user space that read 64 KiB blocks (cat may
# copy inside the kernel with copy_file_range), one writing 64 KiB blocks,
# one writing the 512-byte blocks in which the program hands a file its
# output: the floor of any program that writes so.
time_dd() {
  local t0
  rm -f "$work/big/dd.dxf"
  t0=$(now_us)
  dd if="$work/big/in.dxf" of="$work/big/dd.dxf" bs=64K status=none
  dd_us+=($(($(now_us) - t0)))
  rm -f "$work/big/dd.dxf"
  t0=$(now_us)
  dd if="$work/big/in.dxf" of="$work/big/dd.dxf" ibs=64K obs=512 status=none
  dd512_us+=($(($(now_us) - t0)))
  rm -f "$work/big/dd.dxf"
}
time_vexa() {
  rm -f "$work/big/out.dxf"
  local t0; t0=$(now_us)
  convert "$work/big"
  vexa_us+=($(($(now_us) - t0)))
}
convert "$work/big"  # a first run to bring the program and the file into memory
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then time_cat; time_vexa; time_dd; else time_dd; time_vexa; time_cat; fi
done
cat_median=$(median "${cat_us[@]}")
vexa_median=$(median "${vexa_us[@]}")
dd_median=$(median "${dd_us[@]}")
dd512_median=$(median "${dd512_us[@]}")
echo
echo "throughput on a $(megabytes "$big_bytes") MB drawing, median of $rounds interleaved rounds:"
echo "  cat    $(seconds "$cat_median") s  $(mb_per_s "$big_bytes" "$cat_median") MB/s"
echo "  vexa   $(seconds "$vexa_median") s  $(mb_per_s "$big_bytes" "$vexa_median") MB/s"
awk -v c="$cat_median" -v v="$vexa_median" \
  'BEGIN {printf "  vexa / cat throughput: %.2f (goal: at least 0.50)\n", c / v}'
echo "  for reference, dd bs=64K:           $(seconds "$dd_median") s  $(mb_per_s "$big_bytes" "$dd_median") MB/s"
echo "  and dd ibs=64K obs=512 (512-byte writes): $(seconds "$dd512_median") s  $(mb_per_s "$big_bytes" "$dd512_median") MB/s"
awk -v d="$dd512_median" -v v="$vexa_median" \
  'BEGIN {printf "  vexa / dd with 512-byte writes: %.2f\n", d / v}'

# --- memory ----------------------------------------------------------------------

small_kib=$(peak_kib "$work/small")
big_kib=$(peak_kib "$work/big")
echo
echo "peak resident memory (goal: under 8 MiB, within 1 MiB of each other):"
echo "  $(megabytes "$small_bytes") MB drawing:   $small_kib KiB"
echo "  $(megabytes "$big_bytes") MB drawing: $big_kib KiB"
echo "  difference: $((big_kib - small_kib)) KiB"

# --- instructions --------------------------------------------------------------------

if command -v valgrind > /dev/null; then
  rm -f "$work/mid/out.dxf"
  convert "$work/mid" valgrind --tool=callgrind --callgrind-out-file="$work/mid/callgrind.out" --log-file="$work/mid/valgrind.log"
  instructions=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/mid/callgrind.out")
  echo
  echo "instructions on a $(megabytes "$mid_bytes") MB drawing (callgrind): $instructions"
  awk -v i="$instructions" -v b="$mid_bytes" \
    'BEGIN {printf "  per input byte: %.2f (goal: at most 12)\n", i / b}'
  if [[ ${VEXA_BENCH_ANNOTATE:-0} == 1 ]] && command -v callgrind_annotate > /dev/null; then
    callgrind_annotate "$work/mid/callgrind.out" 2> /dev/null |
      awk '/file:function/ {listed = 1; next} listed && NF && !/^-/ {print "    " $0; if (++n == 15) exit}' || true
  fi
else
  echo
  echo "instructions per input byte: valgrind is not installed"
fi

# --- many pairs ------------------------------------------------------------------------

# A batch of COUNT pairs in FOLDER: inputs i00001.dxf ..., new outputs o00001.dxf ...
make_pairs() {
  local folder=$1 count=$2
  mkdir -p "$folder"
  "$generator" 2K "$folder" "$count"
  {
    printf '4\r\n'
    for ((i = 1; i <= count; i++)); do printf 'i%05d.dxf\r\no%05d.dxf\r\n' "$i" "$i"; done
  } > "$folder/jobs.txt"
}

# Median time of converting the whole batch in FOLDER, outputs new each round.
time_pairs() {
  local folder=$1 times=()
  for ((r = 0; r < rounds; r++)); do
    find "$folder" -name 'o*.dxf' -delete
    local t0; t0=$(now_us)
    convert "$folder"
    times+=($(($(now_us) - t0)))
  done
  median "${times[@]}"
}

make_pairs "$work/pairs1000" 1000
make_pairs "$work/pairs10000" 10000
pair_bytes=$(stat -c %s "$work/pairs1000/i00001.dxf")
us1000=$(time_pairs "$work/pairs1000")
us10000=$(time_pairs "$work/pairs10000")
find "$work/pairs1000" -name 'o*.dxf' -delete
kib1000=$(peak_kib "$work/pairs1000")
find "$work/pairs10000" -name 'o*.dxf' -delete
kib10000=$(peak_kib "$work/pairs10000")
echo
echo "batches of small drawings ($pair_bytes bytes each, new output files), median of $rounds rounds:"
awk -v u="$us1000" 'BEGIN {printf "   1,000 pairs: %.3f s, %.1f us per pair\n", u / 1e6, u / 1000}'
awk -v u="$us10000" 'BEGIN {printf "  10,000 pairs: %.3f s, %.1f us per pair\n", u / 1e6, u / 10000}'
awk -v a="$us1000" -v b="$us10000" \
  'BEGIN {printf "  time per pair, 10,000 against 1,000: %.2f (flat: about 1)\n", (b / 10000) / (a / 1000)}'
echo "  peak resident memory: $kib1000 KiB for 1,000 pairs, $kib10000 KiB for 10,000 pairs"
