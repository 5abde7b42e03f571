#!/bin/sh
# damaged-copy.sh RESOURCECHECK RESOURCES WORKDIR: damages a copy of the
# resource directory and expects the checker to fail naming each fault.
set -u
check=$1 resources=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cp -r "$resources"/. "$work"/ || exit 1
rm "$work/Stab.caf" "$work/Boss-HD.plist" "$work/NougatBMFont.png"
# Move a world frame into the endless-mode sheet by renaming its key.
sed -i 's#<key>Red_Pillar.png</key>#<key>Red_Pillar_Moved.png</key>#' "$work/Red.plist"
sed -i 's#<key>Egg_Body0.png</key>#<key>Red_Pillar.png</key>#' "$work/Egg.plist"
if "$check" --resources "$work" 2>"$work/errors.txt"; then
  echo "the checker passed a damaged directory"; exit 1
fi
status=0
for want in "sound Stab.caf is missing" "Boss-HD.plist" "NougatBMFont.fnt: its page" \
            "frame Red_Pillar.png is in Egg" "frame Egg_Body0.png is missing"; do
  if ! grep -q "$want" "$work/errors.txt"; then
    echo "not reported: $want"; status=1
  fi
done
[ $status -eq 0 ] || cat "$work/errors.txt"
exit $status
