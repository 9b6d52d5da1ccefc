#!/usr/bin/python3
"""tarvik for Python against OpenCV's cv2 in one process: time per call, Python's call
overhead included, on one thread and on the defaults of both (OpenCV: its thread pool; ours:
threads=0, the machine's cores).

    scripts/bench.sh python [--repeat N] [--quick]

Both write into an output array made once (out= / dst=), so the times are the conversions and
the calls, not the allocation of new arrays. Repetitions are interleaved (every candidate of a
row once, then again), and each candidate's median is reported."""

import argparse
import os
import platform
import statistics
import time

import cv2
import numpy as np

import tarvik

# Ours with its settings, and OpenCV's code for the same frame. OpenCV names a mosaic by the
# second row's second and third sites: our RG/GB (first row R G) is its BayerBG.
BAYER_CODES = {"RG/GB": (cv2.COLOR_BayerBG2BGR, cv2.COLOR_BayerBG2BGR_EA,
                         cv2.COLOR_BayerBG2BGR_VNG)}


def cases():
    yield "Y422 (UYVY)", "Y422", {}, cv2.COLOR_YUV2BGR_UYVY, "COLOR_YUV2BGR_UYVY"
    yield "Y800 (grey)", "Y800", {}, cv2.COLOR_GRAY2BGR, "COLOR_GRAY2BGR"
    bilinear, edge_aware, vng = BAYER_CODES["RG/GB"]
    for kernel in tarvik.KERNELS:
        # The 3x3 kernel is bilinear like OpenCV's plain demosaic, the 5x5 set against its
        # edge-aware one; kernels beyond them against both the edge-aware one and VNG, OpenCV's
        # slower interpolation along edges.
        if kernel == "3x3":
            peers = [(bilinear, "COLOR_BayerBG2BGR")]
        elif kernel == "5x5":
            peers = [(edge_aware, "COLOR_BayerBG2BGR_EA")]
        else:
            peers = [(edge_aware, "COLOR_BayerBG2BGR_EA"), (vng, "COLOR_BayerBG2BGR_VNG")]
        for code, name in peers:
            yield "Bayer %s" % kernel, "Y800", {"bayer": "RG/GB", "kernel": kernel}, code, name


def frame_of(kind, width, height, rng):
    row = {"Y422": 2 * width, "Y800": width}[kind]
    return rng.integers(0, 256, (height, row), dtype=np.uint8)


def cv2_input(kind, frame, width, height):
    # UYVY as OpenCV takes it: (h, w, 2); the same bytes, no copy.
    return frame.reshape(height, width, 2) if kind == "Y422" else frame


def per_call(fn, seconds):
    """Seconds per call of fn: calls in a loop for about `seconds`."""
    fn()
    calls, start = 0, time.perf_counter()
    batch = 1
    while True:
        for _ in range(batch):
            fn()
        calls += batch
        spent = time.perf_counter() - start
        if spent >= seconds:
            return spent / calls
        batch = min(batch * 2, 1024)


def measure(candidates, repeat, seconds):
    """{name: median seconds per call}, the candidates' repetitions interleaved."""
    runs = {name: [] for name, _, _ in candidates}
    for _ in range(repeat):
        for name, setup, fn in candidates:
            setup()
            runs[name].append(per_call(fn, seconds))
    return {name: statistics.median(t) for name, t in runs.items()}


