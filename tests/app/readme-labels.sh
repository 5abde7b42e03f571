#!/bin/sh
# Every test label the CMake files give is named in the README's list of
# labels (as `label`): readme-labels.sh SOURCE_DIR
set -eu
src=$1
labels=$(grep -rhoE 'LABELS +"?[a-z_;]+( [a-z_]+)*' "$src/tests" --include=CMakeLists.txt |
  sed -E 's/LABELS +"?//' | tr '; ' '\n\n' | sort -u)
missing=0
for label in $labels; do
  if ! grep -q "\`$label\`" "$src/README.md"; then
    echo "README.md does not name the test label $label"
    missing=1
  fi
done
[ "$missing" = 0 ] && echo "every test label is named"
