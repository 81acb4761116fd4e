#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what desktops read there.
# Usage: desktop-files.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (scripts/setup installs it)"
    # Under CI a missing validator is a missing install step, not a reason to skip.
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
  fi
done

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  rm -f "$prefix.log"
  echo "FAIL: cmake --install"
  exit 1
fi
rm -f "$prefix.log"
share=$prefix/share

# The launcher: no error, no warning, not even a hint.
desktop=$share/applications/velvane.desktop
if [ ! -f "$desktop" ]; then
  fail "no $desktop"
else
  report=$(desktop-file-validate "$desktop" 2>&1)
  [ $? -eq 0 ] && [ -z "$report" ] || fail "desktop-file-validate: $report"
fi

# The software centre's entry, and what it points at.
metainfo=$(ls "$share"/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
if [ -z "$metainfo" ]; then
  fail "no metainfo file under $share/metainfo"
else
  appstreamcli validate --no-net --no-color "$metainfo" || fail "appstreamcli validate $metainfo"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  [ -f "$share/applications/$launchable" ] || fail "launchable '$launchable' is not installed"
  grep -q '<screenshot type="default">' "$metainfo" || fail "no default screenshot"
fi

# Every icon size the launcher's Icon= name resolves to, at its own size.
icon=$(sed -n 's/^Icon=//p' "$desktop" 2>/dev/null)
[ "$icon" = "velvane" ] || fail "the launcher's icon is '$icon'"
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then
    fail "no $png"
    continue
  fi
  # The PNG header's width and height: big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x${height}"
done
svg=$share/icons/hicolor/scalable/apps/$icon.svg
grep -q '<svg' "$svg" 2>/dev/null || fail "no scalable icon at $svg"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "desktop files: launcher, metainfo and $icon's icons are valid"
