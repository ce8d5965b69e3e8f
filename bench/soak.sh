#!/usr/bin/env bash
# Soak run of the built program, too long for the default tests:
#   1. a batch of 70,000 pairs, past what 16-bit counters hold: the summary
#      shows the true counts, every output is right, and the memory used is
#      the same as for 1,000 pairs;
#   2. an input DXF of just over 2 GiB: converted in full, byte-exact, in
#      flat memory;
#   3. fields of exactly 32,767 bytes (taken) and 32,768 bytes (refused with
#      "Illegal function call").
# Prints the figures; fails at the first thing that is wrong.
#
#   bash bench/soak.sh            # all three; needs about 4 GB of free disk
#   bash bench/soak.sh 2 3        # only those
#   VEXA_PROGRAM=path/to/vexa bash bench/soak.sh
set -euo pipefail
cd "$(dirname "$0")/.."

program=${VEXA_PROGRAM:-$PWD/build/vexa}
if [ ! -x "$program" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target vexa >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vexa-soak-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the program in folder $1 with jobs.txt typed at its question. Sets
# status, seconds and rss_kb (the peak resident memory, when GNU time is
# there to tell it); the screen goes to $1/screen.txt.
run_in() {
  local dir=$1
  status=0
  if [ -x /usr/bin/time ]; then
    (cd "$dir" && printf 'jobs.txt\r' | /usr/bin/time -f '%e %M' -o time.txt "$program" >screen.txt) || status=$?
    read -r seconds rss_kb <"$dir/time.txt"
  else
    local start=$SECONDS
    (cd "$dir" && printf 'jobs.txt\r' | "$program" >screen.txt) || status=$?
    seconds=$((SECONDS - start))
    rss_kb="?"
  fi
}

crlf() { printf '%s\r\n' "$@"; }

# --- 1. many pairs -------------------------------------------------------

# One entity section with two LINE headers: 2 polygons per pair.
small_dxf() {
  crlf 0 SECTION 2 ENTITIES
  crlf 0 LINE 8 WALL 10 0.0 20 0.0 11 1.0 21 1.0
  crlf 0 LINE 8 WALL 10 1.0 20 1.0 11 2.0 21 0.0
  crlf 0 ENDSEC 0 EOF
}

small_expected() {
  crlf 0 SECTION 2 ENTITIES 0
  crlf 3DFACE 10 0.0 20 0.0 11 1.0 21 1.0
  crlf 0 3DFACE 10 1.0 20 1.0 11 2.0 21 0.0
  crlf 0 3DFACE
  for _ in $(seq 25); do printf ' 0 \r\n'; done
  crlf ENDSEC 0 EOF
}

many_pairs() {
  local pairs=$1
  local dir=$work/pairs-$pairs
  mkdir -p "$dir"
  small_dxf >"$dir/a.dxf"
  { crlf 4; seq "$pairs" | awk '{ printf "a.dxf\r\nO%d.DXF\r\n", $1 }'; } >"$dir/jobs.txt"
  local before
  before=$(sha256sum <"$dir/a.dxf")
  run_in "$dir"
  [ "$status" -eq 0 ] || fail "$pairs pairs: exit code $status"
  [ "$(sha256sum <"$dir/a.dxf")" = "$before" ] || fail "$pairs pairs: the input changed"
  local converted
  converted=$(grep -c '^converted a\.dxf to O[0-9]*\.DXF\.\.\.  2  polygons found\.' "$dir/screen.txt" || true)
  [ "$converted" -eq "$pairs" ] || fail "$pairs pairs: $converted report lines"
  grep -q "^ $pairs  objects converted, with  $((2 * pairs))  polygons total\." "$dir/screen.txt" ||
    fail "$pairs pairs: summary is $(tail -n 3 "$dir/screen.txt" | head -n 1)"
  grep -q '^average of  2 polygons per object' "$dir/screen.txt" || fail "$pairs pairs: average"
  local expected outputs distinct
  expected=$(small_expected | sha256sum | cut -d' ' -f1)
  outputs=$(find "$dir" -name 'O*.DXF' | wc -l)
  [ "$outputs" -eq "$pairs" ] || fail "$pairs pairs: $outputs output files"
  distinct=$(find "$dir" -name 'O*.DXF' -exec sha256sum {} + | cut -d' ' -f1 | sort -u)
  [ "$distinct" = "$expected" ] || fail "$pairs pairs: an output is not byte-exact"
  printf '%6d pairs: %7.2f s, %6.1f us per pair, peak memory %s kB\n' "$pairs" "$seconds" \
    "$(echo "$seconds * 1000000 / $pairs" | bc -l)" "$rss_kb"
  rm -rf "$dir"
}

soak_pairs() {
  echo "1. many pairs"
  many_pairs 1000
  local rss_small=$rss_kb
  many_pairs 70000
  if [ "$rss_small" != "?" ] && [ "$rss_kb" -gt $((rss_small + 1024)) ]; then
    fail "memory grew with the pairs: $rss_small kB for 1000, $rss_kb kB for 70000"
  fi
}

# --- 2. a 2 GiB input ------------------------------------------------------

# The entity every block repeats; skip_count 4 drops the layer after LINE.
unit_in=$'  0\r\nLINE\r\n  8\r\nWALL\r\n 10\r\n1.0\r\n 20\r\n2.0\r\n 30\r\n0.0\r\n 11\r\n3.0\r\n 21\r\n4.0\r\n 31\r\n0.0\r\n'
unit_out=$'0\r\n3DFACE\r\n10\r\n1.0\r\n20\r\n2.0\r\n30\r\n0.0\r\n11\r\n3.0\r\n21\r\n4.0\r\n31\r\n0.0\r\n'
units_per_block=8192

# Prints $1 2^13 = 8192 times.
repeat_block() {
  local s=$1
  for _ in $(seq 13); do s=$s$s; done
  printf '%s' "$s"
}

soak_large() {
  echo "2. an input past 2 GiB"
  local dir=$work/large block_in block_out block_size blocks units input_size input_sum expected_sum output_size
  dir=$work/large
  mkdir -p "$dir"
  block_in=$dir/block.in
  block_out=$dir/block.out
  repeat_block "$unit_in" >"$block_in"
  repeat_block "$unit_out" >"$block_out"
  block_size=$(stat -c %s "$block_in")
  blocks=$(((2 ** 31) / block_size + 1))
  units=$((blocks * units_per_block))

  {
    crlf '  0' SECTION '  2' ENTITIES
    for _ in $(seq "$blocks"); do cat "$block_in"; done
    crlf '  0' ENDSEC '  0' EOF
  } >"$dir/big.dxf"
  rm "$block_in"
  input_size=$(stat -c %s "$dir/big.dxf")
  input_sum=$(sha256sum <"$dir/big.dxf")
  crlf 4 big.dxf big2.dxf >"$dir/jobs.txt"

  run_in "$dir"
  [ "$status" -eq 0 ] || fail "2 GiB input: exit code $status"
  grep -q "^converted big\.dxf to big2\.dxf\.\.\.  $units  polygons found\." "$dir/screen.txt" ||
    fail "2 GiB input: report $(grep converted "$dir/screen.txt")"
  [ "$(sha256sum <"$dir/big.dxf")" = "$input_sum" ] || fail "2 GiB input: the input changed"
  # The head's "0" stands for the group code of the first entity.
  expected_sum=$({
    crlf 0 SECTION 2 ENTITIES 0
    tail -c +4 "$block_out"
    for _ in $(seq $((blocks - 1))); do cat "$block_out"; done
    crlf 0 3DFACE
    for _ in $(seq 25); do printf ' 0 \r\n'; done
    crlf ENDSEC 0 EOF
  } | sha256sum)
  [ "$(sha256sum <"$dir/big2.dxf")" = "$expected_sum" ] || fail "2 GiB input: the output is not byte-exact"
  output_size=$(stat -c %s "$dir/big2.dxf")
  printf 'input %d bytes, output %d bytes, %d polygons: %.1f s, %.0f MB/s read, peak memory %s kB\n' \
    "$input_size" "$output_size" "$units" "$seconds" "$(echo "$input_size / $seconds / 1000000" | bc -l)" "$rss_kb"
  rm -rf "$dir"
}

# --- 3. the longest field --------------------------------------------------

# A DXF with one LINE whose layer field (kept with skip_count 2) is $1
# bytes: the 8th line of the output.
long_field_dxf() {
  crlf 0 SECTION 2 ENTITIES 0 LINE 8
  head -c "$1" /dev/zero | tr '\0' x
  crlf '' 10 1.0 0 ENDSEC 0 EOF
}

soak_field() {
  echo "3. the longest field"
  local dir=$work/field field
  dir=$work/field
  mkdir -p "$dir"
  long_field_dxf 32767 >"$dir/a.dxf"
  crlf 2 a.dxf a2.dxf >"$dir/jobs.txt"
  run_in "$dir"
  [ "$status" -eq 0 ] || fail "a field of 32,767 bytes: exit code $status"
  field=$(sed -n 8p "$dir/a2.dxf" | tr -d '\r')
  [ ${#field} -eq 32767 ] || fail "a field of 32,767 bytes: written as ${#field} bytes"
  echo "a field of 32,767 bytes: taken and written whole"

  long_field_dxf 32768 >"$dir/a.dxf"
  rm -f "$dir/a2.dxf"
  run_in "$dir"
  [ "$status" -ne 0 ] || fail "a field of 32,768 bytes: exit code 0"
  tr -d '\r' <"$dir/screen.txt" | grep -qE 'Illegal function call|^error 5$' ||
    fail "a field of 32,768 bytes: screen ends $(tail -n 2 "$dir/screen.txt")"
  [ "$(cat "$dir/a2.dxf")" = "$(crlf 0 SECTION 2 ENTITIES 0 3DFACE 8)" ] ||
    fail "a field of 32,768 bytes: the output does not hold what came before the field"
  echo "a field of 32,768 bytes: refused with \"Illegal function call\" (exit code $status)"
}

for part in ${*:-1 2 3}; do
  case $part in
    1) soak_pairs ;;
    2) soak_large ;;
    3) soak_field ;;
    *) fail "no part $part (1, 2 or 3)" ;;
  esac
done
echo "soak: all good"
