#!/bin/sh
# gst-inspect-1.0 describes the frayline element with no EGL at all (the
# element's parameters need no GL), the same as with EGL; and a registry
# written by a scan without EGL still has the element in a later run with
# EGL.
#
#   gst_describe.sh MODULE_DIR WORK_DIR
set -eu
modules=$1
work=$2
command -v gst-inspect-1.0 >/dev/null 2>&1 || { echo "no gst-inspect-1.0"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
export FREI0R_PATH="$modules"
unset DISPLAY
# glvnd given a vendor file that does not exist: no EGL driver at all.
noEgl="$work/no-vendor.json"

GST_REGISTRY="$work/fresh-without.bin" __EGL_VENDOR_LIBRARY_FILENAMES="$noEgl" \
    gst-inspect-1.0 frei0r-filter-frayline >"$work/without.txt" 2>"$work/without.err" || {
    echo "FAIL: without EGL, gst-inspect-1.0 does not find the element:"; cat "$work/without.err"; exit 1; }
GST_REGISTRY="$work/fresh-with.bin" \
    gst-inspect-1.0 frei0r-filter-frayline >"$work/with.txt" 2>"$work/with.err"
# The element's description and every parameter with its default, the same
# either way (the registry file names aside).
if ! diff "$work/with.txt" "$work/without.txt" >"$work/diff.txt"; then
    echo "FAIL: the description without EGL differs:"; cat "$work/diff.txt"; exit 1
fi
grep -q "x-speed" "$work/without.txt" || { echo "FAIL: no x-speed parameter"; exit 1; }

# The registry the scan without EGL wrote, read again with EGL.
GST_REGISTRY="$work/fresh-without.bin" gst-inspect-1.0 frei0r-filter-frayline >/dev/null 2>&1 || {
    echo "FAIL: a registry written without EGL lacks the element later"; exit 1; }
echo "gst-inspect-1.0 describes the element without EGL, the same as with it"
