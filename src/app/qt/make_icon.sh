#!/usr/bin/env bash
# Draws the program's 240x240 icon (kerno.png next to this script) with ImageMagick: a chip on
# a graphite tile with an aqua arrow going into it. Run it again after changing the picture.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 240x240 gradient:'#646b75-#262a2f' "$work/gradient.png"
convert -size 240x240 xc:none -fill white -draw "roundrectangle 6,6 233,233 44,44" "$work/tile.png"
convert "$work/gradient.png" "$work/tile.png" -alpha off -compose CopyOpacity -composite "$work/base.png"

pins=""
for i in 0 1 2 3 4; do
  x=$((88 + i * 15))
  pins="$pins rectangle $x,56 $((x + 7)),70 rectangle $x,170 $((x + 7)),184"
  pins="$pins rectangle 56,$x 70,$((x + 7)) rectangle 170,$x 184,$((x + 7))"
done

convert "$work/base.png" -fill '#c3cad2' -draw "$pins" \
  -fill '#1b1e22' -stroke '#0f1113' -strokewidth 2 -draw "roundrectangle 68,68 172,172 10,10" \
  -stroke none -fill '#5fd0ee' -draw "polygon 120,82 152,118 132,118 132,156 108,156 108,118 88,118" \
  -fill '#2a9cc0' -draw "polygon 120,82 120,156 108,156 108,118 88,118" \
  -stroke '#8a919a' -strokewidth 2 -fill none -draw "roundrectangle 7,7 232,232 43,43" \
  PNG32:"$here/kerno.png"

# The icon theme has no folder for 240 pixels: the installed icon is the same picture, centred on a
# transparent 256-pixel canvas.
convert "$here/kerno.png" -background none -gravity center -extent 256x256 PNG32:"$here/kerno-256.png"
