#!/bin/sh
# The GLX client (GlxClient.cpp) under Xvfb: its context untouched, and its
# frames the ones frayline-render --raw draws of the same input at the same
# times.
#
#   glx_client.sh CLIENT MODULE RENDER PLUGIN WORK_DIR
set -eu
client=$1 module=$2 render=$3 plugin=$4 work=$5
command -v xvfb-run >/dev/null 2>&1 || { echo "no xvfb-run"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
width=96 height=64 frames=6
xvfb-run -a "$client" "$module" $width $height $frames "$work/in.rgba" "$work/out.rgba"
"$render" --plugin "$plugin" -q --raw ${width}x$height --fps 25 \
    --set 0=0.4 --set 1=0.2 --set 2=0.3 --set 3=0.6 --set 4=0.35 --set 5=0.45 --set 6=0.8 \
    --set 7=0.3 <"$work/in.rgba" >"$work/expected.rgba"
if ! cmp "$work/out.rgba" "$work/expected.rgba"; then
    echo "FAIL: the GLX client's frames differ from frayline-render's"
    exit 1
fi
if cmp -s "$work/out.rgba" "$work/in.rgba"; then
    echo "FAIL: the effect changed nothing: the comparison proves nothing"
    exit 1
fi
echo "GLX client: $frames frames equal to frayline-render's, its context untouched"
