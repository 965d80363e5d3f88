#!/usr/bin/env bash
# Screenshots of Frayline applied to a clip in Kdenlive, Shotcut and Pitivi,
# each with its effect panel open, into docs/editors/*.png.
#
#   scripts/screenshots.sh [kdenlive|shotcut|pitivi]...   (default: all three)
#
# Not part of CI: it installs the editors (about 270 Debian packages with
# Flowblade, as root), and each takes tens of seconds to start. It runs them
# under Xvfb, clicks through them with xdotool and takes the screen with xwd.
# For the time it runs it installs the Debian package built from
# build/linux-x64 (Shotcut reads only system folders), and purges it on the
# way out; a frayline package installed before is used as it is.
#
# Flowblade is not driven yet: it opens no project but its own pickled
# files, so the clip would have to be added through its menus, and its GTK
# pop-up menus draw black under Xvfb here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

editors=("$@")
[ ${#editors[@]} -gt 0 ] || editors=(kdenlive shotcut pitivi)
for editor in "${editors[@]}"; do
    case "$editor" in
        kdenlive | shotcut | pitivi) ;;
        *) echo "usage: $0 [kdenlive|shotcut|pitivi]..." >&2; exit 2 ;;
    esac
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Everything under one X server of our own, at one size.
if [ -z "${FRAYLINE_SCREENSHOTS_X:-}" ]; then
    packages=(kdenlive shotcut pitivi ges1.0-tools dbus-daemon xvfb xauth xdotool imagemagick x11-apps ffmpeg melt)
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "screenshots: installing ${missing[*]}"
        $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
            --no-install-recommends --no-remove "${missing[@]}" >/dev/null
    fi
    FRAYLINE_SCREENSHOTS_X=1 exec xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" "$0" "${editors[@]}"
fi

started=$SECONDS
work=$root/build/screenshots
out=$root/docs/editors
rm -rf "$work"
mkdir -p "$work" "$out"

# --- What the editors need from us, for the time the script runs ----------

