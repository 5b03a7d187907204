#!/bin/sh
# Runs a test program as a user who is not root, when run by root (who may
# write where nobody else may). Should the program's folder be closed to
# that user, as a clone in root's home is, it runs from a copy.
set -eu
program=$1
shift
if [ "$(id -u)" != 0 ]; then exec "$program" "$@"; fi
if runuser -u nobody -- test -x "$program"; then exec runuser -u nobody -- "$program" "$@"; fi
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
chmod 755 "$copy"
cp "$program" "$copy/"
runuser -u nobody -- "$copy/$(basename "$program")" "$@"
