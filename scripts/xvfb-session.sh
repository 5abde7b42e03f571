#!/usr/bin/env bash
# A window session driven by mouse clicks on a virtual X display: starts the
# game in a 480x320 window under Xvfb with a fresh data folder and goes
# through it as a new player does, taking a screenshot of each screen:
#
#   trailer.png                        (a first start plays the trailer...)
#   tutorial.png, tutorial-course.png  (...skipped into the tutorial: its help,
#                                       closed, then the course)
#   pause.png, menu.png                (the tutorial paused and left: the menu)
#   lounge.png                         (the arcade button; back)
#   story.png                          (the story button: the book's first page; back)
#   store.png                          (the store button; Escape leaves it)
#   settings.png, info.png             (the settings fan, then information)
#   later-start.png                    (a second start on the same data: the menu)
#
#   scripts/xvfb-session.sh [BINARY] [OUT_DIR]
#
# BINARY defaults to build/release/app/cinderbramble (what ./run.sh builds),
# OUT_DIR to build/xvfb-session. Not part of the test suite: the waits are
# real time (longer ones for a slow build through WAIT_SCALE, e.g. 2 for a
# sanitized one). Needs Xvfb, xdotool, xwd and netpbm (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

BIN="${1:-build/release/app/cinderbramble}"
OUT="${2:-build/xvfb-session}"
W=480
H=320
# Waits in seconds are multiplied by this (a sanitized build is slower).
WAIT_SCALE="${WAIT_SCALE:-1}"

if [ ! -x "$BIN" ]; then
  echo "xvfb-session: no executable at $BIN (build it with ./run.sh --help or pass its path)" >&2
  exit 2
fi
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "xvfb-session: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

mkdir -p "$OUT"
DATA="$OUT/data"
rm -rf "$DATA"
mkdir -p "$DATA"

# A free display number.
DISPLAY_NUM=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    DISPLAY_NUM=$n
    break
  fi
done
[ -n "$DISPLAY_NUM" ] || { echo "xvfb-session: no free X display" >&2; exit 1; }

Xvfb ":$DISPLAY_NUM" -screen 0 "${W}x${H}x24" -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
XVFB_PID=$!
GAME_PID=""
cleanup() {
  if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then kill "$GAME_PID" 2>/dev/null || true; fi
  kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && break
  sleep 0.1
done
sleep 0.5

# The screen as PNG.
shot() {
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$OUT/$1.png"
  echo "xvfb-session: $OUT/$1.png"
}

pause_for() { sleep "$(awk -v t="$1" -v k="$WAIT_SCALE" 'BEGIN { print t * k }')"; }

# A click at a point of the window, given in the game's points with y up
# (as the game's layouts are written); the window fills the screen.
click() {
  local x=$1 y=$2
  xdotool mousemove "$x" $((H - y)) click 1
  pause_for "${3:-1}"
}

# A key to the game's window.
key() {
  if [ -n "$WIN" ]; then xdotool windowfocus --sync "$WIN" 2>/dev/null || true; fi
  xdotool key "$1"
  pause_for "${2:-1}"
}

WIN=""
start_game() {
  "$BIN" --window --size "${W}x${H}" --data-dir "$DATA" >>"$OUT/game.log" 2>&1 &
  GAME_PID=$!
  # The window lies at the top left of the screen.
  WIN=$(timeout 60 xdotool search --sync --onlyvisible --pid "$GAME_PID" 2>/dev/null | head -n 1 || true)
  if ! kill -0 "$GAME_PID" 2>/dev/null; then
    echo "xvfb-session: the game ended early; see $OUT/game.log" >&2
    exit 1
  fi
  if [ -n "$WIN" ]; then xdotool windowmove "$WIN" 0 0 2>/dev/null || true; fi
}

# A terminating signal reaches the game as a quit, which saves, as closing
# the window does.
stop_game() {
  kill "$GAME_PID" 2>/dev/null || true
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=""
}

: >"$OUT/game.log"

# The first start: the intro (2 s), then the trailer fading in; its skip
# button works until the scroll is open (about 4 s in).
start_game
pause_for 4
shot trailer
click $((W - 30)) 28 3        # skip: into the tutorial, its help first
shot tutorial
click $((W - 30)) 28 6        # the help's play button: the title, the hints, the course
shot tutorial-course
click $((W - 20)) $((H - 20)) 1.5   # the pause corner
shot pause
click $((W / 2 - 90)) 120 3   # quit: the menu
shot menu

click $((W - 120)) 134 2      # the arcade button
shot lounge
click 30 28 2                 # back
click $((W - 152)) 240 3      # the story button: the book
shot story
click 30 28 2                 # back
click $((W - 210)) 28 2       # the store button
shot store
key Escape 2                  # leaves the store
click 30 28 1.5               # settings: the fan opens
shot settings
click 130 28 2                # information, at the end of the fan's row
shot info
stop_game

# A later start on the same data goes through the intro to the menu.
start_game
pause_for 5
shot later-start
stop_game

echo "xvfb-session: done; screenshots in $OUT"
