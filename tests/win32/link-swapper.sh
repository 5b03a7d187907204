#!/bin/sh
# The Unix side of a swap that the Windows stand-in tool asks for under
# Wine, which makes no symbolic links itself: for each request in the Wine
# prefix's C:\velmora-swaps (two lines, the Unix paths of a folder and of
# what a link in its place should lead to), renames the folder to
# FOLDER.moved, puts the link in its place and answers with a .done file.
# Runs until it is killed.
set -u
requests="$WINEPREFIX/drive_c/velmora-swaps"
mkdir -p "$requests"
while :; do
  for request in "$requests"/*.request; do
    [ -f "$request" ] || continue
    folder="$(sed -n 1p "$request")"
    target="$(sed -n 2p "$request")"
    mv "$folder" "$folder.moved" && ln -s "$target" "$folder"
    mv "$request" "${request%.request}.done"
  done
  sleep 0.02
done
