#!/bin/sh
# AES and Deflate64 against plain deflate: the source tree and the 1 GiB file of
# bench/corpus.sh, each packed by 7zz three ways at its default level (deflate; deflate inside
# AES-256; Deflate64), then extracted by our engine. Prints medians of RUNS runs (wall
# seconds, whole process), our peak RSS, the ratios to plain deflate, and 7zz extracting the
# AES archive for reference.
#   bench/unzip/schemes.sh [BUILD_DIR] [RUNS] [WORKDIR]
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-$HERE/../../build}
RUNS=${2:-5}
WORK=${3:-$HERE/../work}
"$HERE/../corpus.sh" "$WORK" >/dev/null
BENCH=$BUILD/bin/kxunzip_bench
OUT=$WORK/unzip-out
export LC_ALL=C KXUNZIP_PASSWORD=bench

for c in src big; do
  for kind in deflate aes256 deflate64; do
    zip=$WORK/$c-7zz-$kind.zip
    [ -e "$zip" ] && continue
    case $kind in
    deflate) opts="-mm=Deflate" ;;
    aes256) opts="-mm=Deflate -mem=AES256 -pbench" ;;
    deflate64) opts="-mm=Deflate64" ;;
    esac
    (cd "$WORK/$c" && 7zz a -bd -bso0 -tzip $opts -x!.done "$zip.part" .)
    mv "$zip.part" "$zip"
  done
done

# median_of CMD...: as in run.sh; prints "median_seconds max_rss_MB".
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
printf "%-6s %-10s %10s %8s %10s %10s\n" corpus archive extract "ours MB" "/deflate" "7zz x"
for c in src big; do
  base=""
  for kind in deflate aes256 deflate64; do
    zip=$WORK/$c-7zz-$kind.zip
    set -- $(median_of "$BENCH" extract "$zip" "$OUT"); o=$1; om=$2
    [ -z "$base" ] && base=$o
    peer=-
    if [ $kind = aes256 ]; then
      set -- $(median_of 7zz x -y -bd -bso0 -pbench "-o$OUT" "$zip"); peer=$1
    fi
    printf "%-6s %-10s %10s %8s %10s %10s\n" $c $kind $o $om \
      $(python3 -c "print('%.2f' % ($o / max($base, 0.01)))") $peer
  done
done
rm -rf "$OUT"
echo "load after: $(uptime)"
