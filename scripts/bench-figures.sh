#!/usr/bin/env bash
# Runs the performance figures of the game and its engine in an optimised
# build and prints them as one table. It builds nothing: build first with
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DCB_TESTS=OFF
#   ninja -C build/rel cinderbramble-bench-menu cinderbramble-bench-stage \
#         cinderbramble-bench-sprites cinderbramble-bench-views
# Usage: scripts/bench-figures.sh [BUILD_DIR]   (default build/rel)
#
# "cpu ms" is the main thread's CPU time (per frame, or until the first frame
# for the start-up rows): the figure to compare on a machine shared with other
# work. "wall" is what a player waits for: frame time, frames a second or
# milliseconds from the start of the process; it needs a quiet machine.
set -euo pipefail

build=${1:-build/rel}
bench=$build/bench
for b in menu/cinderbramble-bench-menu stage/cinderbramble-bench-stage sprites/cinderbramble-bench-sprites \
         views/cinderbramble-bench-views; do
  if [[ ! -x $bench/$b ]]; then
    echo "bench-figures: $bench/$b is missing; build the benchmarks in $build first (see the top of this script)" >&2
    exit 1
  fi
done

# Short runs: the whole table takes a minute or two on a quiet machine.
frames=200
runs=8
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "bench-figures: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%H:%M) UTC" >&2

echo "bench-figures: main menu and start-up" >&2
"$bench/menu/cinderbramble-bench-menu" --frames $frames --runs $runs >"$out/menu" 2>/dev/null
echo "bench-figures: stages (arcade and story)" >&2
"$bench/stage/cinderbramble-bench-stage" --only drawn --frames $frames >"$out/arcade" 2>/dev/null
"$bench/stage/cinderbramble-bench-stage" --frames $frames --story 0,0 --story 1,0 --story 2,0 --story 3,0 \
  --story 4,0 >"$out/story" 2>/dev/null
echo "bench-figures: sprites" >&2
"$bench/sprites/cinderbramble-bench-sprites" --compare --sprites 3000,6000 --frames $frames >"$out/sprites" 2>/dev/null
# A scene after another one, as the game changes scenes, against the same scene fresh.
"$bench/sprites/cinderbramble-bench-sprites" --sprites 10000 --frames $frames >"$out/fresh" 2>/dev/null
"$bench/sprites/cinderbramble-bench-sprites" --sprites 1000,10000 --frames $frames >"$out/changed" 2>/dev/null
"$bench/sprites/cinderbramble-bench-sprites" --sprites 1000,10000 --frames $frames --default-allocator \
  >"$out/changed-default" 2>/dev/null
echo "bench-figures: views" >&2
"$bench/views/cinderbramble-bench-views" --frames $frames >"$out/views" 2>/dev/null

# field NAME LINE: the value of NAME=... in LINE.
field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" <<<" $2"; }
row() { printf '%-46s %10s %12s  %s\n' "$1" "$2" "$3" "$4"; }

row "figure" "cpu ms" "wall" "notes"
row "------" "------" "----" "-----"
while read -r l; do
  case $l in
    scene=frame*)
      row "menu frame, $(field panel "$l")" "$(field cpu_ms "$l")" "$(field engine_ms "$l") ms" \
        "target 1 ms cpu; $(field draws "$l") draws" ;;
    scene=start-intro*)
      row "start to first drawn frame (intro)" "$(field main_cpu_median_ms "$l")" "$(field median_ms "$l") ms" \
        "median of $(field runs "$l"); all threads $(field cpu_median_ms "$l") ms cpu" ;;
    scene=start\ *)
      row "start to first menu frame (intro skipped)" "$(field main_cpu_median_ms "$l")" \
        "$(field median_ms "$l") ms" "target 300 ms wall; with the intro add its 2 s" ;;
  esac
done <"$out/menu"
while read -r l; do
  [[ $l == scene=drawn* ]] || continue
  row "arcade stage frame, $(field world "$l")" "$(field cpu_ms "$l")" "$(field frame_ms "$l") ms" \
    "target 1 ms cpu; $(field draws "$l") draws"
done <"$out/arcade"
while read -r l; do
  [[ $l == scene=drawn* ]] || continue
  note="target 1 ms cpu; $(field draws "$l") draws"
  [[ $(field story "$l") == 2,0 ]] && note="dark cave, headlight on; $note"
  row "story stage $(field story "$l") frame, $(field world "$l")" "$(field cpu_ms "$l")" "$(field frame_ms "$l") ms" "$note"
done <"$out/story"
while read -r l; do
  [[ $l == scene=* ]] || continue
  row "sprites $(field sprites "$l") white=$(field white "$l") chunks=$(field chunks "$l")" "$(field cpu_ms "$l")" \
    "$(field fps "$l") fps" "all threads $(field all_cpu_ms "$l") ms cpu; $(field draws "$l") draws"
done <"$out/sprites"
fresh=$(grep 'sprites=10000' "$out/fresh" || true)
changed=$(grep 'sprites=10000' "$out/changed" || true)
changedDefault=$(grep 'sprites=10000' "$out/changed-default" || true)
row "sprites 10000, fresh scene" "$(field cpu_ms "$fresh")" "$(field fps "$fresh") fps" ""
row "sprites 10000, after a scene change" "$(field cpu_ms "$changed")" "$(field fps "$changed") fps" \
  "should not be below the fresh scene"
row "  the same with glibc's default heap" "$(field cpu_ms "$changedDefault")" "$(field fps "$changedDefault") fps" \
  "for comparison"
while read -r l; do
  [[ $l == scene=* ]] || continue
  row "views over a stage, $(field views "$l") views" "$(field cpu_ms "$l")" "$(field engine_ms "$l") ms" \
    "views alone $(field views_cpu_ms "$l") ms cpu"
done <"$out/views"
