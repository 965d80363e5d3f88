#!/usr/bin/env bash
# The Debian package on this machine: built from the build tree, installed
# with dpkg -i, found by melt, GStreamer and ffmpeg with no FREI0R_PATH (and
# frayline-render in the path), then removed with dpkg -r, after which every
# file it installed is gone and the folders it shares with other packages
# hold what they held before.
#
#   check_package.sh BUILD_DIR WORK_DIR
#
# It changes the system only between its install and its removal, and removes
# the package on every way out. It skips (exit 77) where it cannot leave the
# machine as it found it: without root (or sudo without a password), with a
# frayline package already installed, or with a frei0r.frayline already
# visible to the clients (a /usr/local install, say). Lintian, where it is
# installed, checks the package first.
set -euo pipefail

build=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work/home"

skip() {
    echo "SKIP: $*"
    exit 77
}

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || skip "needs root or sudo without a password to run dpkg"
    sudo="sudo -n"
fi
for tool in dpkg cpack melt gst-inspect-1.0 ffmpeg; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# dpkg keeps a removed package that has maintainer scripts in its records
# ("config-files") until it is purged: what the records said before is what
# they say after.
status_before=$(dpkg-query -W -f='${Status}' frayline 2>/dev/null || true)
case "$status_before" in
    "" | *not-installed) purge=1 ;;
    *config-files) purge=0 ;;
    *) skip "a frayline package is installed already ($status_before); left alone" ;;
esac

# The clients as a new user runs them: no FREI0R_PATH, an empty home (no
# ~/.frei0r-1), a GStreamer registry of their own so nothing is cached.
client() {
    env -u FREI0R_PATH HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" \
        GST_REGISTRY="$work/gst-registry-$1.bin" "${@:2}"
}
finds() {
    local round=$1 found=()
    client "$round" melt -query filter=frei0r.frayline 2>/dev/null | grep -q '^identifier: frei0r.frayline$' &&
        found+=(melt)
    client "$round" gst-inspect-1.0 frei0r-filter-frayline >/dev/null 2>&1 && found+=(gst-inspect-1.0)
    client "$round" ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x64:rate=25 -frames:v 2 \
        -vf frei0r=frayline -f null - >/dev/null 2>&1 && found+=(ffmpeg)
    echo "${found[*]:-}"
}

before=$(finds before)
[ -z "$before" ] || skip "frei0r.frayline is visible already (to: $before), from outside the package"

# Where the package puts files, as they are now: after removal they must be so again.
roots=(/usr/lib/frei0r-1 /usr/lib/frayline /usr/share/frayline /usr/share/doc/frayline
       /usr/share/kdenlive/effects /usr/share/shotcut/qml/filters /usr/bin/frayline-render)
snapshot() { find "${roots[@]}" 2>/dev/null | sort || true; }
snapshot >"$work/before.txt"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/cpack/frayline_*.deb)

# Lintian's errors are fixed; its warnings are explained in README.md.
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log"; echo "FAIL: lintian reports errors"; exit 1; }
fi

# dpkg takes no lock timeout of its own; apt run by someone else may hold it.
dpkg_retrying() {
    local attempt
    for attempt in $(seq 60); do
        if $sudo dpkg "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
        grep -q 'lock' "$work/dpkg.log" || { cat "$work/dpkg.log"; return 1; }
        sleep 5
    done
    cat "$work/dpkg.log"
    return 1
}
installed=0
remove() {
    if [ "$installed" -eq 1 ]; then
        installed=0
        dpkg_retrying -r frayline
    fi
}
forget() {
    if [ "$purge" -eq 1 ]; then
        purge=0
        dpkg_retrying --purge frayline
    fi
}
trap 'remove; forget' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

installed=1
dpkg_retrying -i "$deb" || { echo "FAIL: dpkg -i $deb"; exit 1; }
dpkg-query -L frayline | sort >"$work/files.txt"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

while read -r path; do
    grep -qxF "$path" "$work/files.txt" || fail "the package does not hold $path"
done <<'PATHS'
/usr/lib/frei0r-1/frayline.so
/usr/lib/frei0r-1/frayline.ffgl
/usr/share/kdenlive/effects/frei0r_frayline.xml
/usr/share/shotcut/qml/filters/frayline/meta.qml
/usr/share/shotcut/qml/filters/frayline/ui.qml
/usr/share/frayline/flowblade/frayline-filter.xml
/usr/bin/frayline-render
PATHS

after=$(finds installed)
[ "$after" = "melt gst-inspect-1.0 ffmpeg" ] ||
    fail "installed, frei0r.frayline is found by [$after], not by melt, gst-inspect-1.0 and ffmpeg"
[ "$(PATH=/usr/bin:/bin sh -c "command -v frayline-render")" = /usr/bin/frayline-render ] ||
    fail "frayline-render is not in /usr/bin"
env -u FREI0R_PATH PATH=/usr/bin:/bin frayline-render --at 1 --set "X Speed=0.8" -o "$work/card.png" ||
    fail "the installed frayline-render does not draw"

remove
case "$(dpkg-query -W -f='${Status}' frayline 2>/dev/null || true)" in
    "" | *config-files | *not-installed) ;;
    *) fail "dpkg -r left the package installed" ;;
esac
while read -r path; do
    # Folders the package shares with others (/usr/share/kdenlive/effects)
    # stay; every file and link it brought must go.
    if [ -e "$path" ] || [ -L "$path" ]; then
        [ -d "$path" ] && [ ! -L "$path" ] || fail "dpkg -r left $path"
    fi
done <"$work/files.txt"
snapshot >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "the package's folders differ from before the install"
gone=$(finds removed)
[ -z "$gone" ] || fail "removed, frei0r.frayline is still found by [$gone]"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "package: $(basename "$deb") installed, found by melt, gst-inspect-1.0 and ffmpeg, removed without a trace"
