#!/usr/bin/env bash
# Remakes the window picture and the class icon in res/ with ImageMagick:
#   res/pelavo.bmp  bitmap 102: 432 x 288, 256 colours, run-length encoded (RLE8)
#   res/pelavo.ico  group icon 103: one 32 x 32 image of 16 colours
# The results are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/../res"
convert=/usr/bin/convert

# A wedge of rainbow sheen on the disc: centre, radius, from and to angle (degrees).
wedge() {
  awk -v cx="$1" -v cy="$2" -v r="$3" -v a="$4" -v b="$5" 'BEGIN { pi = atan2(0, -1)
    printf "path \"M %g,%g L %.1f,%.1f A %g,%g 0 0,1 %.1f,%.1f Z\"", cx, cy,
      cx + r * cos(a * pi / 180), cy + r * sin(a * pi / 180), r, r,
      cx + r * cos(b * pi / 180), cy + r * sin(b * pi / 180) }'
}

# The picture: a disc on the left, the name on the right, on a night-blue ground.
x=136 y=146 r=104
"$convert" -size 432x288 gradient:'#101c3c'-'#2a1f5c' \
  -fill '#0a1128' -draw "circle $((x + 5)),$((y + 7)) $((x + 5)),$((y + 7 - r - 3))" \
  -fill '#9aa6b8' -draw "circle $x,$y $x,$((y - r - 3))" \
  -fill '#dde4ec' -draw "circle $x,$y $x,$((y - r))" \
  -fill 'rgba(255,150,220,0.45)' -draw "$(wedge $x $y $r 300 345)" \
  -fill 'rgba(120,220,255,0.45)' -draw "$(wedge $x $y $r 255 300)" \
  -fill 'rgba(255,235,140,0.50)' -draw "$(wedge $x $y $r 120 165)" \
  -fill 'rgba(150,255,190,0.45)' -draw "$(wedge $x $y $r 75 120)" \
  -fill none -stroke 'rgba(150,165,185,0.6)' -strokewidth 1 \
  -draw "circle $x,$y $x,$((y - 86))" -draw "circle $x,$y $x,$((y - 66))" -stroke none \
  -fill '#f4f7fb' -draw "circle $x,$y $x,$((y - 36))" \
  -fill '#b3bdcb' -draw "circle $x,$y $x,$((y - 30))" \
  -fill '#182048' -draw "circle $x,$y $x,$((y - 12))" \
  -font DejaVu-Sans-Bold -pointsize 37 -fill '#ffffff' -annotate +258+128 'Ostrine' \
  -fill '#ffc36b' -annotate +258+172 'Pelavo' \
  -fill '#8fa2d6' -draw 'rectangle 260,188 404,189' \
  -font DejaVu-Sans -pointsize 13 -fill '#c8d2f0' -annotate +260+210 'CD audio link player' \
  -dither None -type Palette -colors 256 -compress RLE BMP3:pelavo.bmp

# The icon: the same disc, small; the corners are transparent.
c=15.5
"$convert" -size 32x32 xc:none \
  -fill '#7d8aa0' -draw "circle $c,$c $c,0.5" \
  -fill '#dde4ec' -draw "circle $c,$c $c,1.5" \
  -fill '#8fdcff' -draw "$(wedge $c $c 14 270 330)" \
  -fill '#ffa6dc' -draw "$(wedge $c $c 14 90 150)" \
  -fill '#f4f7fb' -draw "circle $c,$c $c,9.5" \
  -fill '#182048' -draw "circle $c,$c $c,12.5" \
  -channel A -threshold 50% +channel \
  -dither None -colors 16 -type PaletteAlpha pelavo.ico
