#!/bin/sh
# captioned-copy.sh RESOURCES RESOURCECHECK MANIFEST BUILT WORKDIR: draws the
# set again from a manifest that puts a caption on a background and leaves
# the coin's turning frames all alike, and expects the checker to name both.
set -u
generate=$1 check=$2 manifest=$3 built=$4 work=$5
rm -rf "$work" && mkdir -p "$work/out" || exit 1
sed -e '/name = "Red_Back.png"/s/ },$/, text = "Red Back", text_color = "#c08070" },/' \
    -e '/name = "Gold_Body%d.png"/s/vary = "shade", draw = "coin"/vary = ""/' \
    "$manifest" > "$work/manifest.toml"
cp "$(dirname "$manifest")"/*.json "$work/" 2>/dev/null
# The bitmap font and the packed data files come from other generators.
cp "$built"/NougatBMFont* "$built"/*.dat "$work/out/" 2>/dev/null
"$generate" "$work/manifest.toml" "$work/out" || exit 1
if "$check" --resources "$work/out" 2>"$work/errors.txt"; then
  echo "the checker passed a captioned set"; exit 1
fi
status=0
for want in 'Red_Back.png: carries the caption "Red Back"' \
            "Gold_Body1.png: the same picture as Gold_Body0.png"; do
  if ! grep -qF "$want" "$work/errors.txt"; then
    echo "not reported: $want"; status=1
  fi
done
[ $status -eq 0 ] || cat "$work/errors.txt"
exit $status
