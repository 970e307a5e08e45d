#!/bin/sh
# Builds the reader's fuzz target with ASan + UBSan and runs it for N seconds (default 600).
#   tests/fuzz/run.sh [seconds] [build-dir]
# Seeds come from archives made by zip, 7zz and python; findings land in <build-dir>/findings.
set -eu
SECONDS_TO_RUN=${1:-600}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${2:-$SRC/build-fuzz}
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
cmake -S "$SRC" -B "$BUILD" -DKESTRIX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" >/dev/null
cmake --build "$BUILD" -j2 --target fuzz_unzip

CORPUS=$BUILD/fuzz-corpus
FINDINGS=$BUILD/findings
mkdir -p "$CORPUS" "$FINDINGS"
if [ -z "$(ls -A "$CORPUS")" ]; then
  T=$(mktemp -d)
  mkdir -p "$T/s/d"
  printf 'hello hello hello\n' > "$T/s/a.txt"
  head -c 3000 /usr/include/stdio.h > "$T/s/d/b.h"
  ln -s a.txt "$T/s/link"
  (cd "$T/s" && zip -q -r -y "$CORPUS/zip.zip" . && zip -q -0 -r "$CORPUS/stored.zip" . \
    && zip -q -r -P pw "$CORPUS/crypt.zip" . \
    && 7zz a -bd -bso0 -tzip -mm=BZip2 "$CORPUS/bzip2.zip" . \
    && 7zz a -bd -bso0 -tzip -mm=LZMA "$CORPUS/lzma.zip" . \
    && python3 -c "import zipfile, sys
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
with z.open('big', 'w', force_zip64=True) as f: f.write(b'x' * 100)
z.writestr('u\u00fc', 'y'); z.comment = b'c'; z.close()" "$CORPUS/zip64.zip")
  rm -rf "$T"
fi
cd "$FINDINGS"
UBSAN_OPTIONS=print_stacktrace=1 KESTRIX_UNZIP_THREADS=1 \
  "$BUILD/bin/fuzz_unzip" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -timeout=20 -print_final_stats=1 "$CORPUS"
