#!/usr/bin/env bash
# Runs every test program of the test tree once with its cases shuffled and
# repeated (--gtest_shuffle --gtest_repeat=3), a few programs at a time, with
# the sanitizer environment of ./test.sh and each program's own wrapping (its
# environment, xvfb-run for the window programs) as ctest runs it. Cases of a
# suite share a process and its globals: a case that needs another's order or
# leftovers fails here. A program that keeps a process for each case
# (CASES_APART) runs each case in a process of its own, REPEAT times.
#
#   scripts/shuffle-tests.sh [-j N] [-r REPEAT] [-s SEED] [PROGRAM-PATTERN]
#
# Needs the built test tree (./test.sh, or its cmake lines). Logs go to
# build/test/shuffle/<program>.log; the failed cases and the programs that
# did not end well are printed at the end, with the seeds that shuffled them.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=4
REPEAT=3
SEED=0
while getopts "j:r:s:" opt; do
  case $opt in
    j) JOBS=$OPTARG ;;
    r) REPEAT=$OPTARG ;;
    s) SEED=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
PATTERN="${1:-}"

BUILD="${BUILD:-build/test}"
OUT="${OUT:-$BUILD/shuffle}"
# The programs are taken from here (a copy lets the tree be rebuilt meanwhile).
BIN_DIR="${BIN_DIR:-}"
# A hung program is stopped after this many seconds.
PROGRAM_TIMEOUT="${PROGRAM_TIMEOUT:-5400}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}"

shopt -s nullglob
includes=("$BUILD"/tests/*_suites_include.cmake)
if [ ${#includes[@]} -eq 0 ]; then
  echo "shuffle-tests: no test programs under $BUILD/tests (build the test tree first)" >&2
  exit 2
fi
rm -rf "$OUT"
mkdir -p "$OUT"

# The value of set(NAME [==[value]==]) or set(NAME value) in a program's file.
setting() {
  sed -n "s/^set($1 \(\[==\[\)\{0,1\}\([^]]*\)\(\]==\]\)\{0,1\})\$/\2/p" "$2"
}

# One program: its cases shuffled and repeated in one process, or each case
# in a process of its own for a program whose cases are kept apart.
run_program() {
  local include=$1
  local program emulator dir apart name log
  program=$(setting CB_SUITE_PROGRAM "$include")
  if [ -n "$BIN_DIR" ]; then program=$BIN_DIR/$(basename "$program"); fi
  emulator=$(setting CB_SUITE_EMULATOR "$include")
  dir=$(setting CB_SUITE_DIR "$include")
  apart=$(setting CB_SUITE_APART "$include")
  name=$(basename "$program")
  log="$OUT/$name.log"
  local -a wrap=()
  if [ -n "$emulator" ]; then IFS=';' read -r -a wrap <<<"$emulator"; fi
  local -a args=(--gtest_shuffle "--gtest_repeat=$REPEAT" "--gtest_random_seed=$SEED")
  local rc=0
  local start=$SECONDS
  if [ "$apart" = TRUE ]; then
    local suite="" line
    while IFS= read -r line; do
      if [[ $line =~ ^([^\ #][^\ ]*)\. ]]; then
        suite=${BASH_REMATCH[1]}
      elif [[ $line =~ ^\ \ ([^\ #]+) ]]; then
        # A process a run, as ctest runs them: what these cases share lies
        # outside the process (the display), so a repeat inside one is not
        # how they are ever run.
        local run
        for ((run = 1; run <= REPEAT; run++)); do
          (cd "$dir" && timeout "$PROGRAM_TIMEOUT" "${wrap[@]}" "$program" \
            "--gtest_filter=$suite.${BASH_REMATCH[1]}") >>"$log" 2>&1 || rc=$?
        done
      fi
    done < <(cd "$dir" && "${wrap[@]}" "$program" --gtest_list_tests)
  else
    (cd "$dir" && timeout "$PROGRAM_TIMEOUT" "${wrap[@]}" "$program" "${args[@]}") >"$log" 2>&1 || rc=$?
  fi
  echo "$rc $((SECONDS - start)) $name" >>"$OUT/results"
  echo "shuffle-tests: $name ended with $rc after $((SECONDS - start)) s"
}
export -f run_program setting
export OUT BIN_DIR REPEAT SEED PROGRAM_TIMEOUT

for include in "${includes[@]}"; do
  if [ -z "$PATTERN" ] || [[ $(basename "$include") == *$PATTERN* ]]; then
    printf '%s\0' "$include"
  fi
done | xargs -0 -r -n 1 -P "$JOBS" bash -c 'run_program "$1"' run_program
if [ ! -s "$OUT/results" ]; then
  echo "shuffle-tests: no test program matches '$PATTERN' (a part of its name, as in tests_ads)" >&2
  exit 2
fi

status=0
echo
while read -r rc secs name; do
  log="$OUT/$name.log"
  failed=$(grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$log" | sed 's/ (.*//' | sort | uniq -c || true)
  if [ "$rc" != 0 ] || [ -n "$failed" ]; then
    status=1
    echo "== $name: exit $rc ($log)"
    grep -E "^Note: Randomizing tests' orders with a seed of" "$log" | sort -u | head -n 3 || true
    [ -z "$failed" ] || echo "$failed"
  fi
done < <(sort -k3 "$OUT/results")
[ $status = 0 ] && echo "shuffle-tests: every program passed"
exit $status
