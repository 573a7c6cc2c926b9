#!/bin/bash
# Start-up to the window shown, as whole processes on one X display: the
# program with no styles, 40 and 1,000 styles (copies of the built-in ones,
# with the default picture), and an empty QMainWindow of the same size
# (empty_window) as the reference. window_shown times each process from its
# start until its window is mapped. The cases run in turn, RUNS rounds; each
# ratio is taken within one round against its peer: no styles against the
# empty window, 40 and 1,000 styles against no styles.
# Usage: bench/measure_startup.sh [BUILD_DIR] [RUNS]   (build, 5)
# Without $DISPLAY it starts an Xvfb of its own.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
for tool in foldwright bench/empty_window bench/window_shown; do
  [ -x "$build/$tool" ] || { echo "no $build/$tool: build first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=""
cleanup()
{
  [ -z "$xvfb" ] || kill "$xvfb"
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  /usr/bin/Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
fi

# program_with <count>: a copy of the program beside a styles folder with the
# default picture and count style files.
program_with()
{
  local dir=$work/styles$1 builtin i
  mkdir -p "$dir/styles"
  cp "$build/foldwright" "$dir/"
  cp "$build/styles/default.jpg" "$dir/styles/"
  builtin=("$build"/styles/*.qfsp)
  for ((i = 0; i < $1; i++)); do
    cp "${builtin[i % ${#builtin[@]}]}" "$(printf '%s/styles/s%04d.qfsp' "$dir" "$i")"
  done
  echo "$dir/foldwright"
}

cases=(empty none styles40 styles1000)
declare -A command=(
  [empty]="$build/bench/empty_window"
  [none]=$(program_with 0)
  [styles40]=$(program_with 40)
  [styles1000]=$(program_with 1000)
)
declare -A peer=([none]=empty [styles40]=none [styles1000]=none)
declare -A times ratios

"$build/bench/window_shown" Foldwright "${command[none]}" >/dev/null  # warms the caches
for ((run = 0; run < runs; run++)); do
  declare -A ms=()
  for name in "${cases[@]}"; do
    ms[$name]=$("$build/bench/window_shown" Foldwright "${command[$name]}" 2>/dev/null)
    times[$name]+=" ${ms[$name]}"
  done
  for name in none styles40 styles1000; do
    ratios[$name]+=" $(awk -v a="${ms[$name]}" -v b="${ms[${peer[$name]}]}" 'BEGIN { printf "%.3f", a / b }')"
  done
done

# min median max of a list of numbers
spread()
{
  tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { printf "%8.3g %8.3g %8.3g", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

printf '%-11s %26s   %-6s %26s\n' "" "ms to shown: min median max" "peer" "ratio to peer: min median max"
for name in "${cases[@]}"; do
  if [ -n "${peer[$name]:-}" ]; then
    printf '%-11s %26s   %-6s %26s\n' "$name" "$(spread "${times[$name]}")" "${peer[$name]}" "$(spread "${ratios[$name]}")"
  else
    printf '%-11s %26s\n' "$name" "$(spread "${times[$name]}")"
  fi
done
