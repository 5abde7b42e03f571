#!/bin/sh
# drawn-again.sh RESOURCES MANIFEST BUILT WORKDIR: draws the set from MANIFEST
# into WORKDIR and expects every file drawn to hold the same bytes as in BUILT
# (which also holds other generators' files).
set -u
generate=$1 manifest=$2 built=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
"$generate" "$manifest" "$work" || exit 1
[ -n "$(ls "$work")" ] || { echo "nothing drawn"; exit 1; }
differences=$(diff -rq "$work" "$built" | grep -vF "Only in $built")
[ -z "$differences" ] || { echo "$differences"; exit 1; }
echo "drawn the same again"
