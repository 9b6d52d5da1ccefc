"""tarvik.Converter: the settings it keeps, and its one-push white balance."""

import itertools

import numpy as np
import pytest

import tarvik
from conftest import random_frame


def test_converter_equals_convert_and_follows_its_attributes():
    frame = random_frame("Y160", 48, 20, seed=4)
    c = tarvik.Converter("Y160", 48, 20, bayer="GB/RG", kernel="3x3", data_bits=12)
    assert np.array_equal(c.convert(frame), tarvik.convert(frame, "Y160", bayer="GB/RG",
                                                           kernel="3x3", data_bits=12))
    c.kernel, c.gains, c.data_bits, c.order = "5x5", (1.5, 1.0, 0.5), 14, "rgb"
    c.bayer = "rggb"
    assert (c.kind, c.width, c.height, c.bayer, c.kernel, c.gains, c.data_bits, c.order) == (
        "Y160", 48, 20, "RG/GB", "5x5", (1.5, 1.0, 0.5), 14, "rgb")
    assert np.array_equal(c.convert(frame), tarvik.convert(
        frame, "Y160", bayer="RG/GB", kernel="5x5", gains=(1.5, 1.0, 0.5), data_bits=14,
        order="rgb"))
    c.bayer = None
    assert np.array_equal(c.convert(frame), tarvik.convert(frame, "Y160", data_bits=14,
                                                           order="rgb"))


def test_converter_takes_frames_of_its_size_only():
    c = tarvik.Converter("Y422", 32, 8)
    with pytest.raises(ValueError, match="rows"):
        c.convert(random_frame("Y422", 32, 9))
    with pytest.raises(ValueError, match="longer than"):
        c.convert(random_frame("Y422", 30, 8))
    out = np.zeros((8, 32, 3), np.uint8)
    assert c.convert(random_frame("Y422", 32, 8), out=out) is out


@pytest.mark.parametrize("change", [
    lambda c: setattr(c, "bayer", "XX/YY"), lambda c: setattr(c, "kernel", "9x9"),
    lambda c: setattr(c, "gains", (1.0, float("nan"), 1.0)),
    lambda c: setattr(c, "data_bits", 11), lambda c: setattr(c, "threads", 65),
    lambda c: setattr(c, "order", "bgra")])
def test_a_refused_setting_keeps_the_old_ones(change):
    frame = random_frame("Y800", 40, 10)
    c = tarvik.Converter("Y800", 40, 10, bayer="BG/GR", gains=(1.2, 1.0, 0.8))
    before = c.convert(frame)
    with pytest.raises(ValueError):
        change(c)
    assert (c.bayer, c.kernel, c.gains, c.data_bits, c.threads, c.order) == (
        "BG/GR", "5x5", (1.2, 1.0, 0.8), 10, 0, "bgr")
    assert np.array_equal(c.convert(frame), before)


def test_converter_refuses_a_size_the_kernels_cannot_take():
    with pytest.raises(ValueError, match="even width"):
        tarvik.Converter("Y800", 9, 10, bayer="RG/GB")
    c = tarvik.Converter("Y800", 9, 10)
    with pytest.raises(ValueError, match="even width"):
        c.bayer = "RG/GB"
    assert c.bayer is None


def test_one_push_equals_the_tools_and_keeps_the_gains(tool):
    cam = tarvik.SimCamera("1.31", kind="Y800", width=640, height=480)
    frames = [cam.read() for _ in range(40)]
    c = tarvik.Converter("Y800", 640, 480, bayer=cam.bayer, kernel="3x3")
    gains = c.one_push(frames)
    # The scene's light is red 0.8, blue 1.25 of green.
    assert gains[0] > 1.1 and gains[2] < 0.9 and gains[1] == 1.0
    assert c.gains == gains
    _, line = tool(frames, "Y800", 640, 480, bayer=cam.bayer, kernel="3x3", extra=["--one-push"])
    assert line == "gains %d,%d,%d onepush 0" % tuple(round(g * 100) for g in gains)
    assert np.array_equal(c.convert(frames[-1]), tarvik.convert(
        frames[-1], "Y800", bayer=cam.bayer, kernel="3x3", gains=gains))


def test_one_push_needs_a_mosaic_and_enough_frames():
    c = tarvik.Converter("Y800", 640, 480)
    cam = tarvik.SimCamera("1.31", kind="Y800", width=640, height=480)
    with pytest.raises(ValueError, match="set bayer"):
        c.one_push(itertools.islice(cam, 50))
    c.bayer = cam.bayer
    with pytest.raises(ValueError, match="after 2 frames"):
        c.one_push(itertools.islice(cam, 2))
    assert c.gains == (1.0, 1.0, 1.0)  # an unfinished balance changes nothing
    assert c.one_push(cam)[0] > 1.1  # the camera's endless frames: as many as it needs