def us(seconds):
    return "%.1f" % (seconds * 1e6) if seconds < 1e-3 else "%.0f" % (seconds * 1e6)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=0.2, help="per repetition and candidate")
    parser.add_argument("--quick", action="store_true", help="one repetition of 0.05 s each")
    args = parser.parse_args()
    if args.quick:
        args.repeat, args.seconds = 1, 0.05
    rng = np.random.default_rng(1)
    cv2_default = cv2.getNumThreads()
    cores = os.cpu_count()

    def cv2_threads(n):
        return lambda: cv2.setNumThreads(n)

    print("tarvik from %s, numpy %s, OpenCV %s; %s, %d hardware threads, load average %.1f; "
          "OpenCV default threads %d" % (os.path.dirname(tarvik.__file__), np.__version__,
                                         cv2.__version__, platform.machine(), cores,
                                         os.getloadavg()[0], cv2_default))
    print()

    # The cost of a call itself: a tiny grey frame.
    tiny = frame_of("Y800", 16, 8, rng)
    tiny_out = np.empty((8, 16, 3), np.uint8)
    conv = tarvik.Converter("Y800", 16, 8, threads=1)
    overhead = measure([
        ("tarvik.convert(frame, kind, out=out)", cv2_threads(cv2_default),
         lambda: tarvik.convert(tiny, "Y800", out=tiny_out)),
        ("tarvik.convert(frame, kind)", cv2_threads(cv2_default),
         lambda: tarvik.convert(tiny, "Y800")),
        ("Converter.convert(frame, out=out)", cv2_threads(cv2_default),
         lambda: conv.convert(tiny, out=tiny_out)),
        ("Converter.convert(frame, out)", cv2_threads(cv2_default),
         lambda: conv.convert(tiny, tiny_out)),
        ("cv2.cvtColor(frame, code, dst=out)", cv2_threads(cv2_default),
         lambda: cv2.cvtColor(tiny, cv2.COLOR_GRAY2BGR, dst=tiny_out)),
        ("cv2.cvtColor(frame, code)", cv2_threads(cv2_default),
         lambda: cv2.cvtColor(tiny, cv2.COLOR_GRAY2BGR)),
    ], args.repeat, args.seconds)
    print("Call overhead, a 16x8 grey frame to BGR (us per call):")
    print()
    print("| call | us |")
    print("|---|---|")
    for name, t in overhead.items():
        print("| %s | %s |" % (name, us(t)))
    print()

    rows = []
    for width, height in ((640, 480), (1600, 1200), (5472, 3648)):
        for label, ours_threads, theirs_threads in (("1", 1, 1), ("default", 0, cv2_default)):
            if width == 5472 and ours_threads == 1:
                continue  # the large frame on threads only
            for case, kind, settings, code, code_name in cases():
                frame = frame_of(kind, width, height, rng)
                src = cv2_input(kind, frame, width, height)
                out = np.empty((height, width, 3), np.uint8)
                c = tarvik.Converter(kind, width, height, threads=ours_threads, **settings)
                t = measure([
                    ("convert", cv2_threads(theirs_threads),
                     lambda: tarvik.convert(frame, kind, threads=ours_threads, out=out,
                                            **settings)),
                    ("Converter", cv2_threads(theirs_threads), lambda: c.convert(frame, out=out)),
                    ("cv2", cv2_threads(theirs_threads), lambda: cv2.cvtColor(src, code, dst=out)),
                ], args.repeat, args.seconds)
                rows.append((case, "%dx%d" % (width, height), label, code_name, t))
                print("  %-12s %-10s threads %-8s convert %8s us  Converter %8s us  cv2 %8s us"
                      % (case, rows[-1][1], label, us(t["convert"]), us(t["Converter"]),
                         us(t["cv2"])), flush=True)
    cv2.setNumThreads(cv2_default)

    print()
    print("Time per call in microseconds (median of %d interleaved repetitions); threads "
          "\"default\": ours threads=0, OpenCV its default (%d)." % (args.repeat, cv2_default))
    print()
    print("| case | size | threads | tarvik.convert | Converter.convert | cv2.cvtColor | cv2 code "
          "| cv2 / tarvik.convert |")
    print("|---|---|---|---|---|---|---|---|")
    for case, size, label, code_name, t in rows:
        print("| %s | %s | %s | %s | %s | %s | %s | %.2f |" % (
            case, size, label, us(t["convert"]), us(t["Converter"]), us(t["cv2"]), code_name,
            t["cv2"] / t["convert"]))
    behind = [r for r in rows if r[4]["cv2"] < r[4]["convert"]]
    print()
    print("rows where cv2 is faster: %d of %d" % (len(behind), len(rows)))


if __name__ == "__main__":
    main()
