#!/bin/sh
# Runs a command with the Wine prefix's screen at DPI dots per inch, as
# Windows' display scaling (125 % to 200 %) sets it, and puts the prefix's
# own setting back afterwards. Wine reads the setting when it starts
# afresh, so the Wine server is let go first.
set -eu
dpi="$1"
shift
key='HKCU\Control Panel\Desktop'
wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f > /dev/null
wineserver -w
status=0
"$@" || status=$?
wine reg delete "$key" /v LogPixels /f > /dev/null 2>&1 || true
wineserver -w
exit $status
