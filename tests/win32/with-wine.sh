#!/bin/sh
# Runs a command with Wine ready for it: the prefix named by WINEPREFIX,
# made on first use (once, under a lock), an X display for the windows (a
# private Xvfb when none is set), and a locale of its own, whatever the
# caller's: Wine names the files of the Linux side in the locale's character
# set (in plain C it cannot make "café.jpg"), and takes its Windows code
# page from it (1252 here, as on a Western Windows).
set -eu
unset LANG LANGUAGE
for variable in $(env | sed -n 's/^\(LC_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done
export LC_ALL=C.UTF-8
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix to use}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and their installers ask.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 2560x1600x24" "$@"
  fi
}

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    with_display sh -c 'wineboot -i && wineserver -w'
  fi
) 9>"$WINEPREFIX.lock"

# The Unix side of the links the tests make under Wine, which makes none;
# once the tests are over, their links go, and the folders the tests emptied
# around them.
made="$(mktemp)"
"$(dirname "$0")/link-swapper.sh" "$made" &
swapper=$!
remove_links() {
  kill "$swapper" 2>/dev/null || true
  wait "$swapper" 2>/dev/null || true
  while IFS= read -r link; do
    [ -L "$link" ] || continue
    rm -f "$link"
    # Only a test's own folders: a link at the top of one would otherwise
    # take the temporary folder itself, once empty, with it.
    for folder in "$(dirname "$link")" "$(dirname "$(dirname "$link")")"; do
      case "$folder" in */velmora-test-*) rmdir "$folder" 2>/dev/null || true ;; esac
    done
  done <"$made"
  rm -f "$made"
}
trap remove_links EXIT
with_display "$@"
