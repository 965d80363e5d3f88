#!/usr/bin/env python3
"""Runs tests/obs/ObsHarness.cpp under an Xvfb of its own, as CTest's OBS tests.

    run_harness.py frames  --harness H --module-dir D --render R --work W [--sharing off]
    run_harness.py missing --harness H --module-dir D --render R --work W

frames: the filter on the path it should take (the shared context, or with
--sharing off the read-back), every frame compared with frayline-render.
missing: the module copied alone, without frayline.ffgl, into W.

Built with AddressSanitizer, the harness's leak report at exit is read here:
leaks whose stacks pass through the module (its file, or frayline:: code)
fail the test; OBS's and Mesa's own are left to them.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys

LEAK_EXIT = 23
# The source folders of the module's code, as a symbolised frame names them.
OURS = ("obs", "host", "plugin", "effect", "shader", "platform", "ffgl")


class Xvfb:
    """An X server of the test's own on a display nobody uses (Xvfb picks it
    and says which), stopped when the test ends. xvfb-run now and then fails
    its own clean-up and hides the program's status behind its own."""

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            self.server.kill()
            self.server.wait()
            raise RuntimeError("Xvfb did not start")
        return ":" + number

    def __exit__(self, *exception):
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        return False


def mapped_size(path):
    """The extent of an ELF64 file's loadable segments."""
    with open(path, "rb") as elf:
        data = elf.read(1 << 16)
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    end = 0
    for i in range(phnum):
        kind, = struct.unpack_from("<I", data, phoff + i * phentsize)
        if kind == 1:  # PT_LOAD
            vaddr, = struct.unpack_from("<Q", data, phoff + i * phentsize + 0x10)
            memsz, = struct.unpack_from("<Q", data, phoff + i * phentsize + 0x28)
            end = max(end, vaddr + memsz)
    return end


def module_leaks(output, module, source_dir):
    """Leak reports with a frame in the module: one symbolised to its code,
    or an address inside its segments. LSan's list of modules goes stale as
    OBS unloads Mesa's driver, and it may name the module for addresses far
    past its end; those are not the module's."""
    size = mapped_size(module)
    name = os.path.basename(module)
    found = []
    for block in re.split(r"\n(?=(?:Direct|Indirect) leak of )", output):
        if not re.match(r"(Direct|Indirect) leak of ", block):
            continue
        frames = block.split("\n\n")[0].splitlines()[1:]
        for frame in frames:
            offset = re.search(re.escape(name) + r"\+0x([0-9a-f]+)\)", frame)
            if "frayline::" in frame or any(source_dir + part + "/" in frame for part in OURS) or (
                    offset and int(offset.group(1), 16) < size):
                found.append(block)
                break
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["frames", "missing"])
    parser.add_argument("--harness", required=True)
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sharing", choices=["on", "off"], default="on")
    args = parser.parse_args()

    if not shutil.which("Xvfb"):
        print("Xvfb is not installed (scripts/deps.sh installs xvfb)")
        return 77

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    module_dir = args.module_dir
    if args.scenario == "missing":
        module_dir = os.path.join(args.work, "frayline", "bin", "64bit")
        os.makedirs(module_dir)
        shutil.copy(os.path.join(args.module_dir, "frayline.so"), module_dir)

    env = dict(os.environ)
    env["FRAYLINE_OBS_SHARING"] = args.sharing
    env["LSAN_OPTIONS"] = "exitcode=%d" % LEAK_EXIT
    env["ASAN_OPTIONS"] = "detect_leaks=1"
    command = [args.harness, args.scenario, module_dir, args.render, args.work]
    with Xvfb() as display:
        env["DISPLAY"] = display
        try:
            run = subprocess.run(command, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, errors="replace",
                                 timeout=400)
        except subprocess.TimeoutExpired as timeout:
            print(timeout.output or "")
            print("the harness did not end in 400 s")
            return 1
    output = run.stdout
    print(output)

    status = run.returncode
    if status == LEAK_EXIT:
        source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        leaks = module_leaks(output, os.path.join(module_dir, "frayline.so"), source_dir + "/")
        if leaks:
            print("leaks in the module:\n" + "\n".join(leaks))
            return 1
        print("the leak report names nothing of the module's (OBS's and Mesa's own leaks)")
        status = 0
    if status != 0:
        print("the harness failed with status %d" % status)
        return 1
    if args.scenario == "frames":
        wanted = ("shares OBS's textures" if args.sharing == "on"
                  else "frames go through the CPU")
        if wanted not in output:
            print("the filter did not say it took the expected path: '%s'" % wanted)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