installed_package=0
editor_pid=""
cleanup() {
    if [ -n "$editor_pid" ]; then
        kill -KILL -- "-$editor_pid" 2>/dev/null || true
    fi
    if [ "$installed_package" -eq 1 ]; then
        $sudo dpkg --purge frayline >/dev/null
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! dpkg-query -W -f='${db:Status-Abbrev}' frayline 2>/dev/null | grep -q '^ii'; then
    cmake --build --preset linux-x64 >/dev/null
    cpack --config build/linux-x64/CPackConfig.cmake -G DEB -B "$work/package" >"$work/cpack.log" 2>&1
    installed_package=1
    $sudo dpkg -i "$work"/package/frayline_*.deb >/dev/null
fi

# A 640x360 test clip, 8 s, as a user would bring one.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=8 \
    -c:v libx264 -pix_fmt yuv420p "$work/clip.mp4"

# --- Driving an editor -------------------------------------------------------

# start_editor NAME WINDOW-PATTERN COMMAND...: runs the editor with a
# home of its own (a first start, every time), waits for its main window and
# makes it fill the screen.
start_editor() {
    local name=$1 pattern=$2 window=""
    shift 2
    mkdir -p "$work/home-$name"
    # A process group of its own, so that its helpers (a D-Bus session)
    # end with it.
    HOME="$work/home-$name" XDG_CONFIG_HOME="$work/home-$name/.config" \
        XDG_DATA_HOME="$work/home-$name/.local/share" XDG_CACHE_HOME="$work/home-$name/.cache" \
        setsid "$@" >"$work/$name.log" 2>&1 &
    editor_pid=$!
    for _ in $(seq 240); do
        # By title or class: Kdenlive's title is not in WM_NAME.
        window=$( (xdotool search --onlyvisible --name "$pattern" || xdotool search --onlyvisible --class "$pattern") 2>/dev/null | tail -1 || true)
        [ -n "$window" ] && break
        kill -0 "$editor_pid" 2>/dev/null || { echo "screenshots: $name ended; see $work/$name.log" >&2; exit 1; }
        sleep 1
    done
    if [ -z "$window" ]; then
        echo "screenshots: no $name window after 240 s; the windows there are:" >&2
        xdotool search --onlyvisible --name '.' getwindowname %@ >&2 || true
        exit 1
    fi
    xdotool windowmove "$window" 0 0 windowsize "$window" 1600 900
    echo "$window"
}

# Several editors ignore SIGTERM (Kdenlive does); nothing of theirs is kept.
stop_editor() {
    kill -KILL -- "-$editor_pid" 2>/dev/null || true
    wait "$editor_pid" 2>/dev/null || true
    editor_pid=""
}

click() {
    xdotool mousemove "$1" "$2" click 1
    sleep "${3:-2}"
}

shot() {
    xwd -root -silent | convert xwd:- "$out/$1.png"
    echo "screenshots: docs/editors/$1.png"
}

# The values every editor shows: a visible displacement, drifting.
values=(0.4 0.2 0.5 0.5 0.25 0.25 0.8 0.3 0 0 0)

# --- Shotcut: a project with the filter on the clip in the timeline ----------
shoot_shotcut() {
    local filter="" i
    for i in "${!values[@]}"; do
        filter+="      <property name=\"$i\">${values[$i]}</property>"$'\n'
    done
    cat >"$work/shotcut.mlt" <<MLT
<?xml version="1.0" standalone="no"?>
<mlt LC_NUMERIC="C" version="7.12.0" title="Frayline" producer="main_bin">
  <profile description="640x360 25fps" width="640" height="360" progressive="1" sample_aspect_num="1" sample_aspect_den="1" display_aspect_num="16" display_aspect_den="9" frame_rate_num="25" frame_rate_den="1" colorspace="709"/>
  <playlist id="main_bin">
    <property name="xml_retain">1</property>
  </playlist>
  <producer id="black" in="00:00:00.000" out="00:00:07.960">
    <property name="length">00:00:08.000</property>
    <property name="eof">pause</property>
    <property name="resource">0</property>
    <property name="mlt_service">color</property>
    <property name="mlt_image_format">rgba</property>
  </producer>
  <playlist id="background">
    <entry producer="black" in="00:00:00.000" out="00:00:07.960"/>
  </playlist>
  <chain id="chain0" out="00:00:07.960">
    <property name="length">00:00:08.000</property>
    <property name="resource">$work/clip.mp4</property>
    <property name="mlt_service">avformat-novalidate</property>
    <property name="audio_index">-1</property>
    <property name="video_index">0</property>
    <filter id="filter0" out="00:00:07.960">
$filter      <property name="mlt_service">frei0r.frayline</property>
    </filter>
  </chain>
  <playlist id="playlist0">
    <property name="shotcut:video">1</property>
    <property name="shotcut:name">V1</property>
    <entry producer="chain0" in="00:00:00.000" out="00:00:07.960"/>
  </playlist>
  <tractor id="tractor0" title="Frayline" in="00:00:00.000" out="00:00:07.960">
    <property name="shotcut">1</property>
    <track producer="background"/>
    <track producer="playlist0"/>
  </tractor>
</mlt>
MLT
    start_editor shotcut 'shotcut.mlt - Shotcut' shotcut "$work/shotcut.mlt" >/dev/null
    sleep 8
    click 242 758 # the clip in the timeline
    click 103 609 # the Filters tab
    click 93 165 5 # Frayline in the clip's filters: its panel opens
    shot shotcut
    stop_editor
}

# --- Kdenlive: a project of the kind Kdenlive 22.12 saves --------------------
# The clip trimmed (from 2 s), constant speeds, X Distortion keyframed.
shoot_kdenlive() {
    local i filter="" window
    for i in "${!values[@]}"; do
        case $i in
            0) filter+="    <property name=\"0\">00:00:00.000=0.2;00:00:04.000=0.9</property>"$'\n' ;;
            *) filter+="    <property name=\"$i\">${values[$i]}</property>"$'\n' ;;
        esac
    done
    cat >"$work/frayline.kdenlive" <<KDENLIVE
<?xml version='1.0' encoding='utf-8'?>
<mlt LC_NUMERIC="C" producer="main_bin" version="7.12.0" root="$work">
 <profile frame_rate_num="25" sample_aspect_num="1" display_aspect_den="9" colorspace="709" progressive="1" description="640x360 25.00fps" display_aspect_num="16" frame_rate_den="1" width="640" height="360" sample_aspect_den="1"/>
 <chain id="chain0" out="00:00:07.960">
  <property name="length">200</property>
  <property name="eof">pause</property>
  <property name="resource">$work/clip.mp4</property>
  <property name="mlt_service">avformat-novalidate</property>
  <property name="seekable">1</property>
  <property name="audio_index">-1</property>
  <property name="video_index">0</property>
  <property name="kdenlive:folderid">-1</property>
  <property name="kdenlive:id">2</property>
  <property name="kdenlive:clip_type">2</property>
 </chain>
 <playlist id="main_bin">
  <property name="kdenlive:folder.-1.2">Frayline</property>
  <property name="kdenlive:docproperties.activeTrack">2</property>
  <property name="kdenlive:docproperties.kdenliveversion">22.12.3</property>
  <property name="kdenlive:docproperties.profile">atsc_720p_25</property>
  <property name="kdenlive:docproperties.version">1.04</property>
  <property name="xml_retain">1</property>
  <entry producer="chain0" in="00:00:00.000" out="00:00:07.960"/>
 </playlist>
 <producer id="black_track" in="00:00:00.000" out="00:00:05.960">
  <property name="length">2147483647</property>
  <property name="eof">continue</property>
  <property name="resource">black</property>
  <property name="aspect_ratio">1</property>
  <property name="mlt_service">color</property>
  <property name="kdenlive:playlistid">black_track</property>
  <property name="mlt_image_format">rgba</property>
  <property name="set.test_audio">0</property>
 </producer>
 <chain id="chain1" out="00:00:07.960">
  <property name="length">200</property>
  <property name="eof">pause</property>
  <property name="resource">$work/clip.mp4</property>
  <property name="mlt_service">avformat-novalidate</property>
  <property name="seekable">1</property>
  <property name="audio_index">-1</property>
  <property name="video_index">0</property>
  <property name="kdenlive:id">2</property>
  <property name="kdenlive:clip_type">2</property>
  <property name="set.test_audio">1</property>
 </chain>
 <playlist id="playlist0">
  <property name="kdenlive:audio_track">0</property>
  <entry producer="chain1" in="00:00:02.000" out="00:00:07.960">
   <property name="kdenlive:id">2</property>
   <filter id="filter0" in="00:00:02.000" out="00:00:07.960">
