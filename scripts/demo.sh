#!/usr/bin/env bash
# The first command to run: installs what is missing, builds the plugin and
# frayline-render, and draws pictures of the effect into out/demo/: the
# built-in test card at the default parameters, a contact sheet for each
# main parameter (the card under five values of it, the others at their
# defaults), an animated picture of the card drifting, and a short clip
# through ffmpeg's frei0r filter. The pictures in README.md are copies of
# these (docs/demo/). Every run draws the same pixels: the tool sets the
# plugin's clock.
set -euo pipefail
cd "$(dirname "$0")/.."

# The native toolchain and ffmpeg (for the animation) are all the demo needs;
# scripts/test.sh adds the cross-build ones.
scripts/deps.sh --demo
cmake --preset linux-x64 >/dev/null
cmake --build --preset linux-x64 --target frayline-render frayline_frei0r

render=build/linux-x64/frayline-render
out=out/demo
mkdir -p "$out"

pictures=()
still() {
    "$render" "${@:2}" -o "$out/$1.png"
    pictures+=("$out/$1.png")
}
sheet() {
    "$render" --sweep "$2" "${@:3}" -o "$out/sweep-$1.png"
    pictures+=("$out/sweep-$1.png")
}

still testcard
sheet x-distortion "X Distortion=0:1:5"
sheet y-distortion "Y Distortion=0:1:5"
sheet strength-x "Strength X=0:1:5"
sheet frequence "Frequence=0:1:5"
sheet random-strength "Random Strength=0:1:5"
# Offset mode moves by 2 * strength - 1: nothing at the default strength.
sheet strength-x-offset-mode "Strength X=0:1:5" --set "Random Mode=1"

# Three seconds at 12 frames per second: the noise drifts (X Speed 0.8) while
# X Distortion rises from 0 to 0.5 and falls back (keyframes). The frames
# become one looping GIF, a third smaller, with one palette for the clip.
frames="$out/drift"
rm -rf "$frames"
mkdir -p "$frames"
"$render" --frames 36 --fps 12 --set "X Speed=0.8" --set "X Distortion=0@0,0.5@1.5,0@3" -q \
    -o "$frames/f-%03d.png"
ffmpeg -v error -y -framerate 12 -i "$frames/f-%03d.png" \
    -vf "scale=400:-1:flags=lanczos,split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse=dither=none" \
    -loop 0 "$out/drift.gif"
pictures+=("$out/drift.gif" "$frames/f-000.png ... f-035.png")

# The same effect inside ffmpeg, through the frei0r module: four seconds of
# ffmpeg's testsrc2 with the pattern drifting right (X Speed 0.8) and the
# drift following the clip's own time.
FREI0R_PATH=build/linux-x64/frei0r-1 ffmpeg -v error -nostdin -y \
    -f lavfi -i testsrc2=s=640x360:r=25 -t 4 \
    -vf "frei0r=frayline:0.25|0|0.5|0.5|0.25|0.25|0.8|0.5|n|n|n" \
    -pix_fmt yuv420p "$out/frei0r-testsrc2.mp4"
pictures+=("$out/frei0r-testsrc2.mp4")

echo
echo "Pictures:"
printf '  %s\n' "${pictures[@]}"
