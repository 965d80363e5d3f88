#!/usr/bin/env python3
"""The frei0r module inside the real clients: ffmpeg, melt, gst-launch-1.0.

    clients.py CLIENT CASE --module-dir DIR --reference PROGRAM --plugin FFGL --work DIR

CLIENT is ffmpeg, melt, gst or ges (ges-launch-1.0, Pitivi's engine). CASE is
one of

  frames     a clip of ffmpeg's testsrc2 through the filter, parameters set
             and the drift on: every frame must equal, byte for byte, what
             frayline-render --raw draws of the same input frame at the same
             time k / fps, and what the plugin driven through host/ directly
             draws (the reference program).
  no-plugin  the module alone in its folder: one line from the module on
             standard error, no instance, and the client exits by itself
             (no signal, no hang).
  no-egl     no EGL driver (glvnd given no vendor): the same.
  scan       the client (melt, gst) scanning the module's folder never opens
             the FFGL binary as a module; only the module opens it.
  padded     (ffmpeg) a width whose rows ffmpeg pads beyond width * 4 bytes
             (168 pixels, where av_cpu_max_align is 64): one line from the
             module saying how to pad the video, and every frame still drawn.
  kdenlive   (melt) a Kdenlive 22.12 project (drift.kdenlive: a clip trimmed
             to start 2 s in, constant speeds, X Distortion keyframed) rendered
             serially and three times in parallel (real_time=-2, one instance
             per thread, each on its own share of the frames): all 250 frames
             of every run equal frayline-render's at the same time with the
             same interpolated value. MLT gives the filter the time since the
             clip's first frame on the timeline (Kdenlive sets the filter's in
             point to the clip's), and reads its keyframes from there too.
  frames     (ges) a Pitivi-style timeline: a clip at 1 s with its in point at
             2 s, the effect on it: every frame of the clip equals
             frayline-render's at the clip's source time, 2 s + k / fps.
"""
import argparse
import os
import shutil
import subprocess
import sys

WIDTH, HEIGHT, FPS, FRAMES = 160, 120, 25, 12
FRAME = WIDTH * HEIGHT * 4

# Index, value: drift on in both directions, every main parameter away from
# its default, offset mode on.
SETTINGS = [(0, 0.4), (1, 0.2), (2, 0.3), (3, 0.6), (4, 0.35), (5, 0.45), (6, 0.8), (7, 0.3),
            (8, 1.0), (9, 0.0), (10, 0.0)]
# What GStreamer calls them (the names, lower case, blanks as dashes).
GST_NAMES = ["x-distortion", "y-distortion", "strength-x", "strength-y", "frequence",
             "random-strength", "x-speed", "y-speed", "random-mode", "swap-x-and-y",
             "color-influence"]
BOOLS = {8, 9, 10}


def run(command, env, timeout=300, stdin=subprocess.DEVNULL):
    # melt reads keys from its standard input: give it nothing to read.
    process = subprocess.Popen(command, env=env, stdin=stdin, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        # Where it waits, for whoever reads the log.
        if shutil.which("gdb"):
            stacks = subprocess.run(["gdb", "-batch", "-p", str(process.pid), "-ex",
                                     "thread apply all bt 20"], capture_output=True, timeout=60)
            print(stacks.stdout.decode(errors="replace")[-6000:])
        process.kill()
        process.communicate()
        raise
    return subprocess.CompletedProcess(command, process.returncode, out, err)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def make_input(work, env):
    raw = os.path.join(work, "in.rgba")
    mkv = os.path.join(work, "in.mkv")
    profile = os.path.join(work, "profile")
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"testsrc2=s={WIDTH}x{HEIGHT}:r={FPS}", "-frames:v", str(FRAMES),
         "-pix_fmt", "rgba", "-f", "rawvideo", raw], env).check_returncode()
    # melt reads a file: lossless, square pixels, RGB (no colour conversion).
    run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
         f"{WIDTH}x{HEIGHT}", "-r", str(FPS), "-i", raw, "-vf", "setsar=1", "-c:v", "ffv1",
         "-pix_fmt", "bgra", mkv], env).check_returncode()
    with open(profile, "w") as f:
        f.write(f"description=frames\nwidth={WIDTH}\nheight={HEIGHT}\n"
                f"frame_rate_num={FPS}\nframe_rate_den=1\nprogressive=1\n"
                "sample_aspect_num=1\nsample_aspect_den=1\n"
                "display_aspect_num=4\ndisplay_aspect_den=3\ncolorspace=709\n")
    return raw, mkv, profile