$filter    <property name="mlt_service">frei0r.frayline</property>
    <property name="kdenlive_id">frei0r.frayline</property>
    <property name="kdenlive:collapsed">0</property>
   </filter>
  </entry>
 </playlist>
 <playlist id="playlist1"/>
 <tractor id="tractor0" in="00:00:00.000" out="00:00:05.960">
  <property name="kdenlive:trackheight">67</property>
  <property name="kdenlive:timeline_active">1</property>
  <property name="kdenlive:collapsed">0</property>
  <track hide="audio" producer="playlist0"/>
  <track hide="audio" producer="playlist1"/>
 </tractor>
 <tractor id="tractor1" global_feed="1" in="00:00:00.000" out="00:00:05.960">
  <property name="kdenlive:sequenceproperties.activeTrack">1</property>
  <property name="kdenlive:sequenceproperties.documentduration">150</property>
  <track producer="black_track"/>
  <track producer="tractor0"/>
  <transition id="transition0">
   <property name="a_track">0</property>
   <property name="b_track">1</property>
   <property name="compositing">0</property>
   <property name="distort">0</property>
   <property name="rotate_center">0</property>
   <property name="mlt_service">qtblend</property>
   <property name="kdenlive:id">qtblend</property>
   <property name="internal_added">237</property>
   <property name="always_active">1</property>
  </transition>
 </tractor>
</mlt>
KDENLIVE
    # Kdenlive leaves without a D-Bus session.
    start_editor kdenlive kdenlive dbus-run-session kdenlive "$work/frayline.kdenlive" >/dev/null
    sleep 5
    # It offers to reload a clip that its records do not describe yet: yes.
    if xdotool search --onlyvisible --name 'Clip Problems' >/dev/null 2>&1; then
        xdotool key Return
        sleep 10
    fi
    window=$(xdotool search --onlyvisible --class kdenlive | tail -1)
    xdotool windowmove "$window" 0 0 windowsize "$window" 1600 900
    sleep 5
    click 209 555 3 # the clip in the timeline
    click 1360 853 5 # the Effect/Composition Stack tab
    shot kdenlive
    stop_editor
}

# --- Pitivi: a GES project as ges-launch-1.0 saves it ------------------------
shoot_pitivi() {
    ges-launch-1.0 --track-types=video +clip "file://$work/clip.mp4" inpoint=0.0 duration=8.0 \
        +effect frei0r-filter-frayline set-x-distortion "${values[0]}" set-y-distortion "${values[1]}" \
        set-x-speed "${values[6]}" set-y-speed "${values[7]}" \
        --save-only="file://$work/frayline.xges" >"$work/ges-launch.log" 2>&1
    start_editor pitivi 'frayline — Pitivi' dbus-run-session pitivi "$work/frayline.xges" >/dev/null
    # The timeline zooms to fit the project before the window is made
    # larger: fit it again (Ctrl+0 in the timeline).
    sleep 30
    click 900 700 1
    xdotool key ctrl+0
    sleep 3
    click 604 376 3 # the clip in the timeline: its Clip panel
    click 407 112   # fold Transformation
    click 407 139   # fold Compositing: Effects shows
    click 469 193 4 # unfold Frayline: its properties
    shot pitivi
    stop_editor
}

for editor in "${editors[@]}"; do
    "shoot_$editor"
done
echo "screenshots: ${editors[*]} in $((SECONDS - started)) s"
