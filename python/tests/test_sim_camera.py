"""tarvik.SimCamera: the simulated camera's modes and moving frames."""

import numpy as np
import pytest

import tarvik


def test_every_fixed_mode_gives_frames_of_its_layout():
    cam = tarvik.SimCamera("many-modes")
    assert cam.modes
    for kind, width, height in cam.modes:
        c = tarvik.SimCamera("many-modes", kind=kind, width=width, height=height)
        assert (c.kind, c.width, c.height) == (kind, width, height)
        frame = c.read()
        if kind == "Y160":
            assert frame.shape == (height, width) and frame.dtype == np.dtype(">u2")
            assert int(frame.max()) < 1 << 10  # 10 data bits
        else:
            row = {"Y411": 12, "Y422": 16, "Y444": 24, "Y800": 8, "RGB24": 24}[kind]
            assert frame.shape == (height, width * row // 8) and frame.dtype == np.uint8
        assert tarvik.convert(frame, kind, bayer=c.bayer).shape == (height, width, 3)


def test_frames_move_and_are_new_arrays():
    cam = tarvik.SimCamera(kind="Y800", width=640, height=480)
    first, second = cam.read(), next(cam)
    assert cam.frame_number == 2
    assert not np.array_equal(first, second)
    assert not np.shares_memory(first, second)
    assert cam.bayer in tarvik.PATTERNS and cam.frame_rate > 0


def test_mono_frames_carry_the_mosaic_it_names():
    cam = tarvik.SimCamera(kind="Y800", width=640, height=480)
    frame = cam.read()
    # The grey scene under bluish light: in the named pattern, red sites are the darkest.
    pattern = cam.bayer.replace("/", "")
    sites = {pattern[0]: frame[0::2, 0::2], pattern[1]: frame[0::2, 1::2],
             pattern[3]: frame[1::2, 1::2]}
    assert sites["R"].mean() < sites["G"].mean() < sites["B"].mean()


def test_unknown_profiles_and_modes_are_refused():
    with pytest.raises(ValueError, match="unknown camera profile"):
        tarvik.SimCamera("2.0")
    with pytest.raises(ValueError, match="has no mode Y800 123x45"):
        tarvik.SimCamera(kind="Y800", width=123, height=45)
    with pytest.raises(ValueError, match="unknown kind"):
        tarvik.SimCamera(kind="Y8")
    with pytest.raises(TypeError):
        tarvik.SimCamera(width=640, height=480)
