#!/bin/sh
# The Unix side of a swap that the Windows stand-in tool asks for under
# Wine, which makes no symbolic links itself: for each request in the Wine
# prefix's C:\velmora-swaps (two lines, the Unix paths of a folder and of
# what a link in its place should lead to), renames the folder to
# FOLDER.moved, puts the link in its place and answers with a .done file.
# Each link made is noted in the file named by the first argument, since
# Wine cannot remove them either. Runs until it is killed.
set -u
made="$1"
requests="$WINEPREFIX/drive_c/velmora-swaps"
mkdir -p "$requests"
while :; do
  for request in "$requests"/*.request; do
    [ -f "$request" ] || continue
    folder="$(sed -n 1p "$request")"
    target="$(sed -n 2p "$request")"
    mv "$folder" "$folder.moved" && ln -s "$target" "$folder" && printf '%s\n' "$folder" >>"$made"
    mv "$request" "${request%.request}.done"
  done
  sleep 0.02
done
