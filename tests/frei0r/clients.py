#!/usr/bin/env python3
"""The frei0r module inside the real clients: ffmpeg, MLT, gst-launch-1.0, mpv.

    clients.py CLIENT CASE --module-dir DIR --reference PROGRAM --plugin FFGL --work DIR

CLIENT is ffmpeg, melt (MLT's producer, filters and frei0r module as melt
runs them, through mlt_frames.py, which says why not melt's own consumer;
melt itself for a Kdenlive project's exports), gst, ges (ges-launch-1.0,
Pitivi's engine) or mpv. CASE is one of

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
  padded     (ffmpeg) widths whose rows ffmpeg 5.1 lays out further apart
             than frei0r's (854: 864 pixels apart): one line from the module
             saying how to pad and crop back; at widths it keeps (160, 720),
             no such line.
  graph      several Fraylines in one client, each with its own parameters:
             ffmpeg (a chain of two; a chain, a split and two outputs with
             three; two outputs of two graphs), mpv (two lavfi filters), melt
             (two filters on one clip). Every output frame equals
             frayline-render --raw run over the same frames, chained as the
             filters are.
  threads    (melt) the filter with threads=2: MLT draws each frame in two
             slices through one instance at once, each equal to
             frayline-render's frame of that slice.
  clips      (ffmpeg) H.264 clips as cameras make them (720x576 25 fps MKV,
             720x480 29.97 fps MP4, 854x480 30 fps MP4) through the README's
             recipes: every frame equals frayline-render's at the video's time.
  sendcmd    (ffmpeg) X Speed NaN at one time, a valid value later through
             sendcmd: the NaN leaves the last good value, and every frame
             equals frayline-render with that speed by keyframes.
  truncated  a cut-off frayline.ffgl beside the module: one line from the
             module, and the client exits by itself (no signal).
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
# Two more, each away from the others, drift on: several Fraylines in one
# client must each keep their own.
SETTINGS_B = [(0, 0.7), (1, 0.5), (2, 0.25), (3, 0.25), (4, 0.6), (5, 0.3), (6, 0.2), (7, 0.9),
              (8, 0.0), (9, 1.0), (10, 0.0)]
SETTINGS_C = [(0, 0.3), (1, 0.6), (2, 0.8), (3, 0.2), (4, 0.5), (5, 0.7), (6, 0.65), (7, 0.1),
              (8, 0.0), (9, 0.0), (10, 1.0)]


def run(command, env, timeout=300, stdin=subprocess.DEVNULL, data=None):
    # melt reads keys from its standard input: give it nothing to read.
    process = subprocess.Popen(command, env=env,
                               stdin=subprocess.PIPE if data is not None else stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        out, err = process.communicate(input=data, timeout=timeout)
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
        return melt_command(profile, mkv, [(settings, [])], out)
    if client == "gst":
        properties = [f"{GST_NAMES[i]}={('true' if v >= 0.5 else 'false') if i in BOOLS else repr(v)}"
                      for i, v in settings]
        return (["gst-launch-1.0", "-q", "filesrc", f"location={raw}", f"blocksize={FRAME}", "!",
                 "rawvideoparse", f"width={WIDTH}", f"height={HEIGHT}", "format=rgba",
                 f"framerate={FPS}/1", "!", "frei0r-filter-frayline"] + properties +
                ["!", "filesink", f"location={out}"])
    raise ValueError(client)


def run_client(client, command, env, out, timeout):
    if os.path.exists(out):
        os.remove(out)
    result = run(command, env, timeout=timeout)
    skip_if_mlt_is_missing(result)
    return result


def skip_if_mlt_is_missing(result):
    if result.returncode == 77 and result.stdout.startswith(b"SKIP"):
        print(result.stdout.decode().strip())
        sys.exit(77)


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
    if args.case in ("no-plugin", "truncated"):
        module_dir = os.path.join(args.work, "alone")
        os.makedirs(module_dir, exist_ok=True)
        shutil.copy(os.path.join(args.module_dir, "frayline.so"), module_dir)
        environment = client_env(env, module_dir, args.work)
        reason = "frayline: plugin not found: "
        if args.case == "truncated":
            # Cut off where the loader would map what is not there.
            with open(os.path.join(args.module_dir, "frayline.ffgl"), "rb") as f:
                head = f.read(5000)
            with open(os.path.join(module_dir, "frayline.ffgl"), "wb") as f:
                f.write(head)
            reason = "frayline: "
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
    """ffmpeg 5.1 lays rows out 16 pixels apart, rounded up, on any CPU."""
    env = client_env(env, args.module_dir, args.work)
    for width, padded in ((854, True), (160, False), (720, False)):
        err = run_ok("ffmpeg", ["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                f"testsrc2=s={width}x16:r=25", "-frames:v", "2", "-vf",
                                "frei0r=frayline", "-f", "null", "-"],
                     env).stderr.decode(errors="replace")
        lines = [line for line in err.splitlines() if "rows" in line and "apart" in line]
        if padded and (len(lines) != 1 or f"crop={width}:ih:0:0" not in lines[0] or
                       "pad=ceil(iw/64)*64:ih" not in lines[0]):
            fail(f"width {width}: expected one line naming pad and crop, got:\n{err}")
        if not padded and lines:
            fail(f"width {width}, whose rows ffmpeg keeps: expected no line, got:\n{err}")
        print(f"width {width}: {lines[0] if lines else 'no line about rows'}")


def ffmpeg_values(settings):
    return "|".join(("y" if v >= 0.5 else "n") if i in BOOLS else str(v) for i, v in settings)


def frei0r(settings):
    return "frei0r=frayline:" + ffmpeg_values(settings)


def render(args, env, data, width, height, fps, settings, at=0.0):
    """frayline-render --raw over `data`: frame k at `at` + k / fps. A value in
    `settings` may be keyframes ("0.2@0,0.9@4")."""
    if not args.render:
        print("SKIP: frayline-render is not built")
        sys.exit(77)
    result = run([args.render, "--plugin", args.plugin, "--raw", f"{width}x{height}", "--fps",
                  str(fps), "--at", repr(at), "-q"] +
                 [a for i, v in settings for a in ("--set", f"{i}={v}")], env, data=data)
    if result.returncode != 0:
        fail(f"frayline-render failed: {result.stderr.decode()[-1000:]}")
    return result.stdout


def compare(label, got, expected, frame, source=None):
    if len(got) != len(expected):
        fail(f"{label}: {len(got) // frame} frames where frayline-render drew {len(expected) // frame}")
    differing = []
    for k in range(len(expected) // frame):
        a, b = got[k * frame:(k + 1) * frame], expected[k * frame:(k + 1) * frame]
        if a != b:
            pixels = sum(1 for p in range(0, frame, 4) if a[p:p + 4] != b[p:p + 4])
            differing.append(f"frame {k}: {pixels} of {frame // 4} pixels differ")
    if differing:
        fail(f"{label} against frayline-render: {len(differing)} frames differ: " +
             "; ".join(differing[:20]))
    if source is not None and got[-frame:] == source[-frame:]:
        fail(f"{label}: the effect changed nothing, the comparison proves nothing")


def run_ok(label, command, env, timeout=180):
    try:
        result = run(command, env, timeout=timeout)
    except subprocess.TimeoutExpired:
        fail(f"{label} hung")
    skip_if_mlt_is_missing(result)
    if result.returncode != 0:
        fail(f"{label} exited with {result.returncode}: "
             f"{result.stderr.decode(errors='replace')[-2000:]}")
    return result


def small_input(work, env, width, height, frames):
    """testsrc2 as raw RGBA, and as a lossless clip for the clients that read files."""
    raw = os.path.join(work, "small.rgba")
    mkv = os.path.join(work, "small.mkv")
    run_ok("ffmpeg", ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                      f"testsrc2=s={width}x{height}:r={FPS}", "-frames:v", str(frames),
                      "-pix_fmt", "rgba", "-f", "rawvideo", raw], env)
    run_ok("ffmpeg", ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                      f"{width}x{height}", "-r", str(FPS), "-i", raw, "-vf", "setsar=1",
                      "-c:v", "ffv1", "-pix_fmt", "bgra", mkv], env)
    return raw, mkv


def melt_profile(work, width, height):
    profile = os.path.join(work, f"profile-{width}x{height}")
    with open(profile, "w") as f:
        f.write(f"description=frames\nwidth={width}\nheight={height}\n"
                f"frame_rate_num={FPS}\nframe_rate_den=1\nprogressive=1\n"
                "sample_aspect_num=1\nsample_aspect_den=1\n"
                f"display_aspect_num={width}\ndisplay_aspect_den={height}\ncolorspace=709\n")
    return profile


# MLT, as melt runs it, without melt's consumer thread (mlt_frames.py says
# why); Debian's binding is for Debian's Python.
MLT_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def melt_command(profile, clip, filters, out):
    command = [MLT_PYTHON, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                        "mlt_frames.py"), profile, clip, out]
    for n, (settings, extra) in enumerate(filters):
        command += (["--"] if n else []) + ["frei0r.frayline"] + extra + [
            f"{i}={v}" for i, v in settings]
    return command


def check_graph(args, env):
    """Several Fraylines in one client, each with its own parameters."""
    width, height, frames = 128, 96, 6
    frame = width * height * 4
    env = client_env(env, args.module_dir, args.work)
    raw, mkv = small_input(args.work, env, width, height, frames)
    source = open(raw, "rb").read()
    cache = {}

    def through(*chain):
        """frayline-render over the source, once per setting in `chain`, in turn."""
        key = tuple(tuple(settings) for settings in chain)
        if key not in cache:
            data = source
            for settings in chain:
                data = render(args, env, data, width, height, FPS, settings)
            cache[key] = data
        return cache[key]

    def out(name):
        return os.path.join(args.work, name + ".rgba")

    raw_in = ["-f", "rawvideo", "-pix_fmt", "rgba", "-s", f"{width}x{height}", "-r", str(FPS),
              "-i", raw]
    raw_out = ["-f", "rawvideo", "-pix_fmt", "rgba"]
    ffmpeg = ["ffmpeg", "-v", "error", "-nostdin", "-y"]
    runs = []  # (label, command, [(output, expected chain)])
    if args.client == "ffmpeg":
        runs.append(("ffmpeg, a chain of two",
                     ffmpeg + raw_in + ["-vf", frei0r(SETTINGS) + "," + frei0r(SETTINGS_B)] +
                     raw_out + [out("chain")],
                     [(out("chain"), (SETTINGS, SETTINGS_B))]))
        runs.append(("ffmpeg, three: a chain, a split and two outputs",
                     ffmpeg + raw_in + ["-filter_complex",
                                        f"[0]{frei0r(SETTINGS)},split[a][b];"
                                        f"[a]{frei0r(SETTINGS_B)}[x];[b]{frei0r(SETTINGS_C)}[y]",
                                        "-map", "[x]"] + raw_out + [out("x"), "-map", "[y]"] +
                     raw_out + [out("y")],
                     [(out("x"), (SETTINGS, SETTINGS_B)), (out("y"), (SETTINGS, SETTINGS_C))]))
        runs.append(("ffmpeg, two outputs of a Frayline each",
                     ffmpeg + raw_in + ["-vf", frei0r(SETTINGS)] + raw_out + [out("one"), "-vf",
                                                                             frei0r(SETTINGS_C)] +
                     raw_out + [out("two")],
                     [(out("one"), (SETTINGS,)), (out("two"), (SETTINGS_C,))]))
    elif args.client == "mpv":
        runs.append(("mpv, two lavfi filters",
                     ["mpv", "--no-config", "--really-quiet", "--no-audio", mkv,
                      f"--vf=lavfi=[{frei0r(SETTINGS)}],lavfi=[{frei0r(SETTINGS_B)}],format=rgba",
                      "--o=" + out("mpv"), "--of=rawvideo", "--ovc=rawvideo"],
                     [(out("mpv"), (SETTINGS, SETTINGS_B))]))
    elif args.client == "melt":
        profile = melt_profile(args.work, width, height)
        runs.append(("melt, two filters on one clip",
                     melt_command(profile, mkv, [(SETTINGS, []), (SETTINGS_B, [])], out("melt")),
                     [(out("melt"), (SETTINGS, SETTINGS_B))]))
    else:
        fail(f"no graph case for {args.client}")
    for label, command, outputs in runs:
        run_ok(label, command, env)
        for path, chain in outputs:
            compare(f"{label}, {os.path.basename(path)}", open(path, "rb").read(), through(*chain),
                    frame, source)
        print(f"{label}: every frame of {len(outputs)} output(s) equals frayline-render's")


def check_threads(args, env):
    """melt's threads=2: each frame drawn in two slices through one instance."""
    width, height, frames = 128, 96, 6
    env = client_env(env, args.module_dir, args.work)
    raw, mkv = small_input(args.work, env, width, height, frames)
    out = os.path.join(args.work, "melt.rgba")
    run_ok("melt threads=2", melt_command(melt_profile(args.work, width, height), mkv,
                                          [(SETTINGS, ["threads=2"])], out), env)
    source = open(raw, "rb").read()
    frame, half = width * height * 4, width * height * 2
    # MLT cuts the frame into two slices of equal height, each drawn as a
    # frame of its own: frayline-render over each half.
    halves = [b"".join(source[k * frame + h * half:k * frame + (h + 1) * half]
                       for k in range(frames)) for h in (0, 1)]
    drawn = [render(args, env, data, width, height // 2, FPS, SETTINGS) for data in halves]
    expected = b"".join(drawn[0][k * half:(k + 1) * half] + drawn[1][k * half:(k + 1) * half]
                        for k in range(frames))
    compare("melt threads=2", open(out, "rb").read(), expected, frame, source)
    print(f"melt threads=2: {frames} frames, each slice equal to frayline-render's")


# The README's recipes for clips from cameras. fps=source_fps makes ffmpeg's
# time base one frame, which the module spaces frames by when ffmpeg drops
# their timestamps; padding to 64 pixels and cropping back keeps the rows
# (and the timestamps) intact.
PAD = "pad=ceil(iw/64)*64:ih"
CLIPS = [
    # name, size, rate, container, filters before, filters after (the recipe)
    ("pal", 720, 576, "25", "mkv", "fps=source_fps", None),
    ("ntsc", 720, 480, "30000/1001", "mp4", PAD, "crop=720:ih:0:0"),
    ("wide", 854, 480, "30", "mp4", PAD, "crop=854:ih:0:0"),
]


def check_clips(args, env):
    env = client_env(env, args.module_dir, args.work)
    frames = 5
    for name, width, height, rate, container, before, after in CLIPS:
        clip = os.path.join(args.work, f"{name}.{container}")
        run_ok("ffmpeg", ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          f"testsrc2=s={width}x{height}:r={rate}", "-frames:v", str(frames),
                          "-c:v", "libx264", "-pix_fmt", "yuv420p", clip], env)
        drawn_width = (width + 63) // 64 * 64 if after else width
        # The frames the filter sees: the same filters before it, as RGBA.
        seen = run_ok("ffmpeg", ["ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-vf",
                                 f"{before},format=rgba", "-f", "rawvideo", "-"], env).stdout
        filters = f"{before},{frei0r(SETTINGS)}" + (f",{after}" if after else "")
        got = run_ok(f"ffmpeg on {name}", ["ffmpeg", "-v", "error", "-nostdin", "-i", clip,
                                           "-vf", filters, "-f", "rawvideo", "-pix_fmt", "rgba",
                                           "-"], env)
        numerator, _, denominator = rate.partition("/")
        fps = repr(int(numerator) / int(denominator or 1))
        drawn = render(args, env, seen, drawn_width, height, fps, SETTINGS)
        row, drawn_row = width * 4, drawn_width * 4
        expected = b"".join(drawn[y * drawn_row:y * drawn_row + row]
                            for y in range(len(drawn) // drawn_row))
        compare(f"ffmpeg on {name} ({width}x{height} at {rate} fps, -vf {filters})", got.stdout,
                expected, width * height * 4)
        said = [line for line in got.stderr.decode(errors="replace").splitlines()
                if line.startswith("frayline:")]
        print(f"{name}: {frames} frames exact; the module said: {said}")


def check_sendcmd(args, env):
    """NaN for X Speed, then a valid value: the frames after it are right."""
    width, height, frames = 128, 96, 8
    env = client_env(env, args.module_dir, args.work)
    raw, _ = small_input(args.work, env, width, height, frames)
    with_speed = lambda speed: [(i, speed if i == 6 else v) for i, v in SETTINGS]
    commands = (f"0.08 frei0r filter_params {ffmpeg_values(with_speed('nan'))};"
                f"0.16 frei0r filter_params {ffmpeg_values(with_speed(0.3))}")
    got = run_ok("ffmpeg with sendcmd", [
        "ffmpeg", "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
        f"{width}x{height}", "-r", str(FPS), "-i", raw, "-vf",
        f"sendcmd=c='{commands}',{frei0r(SETTINGS)}", "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
        env)
    # The NaN leaves 0.8 in place until 0.3 comes at 0.16 s: keyframes that
    # hold 0.8 to the last frame before it.
    expected = render(args, env, open(raw, "rb").read(), width, height, FPS,
                      with_speed("0.8@0.12,0.3@0.16"))
    compare("ffmpeg with NaN, then 0.3 for X Speed", got.stdout, expected, width * height * 4)
    print(f"sendcmd: {frames} frames exact; stderr: {got.stderr.decode(errors='replace').strip()}")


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
    with open(trimmed, "rb") as f:
        expected = render(args, env, f.read(), width, height, FPS,
                          [(0, "0.2@0,0.9@4"), (1, 0.3), (6, 0.8), (7, 0.3)])
    environment = client_env(env, args.module_dir, args.work)
    for name, real_time in [("serial", "-1"), ("parallel 1", "-2"), ("parallel 2", "-2"),
                            ("parallel 3", "-2")]:
        out = os.path.join(args.work, "out.rgba")
        command = ["melt", "-quiet", project, "-consumer", "avformat:" + out, "f=rawvideo",
                   "pix_fmt=rgba", f"real_time={real_time}", "terminate_on_pause=1"]
        # melt 7.12's avformat consumer now and then ends before it asks for
        # a single frame (seen under load, with or without any filter; see
        # mlt_frames.py): status 0, nothing written, and the module never
        # called for a frame, so it has said nothing. Only that run, which
        # never reached the module, is made again.
        for attempt in range(3):
            try:
                result = run_client("melt", command, environment, out, timeout=300)
            except subprocess.TimeoutExpired:
                fail(f"melt ({name}) hung")
            never_started = (result.returncode == 0 and os.path.getsize(out) == 0 and
                             b"frayline:" not in result.stderr)
            if not never_started:
                break
            print(f"melt ({name}): its consumer ended before asking for a frame; again")
        if result.returncode != 0:
            fail(f"melt ({name}) exited with {result.returncode}: {result.stderr.decode()[-2000:]}")
        compare(f"melt, {name}", open(out, "rb").read(), expected, frame,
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
    with open(trimmed, "rb") as f:
        expected = render(args, env, f.read(), WIDTH, HEIGHT, FPS, SETTINGS, at=2.0)
    compare("ges-launch-1.0", got[25 * frame:], expected, frame, open(trimmed, "rb").read())
    print("ges-launch-1.0: 50 frames of the clip identical to frayline-render's at source time")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("client", choices=["ffmpeg", "melt", "gst", "ges", "mpv"])
    parser.add_argument("case", choices=["frames", "no-plugin", "no-egl", "scan", "padded",
                                         "graph", "threads", "clips", "sendcmd", "truncated",
                                         "kdenlive"])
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
    if args.case in ("graph", "threads", "clips", "sendcmd") and not args.render:
        print("SKIP: needs frayline-render (--render)")
        sys.exit(77)
    if args.client == "ges":
        check_ges(args, env)
    else:
        {"frames": check_frames, "no-plugin": check_failure, "no-egl": check_failure,
         "truncated": check_failure, "scan": check_scan, "padded": check_padded,
         "graph": check_graph, "threads": check_threads, "clips": check_clips,
         "sendcmd": check_sendcmd, "kdenlive": check_kdenlive}[args.case](args, env)
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
