#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test tree and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

JOBS=$(nproc)
BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCB_SANITIZE=ON -DCB_TESTS=ON -DCB_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# Sanitizers fail a test on the first report; leaks count.
# intercept_tls_get_addr=0: LeakSanitizer otherwise can crash at exit on the
# thread-local storage of the dynamically loaded GL driver.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
