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
#     the same bytes) and against the awk peer (bench/rewrite.awk in mawk:
#     the same rewrite by a general text tool), as the median of the rounds,
#     in MB/s and as ratios, with dd in 64 KiB blocks and dd writing 512-byte
#     blocks beside them;
#   - the peak resident memory for a 2 MB and a 200 MB drawing;
#   - the instructions per input byte that callgrind counts on a 20 MB
#     drawing (a figure the machine's noise does not move);
#   - the cost per pair of a batch of 10,000 small drawings, against a batch
#     of 1,000, in time and in peak memory, and against the floor of such a
#     batch (bench/pair_floor.cpp: open, read, write, close, nothing else);
#   - the same 10,000 pairs with the screen into a pipe beside a file, and
#     vexa's system calls for them with nothing else (bench/pair_calls.cpp),
#     a run of one pair against the floor's run of one pair, in many
#     interleaved runs (VEXA_BENCH_ONE_RUNS, default 200), started by the
#     shell and started straight (bench/spawn_timer.cpp);
#   - the cost per pair of the 10,000 pairs in a folder that also holds
#     20,000, 100,000 and 300,000 other files, against the empty folder;
#   - the direct form (vexa -s N -d DIR DRAWING...): its throughput on the
#     200 MB drawing against the batch form's, timed in the same rounds,
#     and its cost per drawing for 2,000 drawings of 2 KB against the batch
#     form's per pair, in interleaved rounds of their own.
# Each figure comes with the goal it is measured against.
#
# Settings from the environment: VEXA_BENCH_ROUNDS (odd, default 5),
# VEXA_BENCH_FOLDER (the scratch folder, default a new one in $TMPDIR, removed
# at the end), VEXA_BENCH_ANNOTATE=1 to list the functions callgrind counted,
# VEXA_BENCH_CROWDS (the counts of other files, default "20000 100000 300000"; ""
# leaves the crowded folders out), VEXA_BENCH_BUDGET (seconds after which a
# batch is timed in no further round, default 20: a batch in a crowded folder
# may take a minute a round). MB are 10^6 bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
program=$build/vexa
generator=$build/bench/vexa_dxf_generator
floor=$build/bench/vexa_pair_floor
spawn_timer=$build/bench/vexa_spawn_timer
peer=$here/rewrite.awk
rounds=${VEXA_BENCH_ROUNDS:-5}
crowds=${VEXA_BENCH_CROWDS-20000 100000 300000}
budget_us=$((${VEXA_BENCH_BUDGET:-20} * 1000000))
skip=4
for tool in "$program" "$generator" "$floor" "$spawn_timer"; do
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

# Writes a batch file in FOLDER for the pair IN OUT.
one_pair_batch() { printf '%s\r\n%s\r\n%s\r\n' "$skip" "$2" "$3" > "$1/jobs.txt"; }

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
# The direct form on the same drawing, to a new output as the batch's is.
direct_us=()
time_direct() {
  rm -f "$work/big/direct.dxf"
  local t0; t0=$(now_us)
  "$program" -q -s "$skip" -o "$work/big/direct.dxf" "$work/big/in.dxf"
  direct_us+=($(($(now_us) - t0)))
}
# The awk peer, where mawk is installed: its output must be vexa's, or it
# would be timed doing other work.
awk_us=()
have_mawk=0
command -v mawk > /dev/null && have_mawk=1
run_awk() { mawk -v skip="$skip" -f "$peer" "$work/big/in.dxf" > "$work/big/awk.dxf"; }
time_awk() {
  ((have_mawk)) || return 0
  rm -f "$work/big/awk.dxf"
  local t0; t0=$(now_us)
  run_awk
  awk_us+=($(($(now_us) - t0)))
  rm -f "$work/big/awk.dxf"
}
convert "$work/big"  # a first run to bring the program and the file into memory
time_direct
if ! cmp -s "$work/big/direct.dxf" "$work/big/out.dxf"; then
  echo "the direct form's output differs from the batch form's on $work/big/in.dxf" >&2
  exit 1
fi
direct_us=()
if ((have_mawk)); then
  run_awk
  if ! cmp -s "$work/big/awk.dxf" "$work/big/out.dxf"; then
    echo "the awk peer's output differs from vexa's on $work/big/in.dxf" >&2
    exit 1
  fi
fi
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then
    time_cat; time_vexa; time_direct; time_dd; time_awk
  else
    time_awk; time_dd; time_direct; time_vexa; time_cat
  fi
