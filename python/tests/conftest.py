"""What the tests share: the built tool, which converts a frame the way the filter does, and
random frames."""

import os
import subprocess

import numpy as np
import pytest

import tarvik

TOOL = os.environ.get("TARVIK_CONVERT")
FIXTURE = os.environ.get("TARVIK_RECORDING_FIXTURE")

# Bytes of one packed source row of w pixels.
BITS = {"Y411": 12, "Y422": 16, "Y444": 24, "Y800": 8, "Y160": 16, "RGB24": 24}


def row_bytes(kind, width):
    return width * BITS[kind] // 8


def random_frame(kind, width, height, seed=1):
    """(h, row_bytes) uint8 rows of random bytes."""
    rng = np.random.default_rng(seed)
    return rng.integers(0, 256, (height, row_bytes(kind, width)), dtype=np.uint8)


def tool_args(kind, width, height, bayer=None, kernel="5x5", gains=(1.0, 1.0, 1.0),
              data_bits=10):
    args = ["--kind", kind, "--size", "%dx%d" % (width, height),
            "--gains", ",".join(str(round(g * 100)) for g in gains),
            "--data-bits", str(data_bits)]
    if bayer is not None:
        args += ["--bayer", bayer, "--kernel", kernel]
    return args


def tool_output(raw, frames, width, height):
    """The tool's .raw output (bottom-up rows 3w raised to a multiple of 4 apart) as top-down
    (frames, h, w, 3) pixels."""
    stride = (3 * width + 3) & ~3
    data = np.frombuffer(raw, np.uint8)
    assert data.size == frames * stride * height
    rows = data.reshape(frames, height, stride)[:, :, :3 * width]
    return rows.reshape(frames, height, width, 3)[:, ::-1]


def tool_convert(tmp_path, frames, kind, width, height, extra=(), **settings):
    """Every frame (packed rows) through tarvik-convert; top-down (n, h, w, 3) pixels and the
    gains line it prints."""
    if not TOOL:
        pytest.skip("TARVIK_CONVERT names no tool (run through ctest)")
    src = tmp_path / "in.raw"
    dst = tmp_path / "out.raw"
    src.write_bytes(b"".join(np.ascontiguousarray(f).tobytes() for f in frames))
    run = subprocess.run([TOOL, *tool_args(kind, width, height, **settings), *extra, str(src),
                          str(dst)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return tool_output(dst.read_bytes(), len(frames), width, height), run.stdout.strip()


@pytest.fixture
def tool(tmp_path):
    return lambda frames, kind, width, height, **kw: tool_convert(tmp_path, frames, kind, width,
                                                                 height, **kw)
