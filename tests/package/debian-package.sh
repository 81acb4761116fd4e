#!/usr/bin/env bash
# Builds the Debian package from a finished build, has lintian check it, installs it into a
# scratch root with dpkg, runs the installed program and removes the package.
# Usage: debian-package.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

skip() {
  echo "$*"
  # Under CI a missing tool is a missing install step, not a reason to skip.
  [ "${CI:-}" = "true" ] && exit 1
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}
# Every tool runs in a process group of its own that a timeout ends whole.
run() {
  local seconds=$1
  shift
  timeout --kill-after=5 "$seconds" setsid --wait "$@"
}

for tool in cpack dpkg dpkg-deb lintian dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
# dpkg sets owners and modes as the package gives them, which takes root.
[ "$(id -u)" -eq 0 ] || skip "installing a package into a scratch root needs root"

run 200 cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/velvane_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/velvane ./usr/share/man/man1/velvane.1.gz \
  ./usr/share/applications/velvane.desktop ./usr/share/metainfo/com.marrowfern.velvane.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/velvane.svg ./usr/share/doc/velvane/copyright; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done

# Errors only: warnings (hardening flags of a RelWithDebInfo build, say) are not a verdict.
run 200 lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports errors"; }
grep '^W:' "$work/lintian.log"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The scratch root has none of the libraries' packages: their files are the host's.
run 60 dpkg --root="$root" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i"; }

installed=$root/usr/bin/velvane
[ -x "$installed" ] || fail "$installed is not there"
[ "$(run 20 "$installed" --version)" = "velvane $version" ] || fail "the installed --version"
run 20 "$installed" --help | grep -q -- '--name' || fail "the installed --help"
run 20 "$installed" --no-such-option 2>/dev/null
[ $? -eq 2 ] || fail "an unknown option does not exit with 2"
zcat "$root/usr/share/man/man1/velvane.1.gz" | grep -q '^\.SH OPTIONS' || fail "the manual"

run 60 dpkg --root="$root" -r velvane >"$work/dpkg-r.log" 2>&1 ||
  { cat "$work/dpkg-r.log"; fail "dpkg -r"; }
left=$(find "$root/usr" -type f 2>/dev/null)
[ -z "$left" ] || fail "removing the package left: $left"
echo "package $(basename "$deb"): built, lintian-clean, installed, run and removed"
