#!/bin/sh
# Every committed icon file is what its one source, the SVG, renders to
# today: a drawing changed without running tools/make_icons.sh fails here.
set -eu
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$source_dir/tools/make_icons.sh" "$scratch"
status=0
# The pixels of each of an icon's images: ImageMagick's releases store
# the same image in an icon in more than one way (the 256-pixel one as PNG
# or as a bitmap).
pixels() {
  frames="$(identify -format '%p ' "$1")"
  for frame in $frames; do convert "$1[$frame]" -depth 8 rgba:- | md5sum; done
}
for file in $(cd "$scratch" && find . -type f | sort); do
  case "$file" in
    *.ico) [ "$(pixels "$scratch/$file")" = "$(pixels "$source_dir/assets/$file")" ] ;;
    *) cmp -s "$scratch/$file" "$source_dir/assets/$file" ;;
  esac || {
    echo "assets/$file is not what the SVG renders to" >&2
    status=1
  }
done
# The Windows icon holds an image of its own for every size Windows shows.
sizes="$(identify -format '%w ' "$source_dir/assets/velmora.ico")"
[ "$sizes" = "16 20 24 32 40 48 64 256 " ] || {
  echo "assets/velmora.ico holds the sizes $sizes" >&2
  status=1
}
exit $status
