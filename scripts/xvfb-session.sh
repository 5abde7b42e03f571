#!/usr/bin/env bash
# A window session driven by mouse clicks on a virtual X display: starts the
# game in a 480x320 window under Xvfb, clicks through the main menu and takes
# a screenshot of each screen it reaches:
#
#   menu.png, lounge.png, stage.png    (the arcade button, then play)
#   store.png                          (the store button)
#   settings.png, info.png             (the settings fan, then information)
#
#   scripts/xvfb-session.sh [BINARY] [OUT_DIR]
#
# BINARY defaults to build/release/app/cinderbramble (what ./run.sh builds),
# OUT_DIR to build/xvfb-session. Each path starts the game afresh on one
# data folder inside OUT_DIR, so the first start shows the intro and the
# menu as a new player sees them. Not part of the test suite: the waits are
# real time. Needs Xvfb, xdotool, xwd and netpbm (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

BIN="${1:-build/release/app/cinderbramble}"
OUT="${2:-build/xvfb-session}"
W=480
H=320
# Seconds for the intro (launch picture, then title) to hand over to the menu.
INTRO_WAIT="${INTRO_WAIT:-6}"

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

# A click at a point of the window, given in the game's points with y up
# (as the game's layouts are written); the window fills the screen.
click() {
  local x=$1 y=$2
  xdotool mousemove "$x" $((H - y)) click 1
  sleep "${3:-1}"
}

start_game() {
  "$BIN" --window --size "${W}x${H}" --data-dir "$DATA" >>"$OUT/game.log" 2>&1 &
  GAME_PID=$!
  sleep "$INTRO_WAIT"
  if ! kill -0 "$GAME_PID" 2>/dev/null; then
    echo "xvfb-session: the game ended early; see $OUT/game.log" >&2
    exit 1
  fi
  # The window lies at the top left of the screen.
  local win
  win=$(xdotool search --sync --onlyvisible --pid "$GAME_PID" 2>/dev/null | head -n 1 || true)
  if [ -n "$win" ]; then xdotool windowmove "$win" 0 0 windowactivate "$win" 2>/dev/null || true; fi
  sleep 0.5
}

stop_game() {
  kill "$GAME_PID" 2>/dev/null || true
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=""
}

: >"$OUT/game.log"

# Menu, lounge, stage.
start_game
shot menu
click $((W - 120)) 134 2  # the arcade button
shot lounge
click $((W - 30)) 28 4    # play
shot stage
stop_game

# The store.
start_game
click $((W - 210)) 28 2   # the store button
shot store
stop_game

# The settings fan, then information.
start_game
click 30 28 1             # settings: the fan opens
shot settings
click 130 28 2            # information, at the end of the fan's row
shot info
stop_game

echo "xvfb-session: done; screenshots in $OUT"
