#!/usr/bin/env bash
# Fuzzes one of the project's readers with libFuzzer.
#
#   scripts/fuzz.sh [seconds] [target]   (default 120 s; FUZZ_JOBS=n parallel jobs, default 2)
#
# Targets: plist (the property-list reader and the keyed unarchiver, the
# default), savedata (the saved-game loader after decryption), tga (the
# TGA reader), tmx (the TMX tile-map parser), crashreport (the crash report
# reader and its text formatter), session (the analytics agent's reader of
# saved sessions), json (the ad SDK's JSON codec), webpage (the web view's
# page load: markup, its scripts, taps and drawing), jkjson (the JSON
# decoder, its first byte the parse options, and the serializer) and banner
# (the promotion banner's description reader). The player's own files the
# game writes back: gameservice (the game service file) and payments (the
# payment queue file, and the queue run over it by the steps after a line
# "#steps"). storylevel (a story stage's level file, the gold
# patterns and the staff roll, chosen by the first byte), videopage (the
# video-page extractor), strings (the string table and the formats filled
# from it), bmfont (the bitmap-font description reader). The ad SDK's
# readers of server data: mediation (the mediation configuration), adheaders
# (the ad fetcher's response headers), urlcache (the URL cache's stored
# entries and expiry headers) and cachedfile (the cached-file reader).
# FUZZ_TARGET=name works as well as the second argument.
#
# Builds a separate clang-14 tree in build/fuzz, seeds a working corpus from
# tests/fuzz/corpus/<target> (bmfont: tests/platform/text/corpus/bmfont) and
# fuzzes for the given time. Crashing inputs land in build/fuzz/artifacts/;
# copy each into the target's corpus once it is fixed, so the ctest replay
# keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TO_RUN="${1:-120}"
TARGET="${2:-${FUZZ_TARGET:-plist}}"
JOBS="${FUZZ_JOBS:-2}"
BUILD=build/fuzz

case "$TARGET" in
  plist) MAX_LEN=16384 ;;
  # A whole saved game is about 20 KB.
  savedata) MAX_LEN=65536 ;;
  tga) MAX_LEN=16384 ;;
  tmx) MAX_LEN=16384 ;;
  # A report is capped at 65,536 bytes when written.
  crashreport) MAX_LEN=65536 ;;
  session) MAX_LEN=16384 ;;
  json) MAX_LEN=16384 ;;
  webpage) MAX_LEN=16384 ;;
  jkjson) MAX_LEN=16384 ;;
  banner) MAX_LEN=16384 ;;
  gameservice) MAX_LEN=16384 ;;
  payments) MAX_LEN=16384 ;;
  # A level file of a long stage is about 60 KB.
  storylevel) MAX_LEN=131072 ;;
  videopage) MAX_LEN=65536 ;;
  strings) MAX_LEN=16384 ;;
  bmfont) MAX_LEN=65536 ;;
  # The ad SDK's readers of server data.
  mediation) MAX_LEN=16384 ;;
  adheaders) MAX_LEN=8192 ;;
  urlcache) MAX_LEN=16384 ;;
  cachedfile) MAX_LEN=16384 ;;
  *) echo "fuzz.sh: unknown target '$TARGET' (plist, savedata, tga, tmx, crashreport, session, json, webpage, jkjson, banner, gameservice, payments, storylevel, videopage, strings, bmfont, mediation, adheaders, urlcache or cachedfile)" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCB_FUZZ=ON -DCB_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target "${TARGET}_fuzz" -j "$JOBS"

ROOT="$PWD"
SEEDS="$ROOT/tests/fuzz/corpus/$TARGET"
if [ "$TARGET" = bmfont ]; then SEEDS="$ROOT/tests/platform/text/corpus/bmfont"; fi
mkdir -p "$BUILD/corpus/$TARGET" "$BUILD/artifacts"
cd "$BUILD"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# New finds go to the working corpus; the checked-in seeds are only read.
DICT=()
if [ -f "$ROOT/tests/fuzz/$TARGET.dict" ]; then DICT=(-dict="$ROOT/tests/fuzz/$TARGET.dict"); fi
./tests/fuzz/"${TARGET}_fuzz" corpus/"$TARGET" "$SEEDS" \
  "${DICT[@]}" \
  -max_total_time="$SECONDS_TO_RUN" -jobs="$JOBS" -workers="$JOBS" \
  -max_len="$MAX_LEN" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$PWD/artifacts/" -print_final_stats=1
