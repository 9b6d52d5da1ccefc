"""tarvik.Recording and tarvik.RecordingWriter: recordings of the recording library and of
the module read back as they were written, memory-mapped."""

import json
import subprocess

import numpy as np
import pytest

import tarvik
from conftest import FIXTURE, TOOL, random_frame, row_bytes, tool_output


def library_recording(tmp_path, kind, width, height, row_stride, frame_bytes, frames, stamps,
                      data_bits=8, bayer=None):
    """A recording written by the recording library alone (frames: bytes of frame_bytes each)."""
    if not FIXTURE:
        pytest.skip("TARVIK_RECORDING_FIXTURE names no program (run through ctest)")
    raw = tmp_path / "frames.bin"
    raw.write_bytes(b"".join(frames))
    name = str(tmp_path / "lib")
    args = [FIXTURE, name, kind, str(width), str(height), str(row_stride), str(frame_bytes),
            str(data_bits), str(raw), *map(str, stamps)]
    if bayer:
        args += [str(bayer[0]), str(bayer[1])]
    run = subprocess.run(args, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return name


def tool_program():
    if not TOOL:
        pytest.skip("TARVIK_CONVERT names no tool (run through ctest)")
    return TOOL


@pytest.mark.parametrize("kind,width,height,row_stride,frame_bytes,bits", [
    ("Y422", 30, 7, 64, 64 * 7 + 5, 8),      # padded rows and filler after each frame
    ("Y800", 20, 6, 20, 120, 8),             # packed
    ("Y160", 10, 4, 24, 24 * 3 + 20, 12),    # the last row without its padding
    ("Y411", 8, 3, 12, 36, 8),
])
def test_library_recordings_read_back_frame_for_frame(tmp_path, kind, width, height, row_stride,
                                                      frame_bytes, bits):
    rng = np.random.default_rng(9)
    frames = [rng.integers(0, 256, frame_bytes, dtype=np.uint8).tobytes() for _ in range(4)]
    stamps = [0, 333_333, 666_667, 1_000_000]
    name = library_recording(tmp_path, kind, width, height, row_stride, frame_bytes, frames,
                             stamps, data_bits=bits)
    rec = tarvik.Recording(name + ".json")
    assert (len(rec), rec.kind, rec.width, rec.height, rec.frame_rate) == (
        4, kind, width, height, 15)
    assert rec.timestamps.tolist() == stamps
    assert rec.complete
    rb = row_bytes(kind, width)
    for i, frame in enumerate(rec):
        data = np.frombuffer(frames[i], np.uint8)
        rows = np.stack([data[r * row_stride:r * row_stride + rb] for r in range(height)])
        assert np.array_equal(frame.view(np.uint8).reshape(height, rb), rows), i
        assert not frame.flags.writeable and not frame.flags.owndata
        assert np.shares_memory(frame, rec[i])  # views of one mapping, not copies
    assert np.array_equal(rec[-1], rec[3])
    with pytest.raises(IndexError):
        rec[4]
    if kind == "Y160":
        assert rec.settings == {"data_bits": bits}
        assert rec[0].dtype == np.dtype(">u2")


def test_settings_of_a_recording_convert_as_the_tool_does(tmp_path):
    width, height = 40, 12
    frames = [random_frame("Y800", width, height, seed=i) for i in range(3)]
    name = library_recording(tmp_path, "Y800", width, height, width, width * height,
                             [f.tobytes() for f in frames], [0, 1, 2], bayer=(1, 2))
    rec = tarvik.Recording(name)
    assert rec.settings == {"bayer": "BG/GR", "kernel": "5x5", "gains": (1.3, 1.0, 0.85)}
    # The tool reads the same recording with its own reader and settings.
    out = tmp_path / "out.raw"
    run = subprocess.run([tool_program(), name + ".json", str(out)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    expected = tool_output(out.read_bytes(), 3, width, height)
    for i, frame in enumerate(rec):
        assert np.array_equal(tarvik.convert(frame, rec.kind, **rec.settings), expected[i])


@pytest.mark.parametrize("kind,dtype", [("Y422", np.uint8), ("Y160", ">u2"), ("Y160", "<u2"),
                                        ("RGB24", np.uint8)])
def test_written_recordings_read_back_equal(tmp_path, kind, dtype):
    width, height = 22, 9
    frames = [random_frame(kind, width, height, seed=i) for i in range(5)]
    if kind == "Y160":
        frames = [f.view(">u2").astype(dtype) for f in frames]
    name = str(tmp_path / "run1")
    bayer = "GR/BG" if kind == "Y160" else None
    with tarvik.RecordingWriter(name, kind, width, height, frame_rate=7.5, bayer=bayer,
                                kernel="3x3", gains=(1.25, 1, 0.5),
                                data_bits=14 if kind == "Y160" else None) as w:
        for f in frames[:4]:
            w.write(f)
        w.write(frames[4], timestamp=99_000_000)
        assert w.frames == 5
    sidecar = json.loads((tmp_path / "run1.json").read_text())
    assert sidecar["format"] == "tarvik-recording" and sidecar["complete"] is True
    rec = tarvik.Recording(tmp_path / "run1.raw")
    assert rec.timestamps.tolist() == [0, 1_333_333, 2_666_666, 3_999_999, 99_000_000]
    assert rec.frame_rate == 7.5
    for got, want in zip(rec, frames):
        assert np.array_equal(got.astype(np.int64), want.astype(np.int64))
    if kind == "Y160":
        assert rec.settings == {"bayer": "GR/BG", "kernel": "3x3", "gains": (1.25, 1.0, 0.5),
                                "data_bits": 14}
        # The tool converts what the module wrote.
        out = tmp_path / "out.raw"
        subprocess.run([tool_program(), name + ".json", str(out)], check=True,
                       capture_output=True)
        expected = tool_output(out.read_bytes(), 5, width, height)
        for i in range(5):
            assert np.array_equal(tarvik.convert(frames[i], kind, **rec.settings), expected[i])


def test_writer_takes_frames_in_any_layout(tmp_path):
    frame = random_frame("Y444", 16, 6)
    wide = np.zeros((6, 60), np.uint8)
    wide[:, 3:51] = frame
    with tarvik.RecordingWriter(tmp_path / "lay", "Y444", 16, 6) as w:
        w.write(wide[:, 3:51])
        w.write(frame.tobytes())
        w.write(frame[::-1].copy()[::-1])
    rec = tarvik.Recording(tmp_path / "lay")
    assert all(np.array_equal(f, frame) for f in rec) and len(rec) == 3


def test_writer_refuses_what_does_not_fit(tmp_path):
    with pytest.raises(ValueError, match="unknown kind"):
        tarvik.RecordingWriter(tmp_path / "a", "Y999", 10, 10)
    with pytest.raises(ValueError, match="Bayer"):
        tarvik.RecordingWriter(tmp_path / "a", "Y422", 10, 10, bayer="RG/GB")
    with pytest.raises(ValueError, match="data bits"):
        tarvik.RecordingWriter(tmp_path / "a", "Y160", 10, 10, data_bits=9)
    with pytest.raises(ValueError, match="frame_rate"):
        tarvik.RecordingWriter(tmp_path / "a", "Y800", 10, 10, frame_rate=0)
    with pytest.raises(OSError, match="cannot"):
        tarvik.RecordingWriter(tmp_path / "no" / "such" / "a", "Y800", 10, 10)
    w = tarvik.RecordingWriter(tmp_path / "b", "Y800", 10, 10)
    with pytest.raises(ValueError, match="rows"):
        w.write(np.zeros((9, 10), np.uint8))
    w.close()
    with pytest.raises(ValueError, match="closed"):
        w.write(np.zeros((10, 10), np.uint8))
    assert len(tarvik.Recording(tmp_path / "b")) == 0


def test_broken_recordings_are_refused_with_the_file_named(tmp_path):
    with pytest.raises(OSError, match="missing.json"):
        tarvik.Recording(tmp_path / "missing")
    with tarvik.RecordingWriter(tmp_path / "cut", "Y800", 10, 10) as w:
        for i in range(3):
            w.write(np.full((10, 10), i, np.uint8))
    raw = tmp_path / "cut.raw"
    raw.write_bytes(raw.read_bytes()[:250])
    with pytest.raises(ValueError, match="cut short"):
        tarvik.Recording(tmp_path / "cut.json")
    (tmp_path / "bad.json").write_text("{ no json")
    (tmp_path / "bad.raw").write_bytes(b"")
    with pytest.raises(ValueError, match="bad.json"):
        tarvik.Recording(tmp_path / "bad.json")


@pytest.mark.parametrize("kind,width,height,options,settings", [
    ("Y800", 40, 12, ["--bayer", "GR/BG", "--kernel", "directional", "--gains", "120,100,90"],
     {"bayer": "GR/BG", "kernel": "directional", "gains": (1.2, 1.0, 0.9)}),
    ("Y160", 20, 6, ["--data-bits", "12", "--bayer", "RG/GB", "--kernel", "5x5"],
     {"bayer": "RG/GB", "kernel": "5x5", "gains": (1.0, 1.0, 1.0), "data_bits": 12}),
    ("Y422", 17, 5, [], {}),
])
def test_recordings_written_by_the_tool_read_back_equal(tmp_path, kind, width, height, options,
                                                        settings):
    frames = [random_frame(kind, width, height, seed=i) for i in range(4)]
    src = tmp_path / "in.raw"
    src.write_bytes(b"".join(f.tobytes() for f in frames))
    run = subprocess.run([tool_program(), "--kind", kind, "--size", "%dx%d" % (width, height),
                          "--fps", "25", *options, str(src), str(tmp_path / "tool.json")],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    rec = tarvik.Recording(tmp_path / "tool.json")
    assert (len(rec), rec.kind, rec.width, rec.height, rec.frame_rate, rec.complete) == (
        4, kind, width, height, 25, True)
    assert rec.timestamps.tolist() == [0, 400_000, 800_000, 1_200_000]
    assert rec.settings == settings
    for got, want in zip(rec, frames):
        assert np.array_equal(got.view(np.uint8).reshape(want.shape), want)
    # What the tool converts from its own recording is what the module converts from it.
    out = tmp_path / "out.raw"
    subprocess.run([tool_program(), str(tmp_path / "tool.json"), str(out)], check=True,
                   capture_output=True)
    expected = tool_output(out.read_bytes(), 4, width, height)
    for i, frame in enumerate(rec):
        assert np.array_equal(tarvik.convert(frame, rec.kind, **rec.settings), expected[i])