def client_command(client, raw, mkv, profile, out, settings):
    if client == "ffmpeg":
        values = "|".join(("y" if v >= 0.5 else "n") if i in BOOLS else repr(v)
                          for i, v in settings)
        return ["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
                "-s", f"{WIDTH}x{HEIGHT}", "-r", str(FPS), "-i", raw,
                "-vf", f"frei0r=frayline:{values}", "-f", "rawvideo", "-pix_fmt", "rgba", out]
    if client == "melt":
        return (["melt", "-quiet", "-silent", "-profile", profile, mkv, "-filter", "frei0r.frayline"] +
                [f"{i}={v!r}" for i, v in settings] +
                ["-consumer", "avformat:" + out, "f=rawvideo", "pix_fmt=rgba", "real_time=-1",
                 "terminate_on_pause=1"])
    if client == "gst":
        properties = [f"{GST_NAMES[i]}={('true' if v >= 0.5 else 'false') if i in BOOLS else repr(v)}"
                      for i, v in settings]
        return (["gst-launch-1.0", "-q", "filesrc", f"location={raw}", f"blocksize={FRAME}", "!",
                 "rawvideoparse", f"width={WIDTH}", f"height={HEIGHT}", "format=rgba",
                 f"framerate={FPS}/1", "!", "frei0r-filter-frayline"] + properties +
                ["!", "filesink", f"location={out}"])
    raise ValueError(client)


def run_client(client, command, env, out, timeout):
    """Runs a client; melt gets up to three tries.

    Under load, melt 7.12 now and then ends at once with status 0 having read
    and written nothing, or waits for ever with its main thread alone,
    sleeping in its wait for the consumer. Both happen with the filter failing
    at once (no plugin) as well as working: they are melt's. A try that ends
    so is run again; any other outcome counts as it is.
    """
    tries = 3 if client == "melt" else 1
    for attempt in range(1, tries + 1):
        if os.path.exists(out):
            os.remove(out)
        try:
            result = run(command, env, timeout=timeout if tries == 1 else 30)
        except subprocess.TimeoutExpired:
            if attempt == tries:
                raise
            print(f"{client} hung; trying again")
            continue
        did_nothing = (result.returncode == 0 and not result.stderr and
                       (not os.path.exists(out) or os.path.getsize(out) == 0))
        if not did_nothing or attempt == tries:
            return result
        print(f"{client} ended at once having done nothing; trying again")
    raise AssertionError("unreachable")


def client_env(base, module_dir, work):
    env = dict(base)
    env["FREI0R_PATH"] = module_dir
    # A registry of this run's own, so GStreamer scans the folder afresh.
    env["GST_REGISTRY"] = os.path.join(work, "gst-registry.bin")
    env.pop("DISPLAY", None)
    return env


