#!/bin/bash
# Whole-process timing of our icon writers (icon_convert) against png2icns and
# ImageMagick's convert on one 256 x 256 PNG. The tools take turns in every
# round, so that all see the same load; each writes a new file (its output is
# removed before each run), except the "replacing" rows, which replace the file
# of the round before. Prints the median wall and processor (user + system,
# all threads) times.
# Usage: bench/compare_icon_writers.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail

build=${1:-build}
rounds=${2:-40}
ours=$build/bench/icon_convert
[ -x "$ours" ] || { echo "no $ours: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in.png

# The picture: a swirled gradient cut to a disc with a soft edge.
/usr/bin/convert-im6.q16 -size 256x256 radial-gradient:gold-navy -swirl 220 \
  \( -size 256x256 xc:black -fill white -draw "circle 128,128 128,12" -blur 0x2 \) \
  -alpha off -compose CopyOpacity -composite "PNG32:$in"

# name | output | removed before each run | command (OUT stands for the output)
tools=(
  "ours_icns|ours.icns|yes|$ours $in OUT"
  "png2icns|peer.icns|yes|/usr/bin/png2icns OUT $in"
  "ours_ico|ours.ico|yes|$ours $in OUT"
  "convert_ico|peer.ico|yes|/usr/bin/convert-im6.q16 $in -define icon:auto-resize=256,128,64,48,32,16 OUT"
  "ours_icns_replacing|again.icns|no|$ours $in OUT"
  "ours_ico_replacing|again.ico|no|$ours $in OUT"
)

TIMEFORMAT='%3R %3U %3S'
for ((round = -1; round < rounds; round++)); do  # round -1 warms the caches
  for tool in "${tools[@]}"; do
    IFS='|' read -r name output remove command <<<"$tool"
    [ "$remove" = yes ] && rm -f "$work/$output"
    read -ra argv <<<"${command//OUT/$work/$output}"
    sample=$({ time "${argv[@]}" >/dev/null 2>&1; } 2>&1)
    [ "$round" -ge 0 ] && echo "$sample" >>"$work/$name.times"
  done
done

# median NAME COLUMN: COLUMN 1 wall, 2 processor; in ms.
median() {
  awk -v c="$2" '{ print (c == 1 ? $1 : $2 + $3) * 1000 }' "$work/$1.times" | sort -g |
    awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
ratio() { awk -v p="$(median "$1" "$3")" -v o="$(median "$2" "$3")" 'BEGIN { printf "%.2f", p / o }'; }

echo "medians of $rounds rounds, ms"
printf '%-60s %6s %6s\n' "" wall cpu
row() { printf '%-60s %6s %6s\n' "$2" "$(median "$1" 1)" "$(median "$1" 2)"; }
row ours_icns ".icns icon_convert (9 elements, 5 sizes)"
row png2icns ".icns png2icns (1 element, 256 only)"
row ours_ico ".ico  icon_convert (6 sizes)"
row convert_ico ".ico  convert-im6.q16 -define icon:auto-resize (6 sizes)"
row ours_icns_replacing ".icns icon_convert replacing a file (synced to disk first)"
row ours_ico_replacing ".ico  icon_convert replacing a file (synced to disk first)"
echo "peer / ours (> 1: ours is faster):" \
  ".icns wall $(ratio png2icns ours_icns 1), cpu $(ratio png2icns ours_icns 2);" \
  ".ico wall $(ratio convert_ico ours_ico 1), cpu $(ratio convert_ico ours_ico 2)"
