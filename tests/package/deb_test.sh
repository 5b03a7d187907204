#!/bin/sh
# The .deb as a Debian user gets it: lintian finds nothing to say, not even
# a pedantic or informational hint; every file is where the desktop entry,
# the AppStream data and the manual page say; the installed program starts
# on a Wayland-only session (weston's headless compositor) with the desktop
# id as its app id, and on X11, where its window class is its name and
# where, started from a folder of its own, it cleans a photo with the real
# exiftool. Runs under an X server (xvfb-run): the program has no command
# line, so the photo is typed into its window.
set -eu
deb="$1"
scratch="$(mktemp -d)"
program_pid=""
compositor_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

hints="$(lintian --pedantic --display-info "$deb" 2>/dev/null)" || fail "lintian"
[ -z "$hints" ] || fail "lintian: $hints"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-wayland || fail "qt6-wayland is not recommended"

root="$scratch/root"
dpkg -x "$deb" "$root"

desktop="$root/usr/share/applications/org.example.velmora.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
program="$(sed -n 's/^Exec=//p' "$desktop")"
[ -x "$root/usr/bin/$program" ] || fail "Exec=$program is not in /usr/bin"
[ "$(readlink "$root/usr/bin/$program")" = "../lib/velmora/velmora" ] || fail "bin link"
desktop_id="$(basename "$desktop" .desktop)"
# On X11 the window class follows the program's name, which the session
# manager also restarts it by.
[ "$(sed -n 's/^StartupWMClass=//p' "$desktop")" = "$program" ] || fail "StartupWMClass"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
for size in 16 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "scalable icon"

metainfo="$root/usr/share/metainfo/org.example.velmora.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "AppStream launchable"
grep -q "<binary>$program</binary>" "$metainfo" || fail "AppStream binary"

manual="$root/usr/share/man/man1/$program.1.gz"
text="$(MANWIDTH=80 man --warnings -l "$manual" 2>"$scratch/man-warnings")"
[ ! -s "$scratch/man-warnings" ] || fail "manual page: $(cat "$scratch/man-warnings")"
# As read, not as laid out: a phrase may break across lines, a word be
# hyphenated at a line's end, and groff (1.23 on) widens the blanks of a
# justified line.
text="$(printf '%s\n' "$text" | tr -s '[:space:]' ' ' | sed 's/\([a-z]\)- \([a-z]\)/\1\2/g')"
for said in "exiftool.exe" "/usr/lib/velmora" "/usr/bin/exiftool" "No backup copy is kept" \
  "content, not its name" "stays as it was" "modification time" "IMG_0002.JPG" "REPORTING BUGS" \
  "still in the list" "_exiftool_tmp" "EXIFTOOL_HOME" "take turns"; do
  echo "$text" | grep -q -- "$said" || fail "the manual page does not say $said"
done
# Where the manual page says the tool is.
[ "$(readlink "$root/usr/lib/velmora/exiftool.exe")" = "../../bin/exiftool" ] ||
  fail "exiftool.exe link"
for doc in copyright changelog.gz; do
  [ -f "$root/usr/share/doc/velmora/$doc" ] || fail "/usr/share/doc/velmora/$doc"
done

# The package's dependency, as installed: Debian's exiftool.
ln -s /usr/bin/exiftool "$root/usr/bin/exiftool"
mkdir "$scratch/photos"
photo="$scratch/photos/portrait.jpg"
convert -size 160x120 gradient:red-blue "$photo"
exiftool -q -overwrite_original -GPSLatitude=48.8584 -GPSLatitudeRef=N -Artist=Someone \
  -Orientation#=6 "$photo"

# A Wayland-only session: no X server to fall back on. The program runs
# there, natively, and tells the compositor its desktop id.
runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=velmora-test \
  --idle-time=0 > "$scratch/weston.log" 2>&1 &
compositor_pid=$!
for _ in $(seq 100); do [ -S "$runtime/velmora-test" ] && break; sleep 0.1; done
[ -S "$runtime/velmora-test" ] || fail "weston did not start: $(cat "$scratch/weston.log")"
env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=velmora-test \
  WAYLAND_DEBUG=client "$root/usr/bin/$program" > "$scratch/wayland.log" 2>&1 &
program_pid=$!
for _ in $(seq 100); do
  grep -q "set_app_id(\"$desktop_id\")" "$scratch/wayland.log" && break
  sleep 0.1
done
grep -q "set_app_id(\"$desktop_id\")" "$scratch/wayland.log" ||
  fail "no window on Wayland: $(grep -v '^\[' "$scratch/wayland.log" | tail -n 5)"
sleep 0.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended on Wayland"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
kill "$compositor_pid"
compositor_pid=""

# Started from a folder with no exiftool.exe in it, as from a terminal.
cd "$scratch/photos"
"$root/usr/bin/$program" &
program_pid=$!
wait_for_window() {  # a visible window whose name matches $1
  for _ in $(seq 100); do
    found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)" || true
    [ -n "$found" ] && echo "$found" && return 0
    sleep 0.1
  done
  return 1
}
window="$(wait_for_window '^Velmora 1\.1')" || fail "the main window did not show"
[ "$(xprop -id "$window" WM_CLASS)" = "WM_CLASS(STRING) = \"$program\", \"$program\"" ] ||
  fail "the window's class: $(xprop -id "$window" WM_CLASS)"
xdotool windowfocus --sync "$window"
xdotool type --delay 5 "$photo"
xdotool key Return
wait_for_window '^Velmora$' > /dev/null || fail "no message box after the run"
xdotool key Return

[ "$(exiftool -s3 -Orientation# "$photo")" = "6" ] || fail "the orientation was lost"
[ -z "$(exiftool -s3 -GPSLatitude -Artist "$photo")" ] || fail "the photo still has its GPS data"
echo "PASS: $(basename "$deb")"