def check_frames(args, env):
    raw, mkv, profile = make_input(args.work, env)
    out = os.path.join(args.work, f"{args.client}.rgba")
    try:
        result = run_client(args.client, client_command(args.client, raw, mkv, profile, out, SETTINGS),
                            client_env(env, args.module_dir, args.work), out, timeout=120)
    except subprocess.TimeoutExpired:
        fail(f"{args.client} hung")
    if result.returncode != 0:
        fail(f"{args.client} exited with {result.returncode}: {result.stderr.decode()[-2000:]}")
    got = open(out, "rb").read()
    source = open(raw, "rb").read()
    references = {}
    with open(raw, "rb") as f:
        references["the host driven directly"] = run(
            [args.reference, args.plugin, str(WIDTH), str(HEIGHT), str(FPS)] +
            [f"{i}={v!r}" for i, v in SETTINGS], env, stdin=f)
    if args.render:
        with open(raw, "rb") as f:
            references["frayline-render --raw"] = run(
                [args.render, "--plugin", args.plugin, "--raw", f"{WIDTH}x{HEIGHT}", "--fps",
                 str(FPS), "-q"] + [a for i, v in SETTINGS for a in ("--set", f"{i}={v!r}")],
                env, stdin=f)
    for name, reference in references.items():
        if reference.returncode != 0:
            fail(f"{name} failed: {reference.stderr.decode()[-1000:]}")
        expected = reference.stdout
        if len(got) != len(expected):
            fail(f"{args.client} wrote {len(got) // FRAME} frames, {name} "
                 f"{len(expected) // FRAME}: {result.stderr.decode()[-2000:]}")
        differing = []
        for k in range(len(expected) // FRAME):
            a, b = got[k * FRAME:(k + 1) * FRAME], expected[k * FRAME:(k + 1) * FRAME]
            if a != b:
                pixels = sum(1 for p in range(0, FRAME, 4) if a[p:p + 4] != b[p:p + 4])
                differing.append(f"frame {k}: {pixels} pixels differ")
        if differing:
            fail(f"{args.client} against {name}: " + "; ".join(differing))
    if got[-FRAME:] == source[-FRAME:]:
        fail("the effect changed nothing: the comparison proves nothing")
    print(f"{args.client}: {len(got) // FRAME} frames identical to " + " and ".join(references))


def check_failure(args, env):
    raw, mkv, profile = make_input(args.work, env)
    module_dir = args.module_dir
    environment = client_env(env, module_dir, args.work)
    if args.case == "no-plugin":
        module_dir = os.path.join(args.work, "alone")
        os.makedirs(module_dir, exist_ok=True)
        shutil.copy(os.path.join(args.module_dir, "frayline.so"), module_dir)
        environment = client_env(env, module_dir, args.work)
        reason = "frayline: plugin not found: "
    else:
        environment["__EGL_VENDOR_LIBRARY_FILENAMES"] = os.path.join(args.work, "no-vendor.json")
        reason = "frayline: no EGL display: "
    out = os.path.join(args.work, "out.rgba")
    try:
        result = run_client(args.client, client_command(args.client, raw, mkv, profile, out, SETTINGS),
                            environment, out, timeout=60)
    except subprocess.TimeoutExpired:
        fail(f"{args.client} hung")
    if result.returncode < 0 or result.returncode >= 128:
        fail(f"{args.client} died with {result.returncode}: {result.stderr.decode()[-2000:]}")
    said = [line for line in result.stderr.decode(errors="replace").splitlines()
            if line.startswith("frayline:")]
    if len(said) != 1 or not said[0].startswith(reason):
        fail(f"expected one line starting '{reason}', the module said: {said!r}; "
             f"{args.client} exited with {result.returncode} and said: "
             f"{result.stderr.decode(errors='replace')[-1500:]}")
    print(f"{args.client} exited with {result.returncode}; the module said: {said[0]}")


def check_scan(args, env):
    environment = client_env(env, args.module_dir, args.work)
    environment["LD_DEBUG"] = "files"
    command = {"melt": ["melt", "-query", "filter=frei0r.frayline"],
               "gst": ["gst-inspect-1.0", "frei0r-filter-frayline"]}[args.client]
    result = run(command, environment)
    if result.returncode != 0:
        fail(f"{' '.join(command)} exited with {result.returncode}")
    # LD_DEBUG=files: "file=PATH [0];  dynamically loaded by LOADER [0]".
    module = os.path.join(args.module_dir, "frayline.so")
    loads = []
    for line in result.stderr.decode(errors="replace").splitlines():
        if "file=" not in line or "dynamically loaded by" not in line:
            continue
        path = line.split("file=", 1)[1].split(" [", 1)[0]
        loader = line.split("dynamically loaded by ", 1)[1].rsplit(" [", 1)[0]
        if os.path.dirname(path) == args.module_dir.rstrip("/") and path != module:
            loads.append((path, loader))
    if not any(path.endswith("/frayline.ffgl") for path, _ in loads):
        fail("the module never loaded the plugin")
    strangers = [f"{path} by {loader}" for path, loader in loads if loader != module]
    if strangers:
        fail("the client opened a file beside the module that is not a frei0r module: " +
             strangers[0])
    print(f"{args.client}: frayline.ffgl opened {len(loads)} time(s), by the module only")


def check_padded(args, env):
    env = client_env(env, args.module_dir, args.work)
    result = run(["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                  "testsrc2=s=168x120:r=25", "-frames:v", "5", "-vf", "frei0r=frayline",
                  "-f", "null", "-"], env)
    err = result.stderr.decode(errors="replace")
    if result.returncode != 0:
        fail(f"ffmpeg exited {result.returncode}: {err}")
    # ffmpeg pads rows to av_cpu_max_align() bytes: 64 on AVX-512 machines,
    # where 168 * 4 is no multiple of it; on others 168 is a width it keeps.
    import ctypes, ctypes.util
    avutil = ctypes.CDLL(ctypes.util.find_library("avutil"))
    avutil.av_cpu_max_align.restype = ctypes.c_size_t
    align = avutil.av_cpu_max_align()
    padded = [line for line in err.splitlines() if "pads the rows" in line]
    if (168 * 4) % align:
        pixels = align // 4
        if len(padded) != 1 or f"pad=ceil(iw/{pixels})*{pixels}:ih" not in padded[0]:
            fail(f"rows padded to {align} bytes: expected one line naming the pad filter, got:\n" + err)
    elif padded:
        fail(f"rows padded to {align} bytes, which 168 pixels fill: expected nothing, got:\n" + err)
    print(err.strip())


def frayline_render(args, env, source, width, height, at, settings, keyframes=()):
    """frayline-render --raw of the raw frames in `source`, frame k at `at` + k / FPS."""
    if not args.render:
        print("SKIP: frayline-render is not built")
        sys.exit(77)
    command = ([args.render, "--plugin", args.plugin, "--raw", f"{width}x{height}", "--fps",
                str(FPS), "--at", repr(at), "-q"] +
               [a for i, v in settings for a in ("--set", f"{i}={v!r}")] +
               [a for k in keyframes for a in ("--set", k)])
    with open(source, "rb") as f:
        result = run(command, env, stdin=f)
    if result.returncode != 0:
        fail(f"frayline-render failed: {result.stderr.decode()[-1000:]}")
    return result.stdout


def compare_frames(name, got, expected, frame, source=None):
    if len(got) != len(expected):
        fail(f"{name}: {len(got) // frame} frames, frayline-render drew {len(expected) // frame}")
    differing = []
    for k in range(len(expected) // frame):
        a, b = got[k * frame:(k + 1) * frame], expected[k * frame:(k + 1) * frame]
        if a != b:
            pixels = sum(1 for p in range(0, frame, 4) if a[p:p + 4] != b[p:p + 4])
            differing.append(f"{k} ({pixels} pixels)")
    if differing:
        fail(f"{name}: {len(differing)} frames differ from frayline-render's: " +
             ", ".join(differing[:20]))
    if source is not None and got[-frame:] == source[-frame:]:
        fail("the effect changed nothing: the comparison proves nothing")


def check_kdenlive(args, env):
    width, height, first, count = 320, 180, 50, 250
    frame = width * height * 4
    raw = os.path.join(args.work, "source.rgba")
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"testsrc2=s={width}x{height}:r={FPS}", "-frames:v", str(first + count),
         "-pix_fmt", "rgba", "-f", "rawvideo", raw], env).check_returncode()
    run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
         f"{width}x{height}", "-r", str(FPS), "-i", raw, "-vf", "setsar=1", "-c:v", "ffv1",
         "-pix_fmt", "bgra", os.path.join(args.work, "clip.mkv")], env).check_returncode()
    template = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drift.kdenlive")
    project = os.path.join(args.work, "drift.kdenlive")
    with open(template) as f, open(project, "w") as out:
        out.write(f.read().replace("@ROOT@", args.work))
    # The clip from its in point on: the frames the timeline shows.
    trimmed = os.path.join(args.work, "trimmed.rgba")
    with open(raw, "rb") as f, open(trimmed, "wb") as out:
        f.seek(first * frame)
        out.write(f.read())
    # The project's values: X Distortion keyframed, the rest constant.
    expected = frayline_render(args, env, trimmed, width, height, 0.0,
                               [(1, 0.3), (6, 0.8), (7, 0.3)],
                               ["X Distortion=0.2@0,0.9@4"])
    environment = client_env(env, args.module_dir, args.work)
    for name, real_time in [("serial", "-1"), ("parallel 1", "-2"), ("parallel 2", "-2"),
                            ("parallel 3", "-2")]:
        out = os.path.join(args.work, "out.rgba")
        command = ["melt", "-quiet", project, "-consumer", "avformat:" + out, "f=rawvideo",
                   "pix_fmt=rgba", f"real_time={real_time}", "terminate_on_pause=1"]
        try:
            result = run_client("melt", command, environment, out, timeout=300)
        except subprocess.TimeoutExpired:
            fail(f"melt ({name}) hung")
        if result.returncode != 0:
            fail(f"melt ({name}) exited with {result.returncode}: {result.stderr.decode()[-2000:]}")
        compare_frames(f"melt, {name}", open(out, "rb").read(), expected, frame,
                       open(trimmed, "rb").read())
        print(f"melt, {name}: {count} frames identical to frayline-render's")


