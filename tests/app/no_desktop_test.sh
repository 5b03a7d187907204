#!/bin/sh
# Without a desktop to show its window on (over ssh, in a console), the
# program says so in one line and ends with status 1, rather than having Qt
# abort and suggest reinstalling it: with no display named, and with one
# named that is not there.
set -u
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for display in "" ":97"; do
  if [ -n "$display" ]; then
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" XDG_RUNTIME_DIR="$scratch" \
      "$program" --help > "$scratch/out" 2> "$scratch/err"
  else
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch" \
      "$program" --help > "$scratch/out" 2> "$scratch/err"
  fi
  code=$?
  said="$(cat "$scratch/err")"
  if [ "$code" != 1 ] || [ "$(wc -l < "$scratch/err")" != 1 ] || [ -s "$scratch/out" ] ||
    ! echo "$said" | grep -q "needs a desktop session (X11 or Wayland)"; then
    echo "FAIL with DISPLAY='$display': status $code, said: $said" >&2
    status=1
  fi
done
exit "$status"
