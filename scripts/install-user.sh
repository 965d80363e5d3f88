#!/usr/bin/env bash
# Frayline for one user, without root: builds the frei0r module if needed and
# puts it, with the plugin beside it, in ~/.frei0r-1/lib (which ffmpeg, melt,
# GStreamer, Kdenlive, Pitivi and Flowblade search), and the Kdenlive effect
# description in ~/.local/share/kdenlive/effects. Then says what Shotcut and
# Flowblade need, which read their filter lists from their own program files.
#
#   scripts/install-user.sh              build (when needed) and install
#   scripts/install-user.sh --uninstall  remove what it installed
set -euo pipefail
cd "$(dirname "$0")/.."

uninstall=0
case "${1:-}" in
    --uninstall) uninstall=1 ;;
    "") ;;
    *) echo "usage: $0 [--uninstall]" >&2; exit 2 ;;
esac

frei0r_dir="$HOME/.frei0r-1/lib"
kdenlive_dir="${XDG_DATA_HOME:-$HOME/.local/share}/kdenlive/effects"
installed=("$frei0r_dir/frayline.so" "$frei0r_dir/frayline.ffgl" "$kdenlive_dir/frei0r_frayline.xml")

if [ "$uninstall" -eq 1 ]; then
    for file in "${installed[@]}"; do
        if [ -e "$file" ]; then
            rm -f "$file"
            echo "removed $file"
        fi
    done
    exit 0
fi

build=build/linux-x64
if [ ! -f "$build/CMakeCache.txt" ]; then
    if ! cmake --preset linux-x64 >/dev/null; then
        echo "install-user: cannot configure the build; scripts/deps.sh --native installs what it needs" >&2
        exit 1
    fi
fi
cmake --build --preset linux-x64 --target frayline_frei0r >/dev/null
if [ ! -f "$build/frei0r-1/frayline.so" ]; then
    echo "install-user: the frei0r module was not built (it needs frei0r.h: scripts/deps.sh --native)" >&2
    exit 1
fi

mkdir -p "$frei0r_dir" "$kdenlive_dir"
# A file in use by a running editor is replaced, not written over.
for file in frayline.so frayline.ffgl; do
    cp "$build/frei0r-1/$file" "$frei0r_dir/.$file.new"
    mv -f "$frei0r_dir/.$file.new" "$frei0r_dir/$file"
done
cp frei0r/editors/kdenlive/frei0r_frayline.xml "$kdenlive_dir/"
printf 'installed %s\n' "${installed[@]}"

cat <<TEXT

ffmpeg, melt, GStreamer (Pitivi) and Kdenlive find the filter now; restart
an editor that is running. In Kdenlive it is "Frayline" in the effect list.

Shotcut reads filters only from the folder beside its program, which needs
root; as root, or with the Debian package (scripts/package.sh), it is:
  sudo mkdir -p /usr/share/shotcut/qml/filters/frayline
  sudo cp $PWD/frei0r/editors/shotcut/frayline/*.qml /usr/share/shotcut/qml/filters/frayline/

Flowblade lists only the filters of its own res/filters/filters.xml: paste the
<filter> element of
  $PWD/frei0r/editors/flowblade/frayline-filter.xml
into /usr/share/flowblade/Flowblade/res/filters/filters.xml, inside <filters>
(README.md, "Flowblade"). An update of Flowblade replaces that file.

To remove: $0 --uninstall
TEXT
