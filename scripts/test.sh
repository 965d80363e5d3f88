#!/usr/bin/env bash
# The one test command: installs what is missing, checks the sources'
# format, configures, builds and runs the tests. Exits non-zero on any
# failure. README.md says what it installs and changes on the machine.
#
#   scripts/test.sh           every build: Linux x86-64 (all tests, the frei0r
#                             module inside ffmpeg, melt and gst-launch-1.0
#                             among them; again with ASan/UBSan; the frei0r
#                             module under TSan), then Linux i386 (qemu),
#                             Windows x64 and x86 (Wine), which run the suites
#                             labelled portable; then packages dist/
#   scripts/test.sh --quick   Linux x86-64 only, without the cross toolchains
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
    --quick) quick=1 ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

timings=()
timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    timings+=("$(printf '%-22s %4d s' "$name" $((SECONDS - start)))")
}

report() {
    echo "== times"
    printf '   %s\n' "${timings[@]}"
}
trap report EXIT

run_preset() {
    local preset=$1
    echo "== $preset"
    timed "$preset configure" cmake --preset "$preset" >/dev/null
    timed "$preset build" cmake --build --preset "$preset"
    timed "$preset test" ctest --preset "$preset" -j2
}

if [ "$quick" -eq 1 ]; then
    timed deps scripts/deps.sh --native
else
    timed deps scripts/deps.sh
fi

# The C and C++ sources under version control against .clang-format, before
# anything is built (generated and data files, such as *.inc tables, are not
# formatted).
check_format() {
    echo "== format"
    if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "format check skipped: not a git checkout"
        return
    fi
    git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}
timed format check_format

run_preset linux-x64
run_preset linux-x64-asan
# The frei0r module's instances on several threads, under ThreadSanitizer.
if [ -f /usr/include/frei0r.h ]; then
    run_preset linux-x64-tsan
fi
# The plugMain fuzz test (60 s), where clang with libFuzzer is at hand.
if echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1; then
    run_preset linux-x64-fuzz
else
    echo "== linux-x64-fuzz skipped: no clang with libFuzzer"
fi
if [ "$quick" -eq 0 ]; then
    run_preset linux-x86
    run_preset windows-x64
    run_preset windows-x86
    timed package scripts/package.sh
fi
