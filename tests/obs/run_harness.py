#!/usr/bin/env python3
"""Runs tests/obs/ObsHarness.cpp under Xvfb, as CTest's OBS tests.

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
import subprocess
import sys

LEAK_EXIT = 23


def module_leaks(output):
    blocks = re.split(r"\n(?=(?:Direct|Indirect) leak of )", output)
    return [b for b in blocks
            if re.match(r"(Direct|Indirect) leak of ", b)
            and ("frayline" in b.split("\n\n")[0])]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["frames", "missing"])
    parser.add_argument("--harness", required=True)
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sharing", choices=["on", "off"], default="on")
    args = parser.parse_args()

    xvfb = shutil.which("xvfb-run")
    if not xvfb:
        print("xvfb-run is not installed (scripts/deps.sh installs xvfb)")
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
    command = [xvfb, "-a", "-s", "-screen 0 640x480x24", args.harness, args.scenario,
               module_dir, args.render, args.work]
    try:
        run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, errors="replace", timeout=400)
    except subprocess.TimeoutExpired as timeout:
        print(timeout.output or "")
        print("the harness did not end in 400 s")
        return 1
    output = run.stdout
    print(output)

    status = run.returncode
    if status == LEAK_EXIT:
        leaks = module_leaks(output)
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
