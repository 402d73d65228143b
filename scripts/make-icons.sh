#!/usr/bin/env bash
# Renders app/icons/varnok.svg into the PNGs and the Windows .ico kept in the
# repository, so that building needs neither tool. Run after editing the SVG.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick 6 (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../app/icons"

sizes=(16 24 32 48 64 96 128 192 256)
pngs=()
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" varnok.svg -o "varnok-$s.png"
  pngs+=("varnok-$s.png")
done
# ImageMagick stores the 256-pixel image as PNG and the others as 32-bit
# bitmaps with alpha, as Windows expects.
convert-im6.q16 "${pngs[@]}" varnok.ico