done
cat_median=$(median "${cat_us[@]}")
vexa_median=$(median "${vexa_us[@]}")
direct_median=$(median "${direct_us[@]}")
dd_median=$(median "${dd_us[@]}")
dd512_median=$(median "${dd512_us[@]}")
echo
echo "throughput on a $(megabytes "$big_bytes") MB drawing, median of $rounds interleaved rounds:"
echo "  cat    $(seconds "$cat_median") s  $(mb_per_s "$big_bytes" "$cat_median") MB/s"
echo "  vexa   $(seconds "$vexa_median") s  $(mb_per_s "$big_bytes" "$vexa_median") MB/s"
awk -v c="$cat_median" -v v="$vexa_median" \
  'BEGIN {printf "  vexa / cat throughput: %.2f (goal: at least 0.80)\n", c / v}'
echo "  vexa -s (the direct form) $(seconds "$direct_median") s  $(mb_per_s "$big_bytes" "$direct_median") MB/s"
awk -v b="$vexa_median" -v d="$direct_median" \
  'BEGIN {printf "  direct form / batch form throughput: %.2f (goal: about 1, at least 0.95)\n", b / d}'
echo "  for reference, dd bs=64K:           $(seconds "$dd_median") s  $(mb_per_s "$big_bytes" "$dd_median") MB/s"
echo "  and dd ibs=64K obs=512 (512-byte writes): $(seconds "$dd512_median") s  $(mb_per_s "$big_bytes" "$dd512_median") MB/s"
awk -v d="$dd512_median" -v v="$vexa_median" \
  'BEGIN {printf "  vexa / dd with 512-byte writes: %.2f\n", d / v}'
if ((have_mawk)); then
  awk_median=$(median "${awk_us[@]}")
  echo "  the awk peer (mawk -f bench/rewrite.awk): $(seconds "$awk_median") s  $(mb_per_s "$big_bytes" "$awk_median") MB/s"
  awk -v a="$awk_median" -v v="$vexa_median" \
    'BEGIN {printf "  vexa / awk peer speed: %.1f (goal: at least 40)\n", a / v}'
else
  echo "  the awk peer: mawk is not installed"
fi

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
    'BEGIN {printf "  per input byte: %.2f (goal: at most 3)\n", i / b}'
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
    printf '%s\r\n' "$skip"
    for ((i = 1; i <= count; i++)); do printf 'i%05d.dxf\r\no%05d.dxf\r\n' "$i" "$i"; done
  } > "$folder/jobs.txt"
}

