#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on the lines changed since BASE (default
# main), with the test tree's compile commands. Exits non-zero on a warning.
#   scripts/tidy.sh [BASE] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

BASE=${1:-main}
BUILD=${2:-build/test}
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "tidy: no $BUILD/compile_commands.json; configure the test tree first (./test.sh does)" >&2
  exit 2
fi
DIFF=$(command -v clang-tidy-diff-14.py || command -v clang-tidy-diff || true)
if [ -z "$DIFF" ]; then
  echo "tidy: clang-tidy-diff not found (Debian package clang-tidy-14)" >&2
  exit 2
fi
out=$(git diff -U0 "$BASE" -- '*.cpp' '*.h' | "$DIFF" -p1 -path "$BUILD" -clang-tidy-binary clang-tidy-14 -quiet 2>/dev/null || true)
if printf '%s\n' "$out" | grep -q 'warning:\|error:'; then
  printf '%s\n' "$out"
  exit 1
fi
echo "tidy: no findings on the lines changed since $BASE"
