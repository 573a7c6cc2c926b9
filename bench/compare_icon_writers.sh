#!/bin/bash
# Whole-process timing of our icon writers (icon_convert) against png2icns and
# ImageMagick's convert on one 256 x 256 PNG: the median wall time of RUNS runs
# each, every run writing a new file (the output is removed between runs).
# Usage: bench/compare_icon_writers.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-40}
ours=$build/bench/icon_convert
[ -x "$ours" ] || { echo "no $ours: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The picture: a plasma of colours cut to a disc with a soft edge.
/usr/bin/convert-im6.q16 -seed 7 -size 256x256 plasma:fractal \
  \( -size 256x256 xc:black -fill white -draw "circle 128,128 128,12" -blur 0x2 \) \
  -alpha off -compose CopyOpacity -composite "PNG32:$work/in.png"

# median_ms MODE OUTPUT COMMAND...: the median wall time of COMMAND; MODE
# "new" removes OUTPUT before each run, "replace" lets each run replace the
# file of the run before.
median_ms() {
  local mode=$1 output=$2
  shift 2
  "$@" >/dev/null 2>&1
  local times=()
  for ((i = 0; i < runs; i++)); do
    [ "$mode" = new ] && rm -f "$output"
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { print (e - s) * 1000 }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] }'
}

in=$work/in.png
ours_icns=$(median_ms new "$work/ours.icns" "$ours" "$in" "$work/ours.icns")
peer_icns=$(median_ms new "$work/peer.icns" /usr/bin/png2icns "$work/peer.icns" "$in")
ours_ico=$(median_ms new "$work/ours.ico" "$ours" "$in" "$work/ours.ico")
peer_ico=$(median_ms new "$work/peer.ico" /usr/bin/convert-im6.q16 "$in" \
  -define icon:auto-resize=256,128,64,48,32,16 "$work/peer.ico")
ours_icns_replace=$(median_ms replace "$work/ours.icns" "$ours" "$in" "$work/ours.icns")
ours_ico_replace=$(median_ms replace "$work/ours.ico" "$ours" "$in" "$work/ours.ico")

ratio() { awk -v p="$1" -v o="$2" 'BEGIN { printf "%.2f", p / o }'; }
echo "median of $runs runs, ms (peer / ours > 1: ours is faster)"
printf '%-58s %8s\n' \
  ".icns  icon_convert (9 elements, 5 sizes)" "$ours_icns" \
  ".icns  png2icns (1 element, 256 only)" "$peer_icns" \
  ".ico   icon_convert (6 sizes)" "$ours_ico" \
  ".ico   convert-im6.q16 -define icon:auto-resize (6 sizes)" "$peer_ico"
echo "ratio .icns png2icns / ours: $(ratio "$peer_icns" "$ours_icns")"
echo "ratio .ico  convert / ours:  $(ratio "$peer_ico" "$ours_ico")"
echo "ours replacing an existing file (synced to disk first): .icns $ours_icns_replace, .ico $ours_ico_replace"