# Times the batch of COUNT pairs in FOLDER in interleaved rounds of vexa and
# of the floor, the outputs new each round, and sets pairs_vexa_us,
# pairs_floor_us (the medians), pairs_rounds and pairs_kib (vexa's peak
# resident memory; /usr/bin/time costs it a millisecond a round). The rounds
# end early, after at least one, once the budget is spent. The two helpers
# below it see its locals.
time_pairs() {
  local folder=$1 count=$2 vexa=() floor_times=() start t0
  start=$(now_us)
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then time_vexa_pairs; time_floor_pairs; else time_floor_pairs; time_vexa_pairs; fi
    if (($(now_us) - start > budget_us)); then break; fi
  done
  pairs_vexa_us=$(median "${vexa[@]}")
  pairs_floor_us=$(median "${floor_times[@]}")
  pairs_rounds=${#vexa[@]}
  pairs_kib=$(tail -n 1 "$folder/rss.txt")
}
time_vexa_pairs() {
  find "$folder" -name 'o*.dxf' -delete
  t0=$(now_us)
  convert "$folder" /usr/bin/time -f %M -o "$folder/rss.txt"
  vexa+=($(($(now_us) - t0)))
}
time_floor_pairs() {
  find "$folder" -name 'o*.dxf' -delete
  t0=$(now_us)
  "$floor" "$folder" "$count"
  floor_times+=($(($(now_us) - t0)))
}

per_pair() { awk -v u="$1" -v n="$2" 'BEGIN {printf "%.1f", u / n}'; }

make_pairs "$work/pairs1000" 1000
make_pairs "$work/pairs10000" 10000
pair_bytes=$(stat -c %s "$work/pairs1000/i00001.dxf")
time_pairs "$work/pairs1000" 1000
us1000=$pairs_vexa_us floor1000=$pairs_floor_us kib1000=$pairs_kib
time_pairs "$work/pairs10000" 10000
us10000=$pairs_vexa_us floor10000=$pairs_floor_us kib10000=$pairs_kib rounds10000=$pairs_rounds
echo
echo "batches of small drawings ($pair_bytes bytes each, new output files), median of $rounds10000 interleaved rounds:"
echo "   1,000 pairs: $(seconds "$us1000") s, $(per_pair "$us1000" 1000) us per pair (the floor: $(per_pair "$floor1000" 1000) us)"
echo "  10,000 pairs: $(seconds "$us10000") s, $(per_pair "$us10000" 10000) us per pair (the floor: $(per_pair "$floor10000" 10000) us)"
awk -v a="$us1000" -v b="$us10000" \
  'BEGIN {printf "  time per pair, 10,000 against 1,000: %.2f (flat: about 1)\n", (b / 10000) / (a / 1000)}'
awk -v v="$us10000" -v f="$floor10000" \
  'BEGIN {printf "  vexa / the floor (open, read, write, close), 10,000 pairs: %.2f (goal: at most 1.25)\n", v / f}'
echo "  peak resident memory: $kib1000 KiB for 1,000 pairs, $kib10000 KiB for 10,000 pairs"

# The same 10,000 pairs with the screen into a pipe (| cat > /dev/null), in
# interleaved rounds with the file's and the floor's: a pipe's reader wakes
# for each write the program makes.
pipe_folder=$work/pairs10000
time_vexa_pipe() {
  find "$pipe_folder" -name 'o*.dxf' -delete
  local t0; t0=$(now_us)
  (cd "$pipe_folder" && printf 'jobs.txt\r' | "$program" | cat > /dev/null; exit "${PIPESTATUS[1]}") || {
    echo "the conversion in $pipe_folder failed with its screen to a pipe" >&2
    exit 1
  }
  pipe_us+=($(($(now_us) - t0)))
}
time_vexa_file() {
  find "$pipe_folder" -name 'o*.dxf' -delete
  local t0; t0=$(now_us)
  convert "$pipe_folder"
  file_us+=($(($(now_us) - t0)))
}
time_floor_10000() {
  find "$pipe_folder" -name 'o*.dxf' -delete
  local t0; t0=$(now_us)
  "$floor" "$pipe_folder" 10000
  floor_us+=($(($(now_us) - t0)))
}
# vexa's own system calls for each pair with nothing else (bench/pair_calls.cpp):
# the part of its cost that no work in user space takes away.
calls=$build/bench/vexa_pair_calls
time_calls_10000() {
  find "$pipe_folder" -name 'o*.dxf' -delete
  local t0; t0=$(now_us)
  "$calls" "$pipe_folder" 10000
  calls_us+=($(($(now_us) - t0)))
}
pipe_us=() file_us=() floor_us=() calls_us=()
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then time_vexa_file; time_vexa_pipe; time_floor_10000; time_calls_10000
  else time_calls_10000; time_floor_10000; time_vexa_pipe; time_vexa_file; fi
done
pipe_median=$(median "${pipe_us[@]}") file_median=$(median "${file_us[@]}") floor_median=$(median "${floor_us[@]}")
calls_median=$(median "${calls_us[@]}")
echo "  10,000 pairs, the screen to a file and to a pipe, median of $rounds interleaved rounds:"
echo "    to a file: $(per_pair "$file_median" 10000) us per pair, to a pipe: $(per_pair "$pipe_median" 10000) us per pair, the floor: $(per_pair "$floor_median" 10000) us"
awk -v f="$file_median" -v p="$pipe_median" -v fl="$floor_median" \
  'BEGIN {printf "    vexa / the floor: %.2f to a file, %.2f to a pipe (goal: at most 1.25 each)\n", f / fl, p / fl}'
awk -v c="$calls_median" -v fl="$floor_median" \
  'BEGIN {printf "    vexa'"'"'s system calls alone: %.1f us per pair, %.2f x the floor\n", c / 10000, c / fl}'

# A run of one pair against the floor of one pair (the same floor program,
# COUNT 1): the start and the end of the process are most of it. Many runs
# each, interleaved, medians: started by this shell, whose fork of itself
# costs either run some 0.8 ms and moves the longer one to another core
# more often, and started straight (bench/spawn_timer.cpp), which the goal
# is measured by.
one_runs=${VEXA_BENCH_ONE_RUNS:-200}
one_folder=$work/one_pair
mkdir -p "$one_folder"
cp "$work/pairs1000/i00001.dxf" "$one_folder/"
printf '%s\r\ni00001.dxf\r\no00001.dxf\r\n' "$skip" > "$one_folder/jobs.txt"
printf 'jobs.txt\r' > "$one_folder/typed.txt"
one_vexa=() one_floor=()
# Both run from the one-pair folder as the shell's own children, so that
# neither pays a subshell the other does not.
time_one_vexa() {
  rm -f o00001.dxf
  local t0; t0=$(now_us)
  "$program" < typed.txt > screen.txt
  one_vexa+=($(($(now_us) - t0)))
}
time_one_floor() {
  rm -f o00001.dxf
  local t0; t0=$(now_us)
  "$floor" . 1
  one_floor+=($(($(now_us) - t0)))
}
cd "$one_folder"
for ((r = 0; r < one_runs; r++)); do
  if ((r % 2 == 0)); then time_one_vexa; time_one_floor; else time_one_floor; time_one_vexa; fi
done
cd "$here"
if ! grep -q 'all done!' "$one_folder/screen.txt"; then
  echo "the one-pair conversion in $one_folder failed:" >&2
  cat "$one_folder/screen.txt" >&2
  exit 1
fi
one_vexa_median=$(median "${one_vexa[@]}") one_floor_median=$(median "${one_floor[@]}")
echo "  a run of one pair, median of $one_runs interleaved runs started by the shell: vexa $one_vexa_median us, the floor $one_floor_median us"
awk -v v="$one_vexa_median" -v f="$one_floor_median" \
  'BEGIN {printf "    vexa / the floor, one pair started by the shell: %.2f\n", v / f}'
read -r spawn_vexa spawn_floor < <(cd "$one_folder" && "$spawn_timer" "$one_runs" typed.txt screen.txt o00001.dxf \
  -- "$program" -- "$floor" . 1)
echo "  the same, started straight (posix_spawn): vexa $spawn_vexa us, the floor $spawn_floor us"
awk -v v="$spawn_vexa" -v f="$spawn_floor" \
  'BEGIN {printf "    vexa / the floor, one pair: %.2f (goal: at most 1.25)\n", v / f}'

# --- the direct form: many drawings ---------------------------------------------------------

# 2,000 drawings of 2 KB, converted by the batch form (one batch of 2,000
# pairs, new outputs) and by the direct form (one command line, into a new
# folder), in interleaved rounds; the outputs must be the same.
direct_folder=$work/direct2000
make_pairs "$direct_folder" 2000
time_batch_2000() {
  find "$direct_folder" -name 'o*.dxf' -delete
  local t0; t0=$(now_us)
  convert "$direct_folder"
  batch2000+=($(($(now_us) - t0)))
}
time_direct_2000() {
  rm -rf "$direct_folder/clean"
  local t0; t0=$(now_us)
  (cd "$direct_folder" && "$program" -q -s "$skip" -d clean i*.dxf)
  direct2000+=($(($(now_us) - t0)))
}
batch2000=() direct2000=()
time_batch_2000
time_direct_2000
for i in 00001 01000 02000; do
  if ! cmp -s "$direct_folder/o$i.dxf" "$direct_folder/clean/i$i.dxf"; then
    echo "the direct form's output differs from the batch form's on $direct_folder/i$i.dxf" >&2
    exit 1
  fi
done
batch2000=() direct2000=()
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then time_batch_2000; time_direct_2000; else time_direct_2000; time_batch_2000; fi
done
batch2000_median=$(median "${batch2000[@]}")
direct2000_median=$(median "${direct2000[@]}")
echo
echo "the direct form, 2,000 drawings of $pair_bytes bytes (new outputs), median of $rounds interleaved rounds:"
echo "  batch form:  $(seconds "$batch2000_median") s, $(per_pair "$batch2000_median" 2000) us per pair"
echo "  direct form: $(seconds "$direct2000_median") s, $(per_pair "$direct2000_median" 2000) us per drawing"
awk -v b="$batch2000_median" -v d="$direct2000_median" \
  'BEGIN {printf "  direct form per drawing / batch form per pair: %.2f (goal: at most 1.3)\n", d / b}'

# --- crowded folders ---------------------------------------------------------------------

# Adds empty files to FOLDER up to COUNT others (n000001.dxf ...), so that
# the folder's size is all that changes from one row to the next.
fill_folder() {
  local folder=$1 from=$2 count=$3
  if ((count > from)); then
    seq -f 'n%06.0f.dxf' $((from + 1)) "$count" | (cd "$folder" && xargs touch)
  fi
}

if [[ -n $crowds ]]; then
  echo
  echo "the 10,000 pairs in a folder with other files, median of up to $rounds interleaved rounds:"
  echo "  other files  vexa per pair  floor per pair  vexa / floor  against empty  peak KiB  rounds"
  row() {
    awk -v n="$1" -v v="$2" -v f="$3" -v base="$us10000" -v k="$4" -v r="$5" 'BEGIN {
      printf "  %11d  %10.1f us  %11.1f us  %12.2f  %13.2f  %8d  %6d\n", n, v / 1e4, f / 1e4, v / f, v / base, k, r}'
  }
  row 0 "$us10000" "$floor10000" "$kib10000" "$rounds10000"
  filled=0 worst=$us10000
  for crowd in $(printf '%s\n' $crowds | sort -n); do
    fill_folder "$work/pairs10000" "$filled" "$crowd"
    filled=$crowd
    time_pairs "$work/pairs10000" 10000
    row "$crowd" "$pairs_vexa_us" "$pairs_floor_us" "$pairs_kib" "$pairs_rounds"
    if ((pairs_vexa_us > worst)); then worst=$pairs_vexa_us; fi
  done
  awk -v w="$worst" -v base="$us10000" -v most="$filled" \
    'BEGIN {printf "  vexa per pair, the slowest against the empty folder (up to %d other files): %.2f (goal: at most 1.25)\n", most, w / base}'
fi
