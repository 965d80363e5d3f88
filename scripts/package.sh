#!/usr/bin/env bash
# Builds the shipped plugin for every platform and lays out dist/:
# one binary per platform and width, the Debian package, SHA256SUMS, and
# README.txt saying which file a host takes. Uses the presets' build directories, so after
# scripts/test.sh it only copies.
set -euo pipefail
cd "$(dirname "$0")/.."

# preset  binary in the build tree  name in dist/  strip tool
builds=(
    "linux-x64   frayline.so  frayline-linux-x86_64.so  strip"
    "linux-x86   frayline.so  frayline-linux-i386.so    strip"
    "windows-x64 frayline.dll frayline-windows-x64.dll  x86_64-w64-mingw32-strip"
    "windows-x86 frayline.dll frayline-windows-x86.dll  i686-w64-mingw32-strip"
)

rm -rf dist
mkdir -p dist
for row in "${builds[@]}"; do
    read -r preset built shipped strip <<<"$row"
    [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target frayline >/dev/null
    # Hosts need only the export; the symbol table would only show internals.
    "$strip" --strip-unneeded -o "dist/$shipped" "build/$preset/$built"
    echo "package: dist/$shipped"
done

# The Debian package, from the native build: the frei0r module with the
# plugin, the editors' descriptions and frayline-render (cmake/Packaging.cmake).
deb=""
cmake --build --preset linux-x64 >/dev/null
if [ -f build/linux-x64/CPackConfig.cmake ]; then
    rm -f build/linux-x64/package/frayline_*.deb
    mkdir -p build/linux-x64/package
    cpack --config build/linux-x64/CPackConfig.cmake -G DEB -B build/linux-x64/package \
        >build/linux-x64/package/cpack.log 2>&1 || { cat build/linux-x64/package/cpack.log >&2; exit 1; }
    deb=$(basename build/linux-x64/package/frayline_*.deb)
    cp "build/linux-x64/package/$deb" dist/
    echo "package: dist/$deb"
else
    echo "package: no Debian package (the native build has no frei0r module: install frei0r-plugins-dev)"
fi

cat >dist/README.txt <<'TEXT'
Frayline 1.0: a video effect plugin for FFGL 1.5 hosts (OpenGL).

Take the file that matches the HOST PROGRAM's width, not the system's: a
32-bit host on 64-bit Windows loads the 32-bit DLL.

  frayline-linux-x86_64.so   Linux, 64-bit hosts (x86-64)
  frayline-linux-i386.so     Linux, 32-bit hosts (i386; needs a CPU with SSE2)
  frayline-windows-x64.dll   Windows, 64-bit hosts
  frayline-windows-x86.dll   Windows, 32-bit hosts (SSE2)

Each binary exports one function, plugMain (stdcall in the 32-bit builds,
as 32-bit hosts call it). The Windows DLLs need no runtime DLLs besides
Windows' own: KERNEL32, msvcrt and OPENGL32. The Linux libraries link the
system's libGL.so.1 (Debian: libgl1), which every GL host already has.
Copy the file into the host's plugin folder; it may be renamed.

The host must give the plugin an OpenGL 2.0 or later compatibility-profile
context, current while it calls plugMain.

SHA256SUMS holds the checksum of each file: sha256sum -c SHA256SUMS
TEXT
if [ -n "$deb" ]; then
    cat >>dist/README.txt <<TEXT

$deb is the Debian 12 package for video editors and frei0r
programs (Kdenlive, Shotcut, Flowblade, Pitivi, ffmpeg, melt, GStreamer):
  sudo apt install ./$deb
It puts the frei0r filter "frayline" in /usr/lib/frei0r-1, the Kdenlive and
Shotcut descriptions where those editors read them, and frayline-render in
/usr/bin; sudo apt remove frayline takes all of it away again.
TEXT
fi

(cd dist && sha256sum frayline-* ${deb:+"$deb"} README.txt >SHA256SUMS)
echo "package: dist/SHA256SUMS, dist/README.txt"
