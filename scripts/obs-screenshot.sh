#!/usr/bin/env bash
# Takes docs/obs/filters.png: OBS Studio's filter window with Frayline on an
# image source, in OBS itself under Xvfb. Installs the module as a user would
# (~/.config/obs-studio/plugins/frayline/bin/64bit/, in a home of its own),
# starts OBS on a scene collection with the filter already on the source,
# opens the source's filters with xdotool and grabs the window with ffmpeg.
# Not run in CI: it starts the whole OBS (about 30 s on 2 cores).
#
#   scripts/obs-screenshot.sh [BUILD_DIR]     (default build/linux-x64)
#
# Needs obs-studio, xvfb, xdotool and ffmpeg (apt-get install xdotool).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux-x64}
out=docs/obs/filters.png

for program in obs Xvfb xdotool ffmpeg; do
    command -v "$program" >/dev/null || { echo "obs-screenshot: $program is not installed" >&2; exit 1; }
done
cmake --build "$build" --target frayline_obs >/dev/null

home=$(mktemp -d)
xvfb=""
obs=""
cleanup() {
    [ -n "$obs" ] && kill "$obs" 2>/dev/null && wait "$obs" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

# The per-user install, as the README gives it.
config="$home/.config/obs-studio"
mkdir -p "$config/plugins/frayline/bin/64bit" "$config/basic/scenes" "$config/basic/profiles/Frayline"
cp "$build"/obs-plugins/frayline/bin/64bit/frayline.{so,ffgl} "$config/plugins/frayline/bin/64bit/"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=1280x720 -frames:v 1 "$home/picture.png"

# No first-run wizard (LastVersion: OBS 29.0.2 ran here before), no update
# check, one scene with the picture and the filter.
cat >"$config/global.ini" <<EOF
[General]
FirstRun=false
LastVersion=$((0x1D000002))
EnableAutoUpdates=false
ConfirmOnExit=false

[Basic]
Profile=Frayline
ProfileDir=Frayline
SceneCollection=Frayline
SceneCollectionFile=Frayline
EOF
cat >"$config/basic/profiles/Frayline/basic.ini" <<EOF
[General]
Name=Frayline

[Video]
BaseCX=1280
BaseCY=720
OutputCX=1280
OutputCY=720
FPSCommon=30
EOF
cat >"$config/basic/scenes/Frayline.json" <<EOF
{
  "name": "Frayline",
  "current_scene": "Scene",
  "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "name": "Scene", "uuid": "9f0c5b2e-0000-4000-8000-000000000001",
     "settings": {"id_counter": 1, "items": [{"name": "Picture", "id": 1, "visible": true,
       "source_uuid": "9f0c5b2e-0000-4000-8000-000000000002",
       "pos": {"x": 0, "y": 0}, "scale": {"x": 1, "y": 1}, "align": 5}]}},
    {"id": "image_source", "name": "Picture", "uuid": "9f0c5b2e-0000-4000-8000-000000000002",
     "settings": {"file": "$home/picture.png"},
     "filters": [{"id": "frayline_filter", "name": "Frayline",
                  "uuid": "9f0c5b2e-0000-4000-8000-000000000003",
                  "settings": {"x_distortion": 0.4, "frequence": 0.6, "x_speed": 0.7}}]}
  ]
}
EOF

# A display nobody else uses.
display=180
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

HOME="$home" obs --disable-updater --disable-shutdown-check >"$home/obs.log" 2>&1 &
obs=$!
timeout 90 xdotool search --sync --onlyvisible --name '^OBS ' >/dev/null
sleep 8
grep -q "\[frayline\] 'Frayline': " "$home/obs.log" || {
    echo "obs-screenshot: the filter did not draw; OBS said:" >&2
    grep -i frayline "$home/obs.log" >&2 || true
    exit 1
}

# The source in the Sources dock, then Filters in the bar under the preview
# (OBS 29's default layout on a 1600x900 screen, no window manager).
window=""
for _ in $(seq 10); do
    xdotool mousemove 274 531 click 1
    sleep 1
    xdotool mousemove 371 450 click 1
    sleep 2
    window=$(xdotool search --name "^Filters for" | head -1) && [ -n "$window" ] && break
done
[ -n "$window" ] || {
    ffmpeg -loglevel error -y -f x11grab -video_size 1600x900 -i ":$display" -frames:v 1 /tmp/obs-screenshot-failed.png
    echo "obs-screenshot: the filter window did not open (the screen: /tmp/obs-screenshot-failed.png)" >&2
    exit 1
}
xdotool windowmove "$window" 0 0 windowsize "$window" 1000 900
xdotool mousemove 1590 890
sleep 4

mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -video_size 1000x900 -i ":$display+0,0" -frames:v 1 "$out"
echo "obs-screenshot: wrote $out"
