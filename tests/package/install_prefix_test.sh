#!/bin/sh
# `cmake --install` to a prefix other than the one configured: the program's
# exiftool.exe link still leads to Debian's /usr/bin/exiftool, from every
# prefix, with or without DESTDIR, and the install manifest lists it.
set -eu
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for prefix in /usr /usr/local /opt/velmora "/opt/my apps/velmora"; do
  root="$scratch/root"
  rm -rf "$root"
  DESTDIR="$root" cmake --install "$build" --prefix "$prefix" > /dev/null
  link="$prefix/lib/velmora/exiftool.exe"
  target="$(readlink "$root$link")" || fail "$prefix: no link at $link"
  case "$target" in /*) fail "$prefix: the link is absolute: $target" ;; esac
  # Resolved where it will be, not in the scratch root.
  [ "$(realpath -m -s "$(dirname "$link")/$target")" = /usr/bin/exiftool ] ||
    fail "$prefix: $link -> $target leads elsewhere"
  grep -qxF "$root$link" "$build/install_manifest.txt" || fail "$prefix: not in the manifest"
done

# Straight into a prefix, as a user without root would.
cmake --install "$build" --prefix "$scratch/home prefix" > /dev/null
[ "$(readlink -f "$scratch/home prefix/lib/velmora/exiftool.exe")" = "$(readlink -f /usr/bin/exiftool)" ] ||
  fail "an install into $scratch/home prefix does not reach /usr/bin/exiftool"
echo "PASS"
