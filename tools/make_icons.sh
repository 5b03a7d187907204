#!/bin/sh
# Renders Velmora's icon from its one source, assets/org.example.velmora.svg:
# the PNG sizes desktops ask for, with librsvg's rsvg-convert, and the
# Windows icon, with ImageMagick's convert. The results are committed; run
# this again after changing the drawing. Writes into the assets folder, or
# into the folder given (the test that the committed files are current).
set -eu
source_dir="$(cd "$(dirname "$0")/../assets" && pwd)"
out="${1:-$source_dir}"
svg="$source_dir/org.example.velmora.svg"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$out/icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$out/icons/${size}x${size}/org.example.velmora.png"
done
# The sizes Windows shows at 100 % to 200 % (small icons of 16, 20, 24 and
# 32 pixels, large ones of 32, 40, 48 and 64) and in Explorer's large
# views. 20 and 40 are no sizes of the desktops' icon themes: rendered for
# the .ico alone.
windows_only="$(mktemp -d)"
trap 'rm -rf "$windows_only"' EXIT
for size in 20 40; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$windows_only/$size.png"
done
/usr/bin/convert "$out/icons/16x16/org.example.velmora.png" "$windows_only/20.png" \
  "$out/icons/24x24/org.example.velmora.png" "$out/icons/32x32/org.example.velmora.png" \
  "$windows_only/40.png" "$out/icons/48x48/org.example.velmora.png" \
  "$out/icons/64x64/org.example.velmora.png" "$out/icons/256x256/org.example.velmora.png" \
  "$out/velmora.ico"