def check_ges(args, env):
    frame = FRAME
    raw = os.path.join(args.work, "source.rgba")
    avi = os.path.join(args.work, "clip.avi")
    out = os.path.join(args.work, "out.avi")
    # Uncompressed, so that no decoder beyond GStreamer's own is needed.
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"testsrc2=s={WIDTH}x{HEIGHT}:r={FPS}", "-frames:v", "100", "-pix_fmt", "rgba", "-f",
         "rawvideo", raw], env).check_returncode()
    run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
         f"{WIDTH}x{HEIGHT}", "-r", str(FPS), "-i", raw, "-c:v", "rawvideo", "-pix_fmt", "bgra",
         avi], env).check_returncode()
    properties = [a for i, v in SETTINGS for a in
                  (f"set-{GST_NAMES[i]}",
                   ("true" if v >= 0.5 else "false") if i in BOOLS else repr(v))]
    # Times need a decimal point: duration=2 would be 2 ns.
    command = (["ges-launch-1.0", "--track-types=video", "--video-caps",
                f"video/x-raw,width={WIDTH},height={HEIGHT},framerate={FPS}/1",
                "+clip", "file://" + avi, "start=1.0", "inpoint=2.0", "duration=2.0",
                "+effect", "frei0r-filter-frayline"] + properties +
               ["-f", "video/x-msvideo:video/x-raw,format=BGRA", "-o", "file://" + out])
    try:
        result = run(command, client_env(env, args.module_dir, args.work), timeout=120)
    except subprocess.TimeoutExpired:
        fail("ges-launch-1.0 hung")
    if result.returncode != 0 or not os.path.exists(out):
        fail(f"ges-launch-1.0 exited with {result.returncode}: {result.stderr.decode()[-2000:]}")
    decoded = run(["ffmpeg", "-v", "error", "-i", out, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                  env)
    decoded.check_returncode()
    got = decoded.stdout
    # A second of nothing, then the clip from 2 s of its source on.
    if len(got) != 75 * frame:
        fail(f"ges-launch-1.0 rendered {len(got) // frame} frames, not 75")
    if any(got[p] or got[p + 1] or got[p + 2] for p in range(0, 25 * frame, 4 * 97)):
        fail("the first second, before the clip, is not black")
    trimmed = os.path.join(args.work, "trimmed.rgba")
    with open(raw, "rb") as f, open(trimmed, "wb") as t:
        f.seek(50 * frame)
        t.write(f.read(50 * frame))
    expected = frayline_render(args, env, trimmed, WIDTH, HEIGHT, 2.0, SETTINGS)
    compare_frames("ges-launch-1.0", got[25 * frame:], expected, frame,
                   open(trimmed, "rb").read())
    print("ges-launch-1.0: 50 frames of the clip identical to frayline-render's at source time")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("client", choices=["ffmpeg", "melt", "gst", "ges"])
    parser.add_argument("case",
                        choices=["frames", "no-plugin", "no-egl", "scan", "padded", "kdenlive"])
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--render", help="frayline-render, where it is built")
    args = parser.parse_args()
    if shutil.which({"gst": "gst-launch-1.0", "ges": "ges-launch-1.0"}.get(
            args.client, args.client)) is None:
        print(f"SKIP: {args.client} is not installed (scripts/deps.sh installs it)")
        sys.exit(77)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    env = dict(os.environ)
    if args.client == "ges":
        check_ges(args, env)
    else:
        {"frames": check_frames, "no-plugin": check_failure, "no-egl": check_failure,
         "scan": check_scan, "padded": check_padded, "kdenlive": check_kdenlive}[args.case](
             args, env)
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
