#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the game.
# Arguments are passed to the program (try --help).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCB_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target cinderbramble
exec "$BUILD/app/cinderbramble" "$@"
