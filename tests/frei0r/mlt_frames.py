#!/usr/bin/python3
"""Frames of a clip through MLT's filters, as melt's avformat consumer draws them.

    mlt_frames.py PROFILE CLIP OUT.rgba FILTER [NAME=VALUE...] [-- FILTER [NAME=VALUE...]]...

Each FILTER (such as frei0r.frayline) is attached to the clip in turn, with its
properties; every frame k is fetched at position k and its RGBA image appended
to OUT.rgba, top row first. MLT's frei0r module gives the filter the time k / fps.

Why not melt itself: now and then melt 7.12's avformat consumer thread ends
at once, having written nothing, while melt goes on waiting for it, for ever,
with its main thread alone (or, with terminate_on_pause=1, melt ends with
status 0 and an empty file). It needs no filter at all: `melt clip.mkv
-consumer avformat:out.rgba f=rawvideo pix_fmt=rgba`, pinned to a core that
a busy loop shares, hung in 7 of 15 runs, with any real_time and with or
without terminate_on_pause; apparently a race in the consumer's start. Here
the same producer, filters and frei0r module run on this thread (and MLT's
slice threads), with no consumer thread to race.
"""
import sys

try:
    import mlt7 as mlt
except ImportError:
    print("SKIP: MLT's Python binding is not installed (python3-mlt; scripts/deps.sh installs it)")
    sys.exit(77)


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    profile_path, clip, out = sys.argv[1:4]
    mlt.Factory().init()
    profile = mlt.Profile(profile_path)
    producer = mlt.Producer(profile, clip)
    if not producer.is_valid():
        print(f"mlt_frames: cannot open {clip}", file=sys.stderr)
        return 1
    filters = []
    words = sys.argv[4:]
    while words:
        name, words = words[0], words[1:]
        properties = []
        while words and words[0] != "--":
            properties.append(words.pop(0))
        if words:
            words.pop(0)
        attached = mlt.Filter(profile, name)
        if not attached.is_valid():
            print(f"mlt_frames: no filter {name}", file=sys.stderr)
            return 1
        for setting in properties:
            key, _, value = setting.partition("=")
            attached.set(key, value)
        producer.attach(attached)
        filters.append(attached)
    width, height = profile.width(), profile.height()
    with open(out, "wb") as f:
        for k in range(producer.get_length()):
            producer.seek(k)
            frame = producer.get_frame()
            image = frame.get_image(mlt.mlt_image_rgba, width, height)
            if image is None or len(image) < width * height * 4:
                print(f"mlt_frames: frame {k} has no image", file=sys.stderr)
                return 1
            f.write(bytes(image[:width * height * 4]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
