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

# measure MODE OUTPUT COMMAND...: "wall cpu", the median wall time and the
# median processor time (user + system, all threads) of COMMAND in ms; MODE
# "new" removes OUTPUT before each run, "replace" lets each run replace the
# file of the run before.
measure() {
  local mode=$1 output=$2
  shift 2
  "$@" >/dev/null 2>&1
  local TIMEFORMAT='%3R %3U %3S'
  local samples
  samples=$(for ((i = 0; i < runs; i++)); do
    [ "$mode" = new ] && rm -f "$output"
    { time "$@" >/dev/null 2>&1; } 2>&1
  done | awk '{ printf "%.1f %.1f\n", $1 * 1000, ($2 + $3) * 1000 }')
  echo "$(median "$(cut -d' ' -f1 <<<"$samples")") $(median "$(cut -d' ' -f2 <<<"$samples")")"
}

median() { sort -g <<<"$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

in=$work/in.png
read -r ours_icns ours_icns_cpu < <(measure new "$work/ours.icns" "$ours" "$in" "$work/ours.icns")
read -r peer_icns peer_icns_cpu < <(measure new "$work/peer.icns" /usr/bin/png2icns "$work/peer.icns" "$in")
read -r ours_ico ours_ico_cpu < <(measure new "$work/ours.ico" "$ours" "$in" "$work/ours.ico")
read -r peer_ico peer_ico_cpu < <(measure new "$work/peer.ico" /usr/bin/convert-im6.q16 "$in" \
  -define icon:auto-resize=256,128,64,48,32,16 "$work/peer.ico")
read -r ours_icns_replace _ < <(measure replace "$work/ours.icns" "$ours" "$in" "$work/ours.icns")
read -r ours_ico_replace _ < <(measure replace "$work/ours.ico" "$ours" "$in" "$work/ours.ico")

ratio() { awk -v p="$1" -v o="$2" 'BEGIN { printf "%.2f", p / o }'; }
echo "medians of $runs runs, ms; ratio = peer / ours (> 1: ours is faster)"
printf '%-56s %8s %8s\n' "" wall cpu \
  ".icns  icon_convert (9 elements, 5 sizes)" "$ours_icns" "$ours_icns_cpu" \
  ".icns  png2icns (1 element, 256 only)" "$peer_icns" "$peer_icns_cpu" \
  ".ico   icon_convert (6 sizes)" "$ours_ico" "$ours_ico_cpu" \
  ".ico   convert-im6.q16 -define icon:auto-resize (6)" "$peer_ico" "$peer_ico_cpu"
echo "ratio .icns png2icns / ours: wall $(ratio "$peer_icns" "$ours_icns"), cpu $(ratio "$peer_icns_cpu" "$ours_icns_cpu")"
echo "ratio .ico  convert / ours:  wall $(ratio "$peer_ico" "$ours_ico"), cpu $(ratio "$peer_ico_cpu" "$ours_ico_cpu")"
echo "ours replacing an existing file (synced to disk first), wall: .icns $ours_icns_replace, .ico $ours_ico_replace"
