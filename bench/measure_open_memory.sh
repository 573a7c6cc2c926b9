#!/bin/bash
# Peak memory of opening one picture (open_picture under /usr/bin/time -v),
# less the peak of the same process opening nothing, beside the budget of
# 1.25 x the decoded pixels (4 bytes each) plus the encoded file.
# Usage: bench/measure_open_memory.sh [BUILD_DIR] PICTURE...
set -euo pipefail

build=${1:-build}
shift
opener=$build/bench/open_picture
[ -x "$opener" ] || { echo "no $opener: build first" >&2; exit 1; }

peak_kb() {
  /usr/bin/time -v "$opener" "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

base=$(peak_kb)
printf '%-28s %10s %10s %10s %10s %7s\n' picture pixels_MB file_MB peak_MB budget_MB ratio
for picture in "$@"; do
  read -r width _ height < <("$opener" "$picture")
  pixels=$((width * height * 4))
  file=$(stat -c %s "$picture")
  peak=$((($(peak_kb "$picture") - base) * 1024))
  awk -v n="$(basename "$picture")" -v p="$pixels" -v f="$file" -v k="$peak" 'BEGIN {
    m = 1048576; budget = 1.25 * p + f
    printf "%-28s %10.1f %10.1f %10.1f %10.1f %7.2f\n", n, p / m, f / m, k / m, budget / m, k / (p + f)
  }'
done
