#!/usr/bin/env bash
# The GL loader follows its settings in an existing build directory: a build
# directory is made with a copy of cmake/Glad.cmake, the copy's GL version is
# changed, and a plain `cmake --build` must re-run the configure step,
# regenerate the loader and rebuild the library from it. An unchanged
# configure must not regenerate it.
#
#   check_glad_regenerates.sh SOURCE_DIR WORK_DIR CMAKE GENERATOR NM
set -euo pipefail

source=$1 work=$2 cmake=$3 generator=$4 nm=$5
project="$work/project"
build="$work/build"
rm -rf "$work"
mkdir -p "$project/cmake"
cp "$source/cmake/Glad.cmake" "$project/cmake/"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(GladRegeneration C)
include(cmake/Glad.cmake)
CMAKE

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
build() { "$cmake" --build "$build" >/dev/null; }
# glUniformMatrix2x3fv is GL 2.1: in the loader only when it is asked for.
binds_gl21() {
    local symbols
    symbols=$("$nm" "$build/libfrayline_glad.a")
    grep -q ' glad_glUniformMatrix2x3fv$' <<<"$symbols"
}
set_version() {
    # Later than the last configure, whatever the file system's time resolution.
    sleep 1
    sed -i "s/gl:compatibility=[0-9.]*/gl:compatibility=$1/" "$project/cmake/Glad.cmake"
    grep -q "gl:compatibility=$1" "$project/cmake/Glad.cmake" || fail "no GL version setting in Glad.cmake"
}

"$cmake" -S "$project" -B "$build" -G "$generator" >/dev/null
build
binds_gl21 && fail "a GL 2.0 loader binds glUniformMatrix2x3fv"

generated=$(stat -c %Y.%y "$build/glad/src/gl.c")
sleep 1
"$cmake" "$build" >/dev/null
[ "$(stat -c %Y.%y "$build/glad/src/gl.c")" = "$generated" ] ||
    fail "the loader was made again with unchanged settings"

set_version 2.1
build
binds_gl21 || fail "the build did not follow the loader's GL version from 2.0 to 2.1"

set_version 2.0
build
binds_gl21 && fail "the build did not follow the loader's GL version back to 2.0"
grep -rq glUniformMatrix2x3fv "$build/glad" && fail "the 2.1 loader left files behind"

echo "the loader follows its settings: 2.0, 2.1, 2.0"
