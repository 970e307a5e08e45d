#!/bin/sh
# Unzip benchmark: our engine against unzip and 7zz on the corpora of bench/corpus.sh, plus
# the raw limit (libdeflate inflate + CRC in memory, one core). Prints medians of RUNS runs
# (wall seconds, whole process) and the peak RSS of each command.
#   bench/unzip/run.sh [BUILD_DIR] [RUNS] [WORKDIR]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$HERE/../../build}
RUNS=${2:-5}
WORK=${3:-$HERE/../work}
"$HERE/../corpus.sh" "$WORK" >/dev/null
BENCH=$BUILD/bin/kxunzip_bench
OUT=$WORK/unzip-out
export LC_ALL=C

# median_of CMD...: runs CMD RUNS times (clearing $OUT first, untimed); prints
# "median_seconds max_rss_MB".
median_of() {
  results=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    rm -rf "$OUT"
    mkdir -p "$OUT"
    /usr/bin/time -o "$WORK/time.txt" -f "%e %M" "$@" >/dev/null 2>&1 || true
    results="$results$(tail -1 "$WORK/time.txt")
"
    i=$((i + 1))
  done
  printf "%s" "$results" | python3 -c "
import sys, statistics
rows = [l.split() for l in sys.stdin if l.strip()]
t = statistics.median(float(r[0]) for r in rows)
m = max(int(r[1]) for r in rows) / 1024
print('%.2f %.0f' % (t, m))"
}

echo "load before: $(uptime)"
printf "%-6s %-8s %10s %10s %10s %8s %9s %9s\n" corpus op ours unzip 7zz unzip/us "ours MB" "raw s"
for c in src tiny big; do
  zip=$WORK/$c.zip
  raw=$("$BENCH" raw "$zip" | awk '{print $2}')
  set -- $(median_of "$BENCH" list "$zip"); o=$1; om=$2
  set -- $(median_of unzip -l "$zip"); u=$1
  set -- $(median_of 7zz l "$zip"); s=$1
  printf "%-6s %-8s %10s %10s %10s %8s %9s %9s\n" $c list $o $u $s \
    $(python3 -c "print('%.2f' % ($u / max($o, 0.01)))") $om -
  set -- $(median_of "$BENCH" extract "$zip" "$OUT"); o=$1; om=$2
  set -- $(median_of unzip -o -q "$zip" -d "$OUT"); u=$1
  set -- $(median_of 7zz x -y -bd -bso0 "-o$OUT" "$zip"); s=$1
  printf "%-6s %-8s %10s %10s %10s %8s %9s %9s\n" $c extract $o $u $s \
    $(python3 -c "print('%.2f' % ($u / max($o, 0.01)))") $om $raw
  set -- $(median_of "$BENCH" test "$zip"); o=$1; om=$2
  set -- $(median_of unzip -tq "$zip"); u=$1
  set -- $(median_of 7zz t -bd -bso0 "$zip"); s=$1
  printf "%-6s %-8s %10s %10s %10s %8s %9s %9s\n" $c test $o $u $s \
    $(python3 -c "print('%.2f' % ($u / max($o, 0.01)))") $om $raw
done
rm -rf "$OUT"
echo "load after: $(uptime)"
