"""tarvik.convert: the same pixels as the tool, from any layout numpy gives, into new arrays or
the caller's, and refusals that write nothing."""

import numpy as np
import pytest

import tarvik
from conftest import random_frame, row_bytes

SIZES = [(64, 48), (50, 31), (3, 2), (1, 1)]
# Y411 rows hold whole 4-pixel groups; other widths round down.
KIND_SIZES = [(k, w, h) for k in tarvik.KINDS for (w, h) in SIZES]


@pytest.mark.parametrize("kind,width,height", KIND_SIZES)
def test_every_kind_equals_the_tool(tool, kind, width, height):
    frame = random_frame(kind, width, height)
    expected, _ = tool([frame], kind, width, height)
    assert np.array_equal(tarvik.convert(frame, kind), expected[0])


BAYER_CASES = [(kind, pattern, kernel) for kind in ("Y800", "Y160")
               for pattern in tarvik.PATTERNS for kernel in tarvik.KERNELS]


@pytest.mark.parametrize("kind,pattern,kernel", BAYER_CASES)
def test_every_pattern_and_kernel_equals_the_tool(tool, kind, pattern, kernel):
    width, height = 46, 21
    frame = random_frame(kind, width, height, seed=7)
    settings = dict(bayer=pattern, kernel=kernel, gains=(1.3, 0.9, 0.75), data_bits=12)
    expected, _ = tool([frame], kind, width, height, **settings)
    assert np.array_equal(tarvik.convert(frame, kind, **settings), expected[0])


@pytest.mark.parametrize("bits", [10, 12, 14, 16])
def test_y160_data_bits_equal_the_tool(tool, bits):
    frame = random_frame("Y160", 32, 8, seed=bits)
    expected, _ = tool([frame], "Y160", 32, 8, data_bits=bits)
    assert np.array_equal(tarvik.convert(frame, "Y160", data_bits=bits), expected[0])


def test_pattern_spellings_are_one_pattern():
    frame = random_frame("Y800", 24, 12)
    by_name = tarvik.convert(frame, "Y800", bayer="GR/BG")
    for other in ("grbg", "GRBG", "gr/bg", 3):
        assert np.array_equal(tarvik.convert(frame, "Y800", bayer=other), by_name)
    assert not np.array_equal(tarvik.convert(frame, "Y800", bayer="RG/GB"), by_name)


# Views of one frame that numpy hands out: each must convert to the packed frame's pixels.
def layouts(frame):
    h, rb = frame.shape
    wide = np.zeros((h, rb + 13), np.uint8)
    wide[:, 5:5 + rb] = frame
    spaced = np.zeros((h, 2 * rb), np.uint8)
    spaced[:, ::2] = frame
    upside = np.ascontiguousarray(frame[::-1])
    yield "slice of wider rows", wide[:, 5:5 + rb]
    yield "every other row", np.repeat(frame, 2, axis=0)[::2]
    yield "every other byte", spaced[:, ::2]
    yield "rows upwards in memory", upside[::-1]
    yield "Fortran order", np.asfortranarray(frame)
    yield "bytes", frame.tobytes()
    yield "bytearray", bytearray(frame.tobytes())
    yield "memoryview", memoryview(frame.tobytes())
    yield "1-D array", frame.ravel()


@pytest.mark.parametrize("kind,bayer", [("Y422", None), ("Y800", "BG/GR"), ("Y411", None),
                                        ("RGB24", None)])
def test_strided_and_sliced_frames_equal_packed_ones(kind, bayer):
    width, height = 40, 10
    frame = random_frame(kind, width, height, seed=3)
    expected = tarvik.convert(frame, kind, bayer=bayer)
    for name, view in layouts(frame):
        got = tarvik.convert(view, kind, bayer=bayer, width=width, height=height)
        assert np.array_equal(got, expected), name


def test_padded_rows_convert_in_place_with_width():
    frame = random_frame("Y444", 30, 8)
    padded = np.zeros((8, 96), np.uint8)  # rows of 90 bytes padded to 96
    padded[:, :90] = frame
    assert np.array_equal(tarvik.convert(padded, "Y444", width=30), tarvik.convert(frame, "Y444"))
    # A 1-D frame may also come with rows padded to 4 bytes, as the filter receives them.
    odd = random_frame("Y422", 5, 3)  # rows of 10 bytes, 12 apart
    filler = np.zeros((3, 12), np.uint8)
    filler[:, :10] = odd
    assert np.array_equal(tarvik.convert(filler.tobytes(), "Y422", width=5, height=3),
                          tarvik.convert(odd, "Y422"))


def test_y160_samples_in_either_byte_order():
    frame = random_frame("Y160", 36, 12, seed=5)
    values = frame.view(">u2")  # the camera's big-endian samples
    expected = tarvik.convert(frame, "Y160", bayer="RG/GB")
    for samples in (values, values.astype("<u2"), values.astype(np.uint16),
                    values.astype("<u2")[:, ::-1][:, ::-1]):
        assert np.array_equal(tarvik.convert(samples, "Y160", bayer="RG/GB"), expected)
    assert tarvik.convert(values, "Y160").shape == (12, 36, 3)


def test_out_receives_the_frame_and_nothing_beside_it():
    frame = random_frame("Y800", 30, 20)
    expected = tarvik.convert(frame, "Y800", bayer="RG/GB", kernel="3x3")
    canvas = np.full((24, 40, 3), 7, np.uint8)
    out = canvas[2:22, 5:35]  # rows 120 bytes apart, 90 used
    got = tarvik.convert(frame, "Y800", bayer="RG/GB", kernel="3x3", out=out)
    assert got is out
    assert np.array_equal(out, expected)
    canvas[2:22, 5:35] = 7
    assert (canvas == 7).all()


def test_out_may_be_a_flipped_view():
    frame = random_frame("Y422", 16, 9)
    expected = tarvik.convert(frame, "Y422")
    store = np.zeros((9, 16, 3), np.uint8)
    tarvik.convert(frame, "Y422", out=store[::-1])
    assert np.array_equal(store[::-1], expected)


def test_rgb_order_swaps_red_and_blue():
    frame = random_frame("Y444", 21, 7)
    bgr = tarvik.convert(frame, "Y444")
    assert np.array_equal(tarvik.convert(frame, "Y444", order="rgb"), bgr[:, :, ::-1])
    out = np.zeros_like(bgr)
    tarvik.convert(frame, "Y444", order="RGB", out=out)
    assert np.array_equal(out, bgr[:, :, ::-1])


@pytest.mark.parametrize("threads", [0, 1, 2, 5])
def test_thread_counts_give_the_same_frame(threads):
    frame = random_frame("Y800", 1600, 1200, seed=11)
    one = tarvik.convert(frame, "Y800", bayer="GB/RG", threads=1)
    assert np.array_equal(tarvik.convert(frame, "Y800", bayer="GB/RG", threads=threads), one)


def overlapping_rows():
    base = np.zeros(200, np.uint8)
    return np.lib.stride_tricks.as_strided(base, shape=(10, 20), strides=(10, 1))


FRAME = random_frame("Y800", 20, 10)
ERRORS = [
    # (what, call, exception, words of the message)
    ("unknown kind", lambda o: tarvik.convert(FRAME, "Y900", out=o), ValueError, "unknown kind"),
    ("unknown pattern", lambda o: tarvik.convert(FRAME, "Y800", bayer="RGGG", out=o),
     ValueError, "unknown Bayer pattern"),
    ("pattern number", lambda o: tarvik.convert(FRAME, "Y800", bayer=4, out=o), ValueError,
     "not 0..3"),
    ("bayer of a YUV kind", lambda o: tarvik.convert(random_frame("Y422", 20, 10), "Y422",
                                                     bayer="RG/GB", out=o), ValueError,
     "Y800 and Y160"),
    ("unknown kernel", lambda o: tarvik.convert(FRAME, "Y800", bayer=0, kernel="7x7", out=o),
     ValueError, "unknown kernel"),
    ("negative gain", lambda o: tarvik.convert(FRAME, "Y800", gains=(1, -1, 1), out=o),
     ValueError, "gain"),
    ("two gains", lambda o: tarvik.convert(FRAME, "Y800", gains=(1, 1), out=o), ValueError,
     "three"),
    ("data bits", lambda o: tarvik.convert(FRAME, "Y800", data_bits=9, out=o), ValueError,
     "data_bits"),
    ("threads", lambda o: tarvik.convert(FRAME, "Y800", threads=-1, out=o), ValueError,
     "threads"),
    ("order", lambda o: tarvik.convert(FRAME, "Y800", order="grb", out=o), ValueError, "order"),
    ("float frame", lambda o: tarvik.convert(FRAME.astype(np.float32), "Y800", out=o),
     TypeError, "float32"),
    ("uint16 of an 8-bit kind", lambda o: tarvik.convert(FRAME.astype(np.uint16), "Y800", out=o),
     TypeError, "uint16"),
    ("3-D frame", lambda o: tarvik.convert(FRAME[:, :, None], "Y800", out=o), ValueError,
     "2-D"),
    ("no frame", lambda o: tarvik.convert(12, "Y800", out=o), TypeError, "int"),
    ("rows of no whole pixel", lambda o: tarvik.convert(np.zeros((10, 61), np.uint8), "Y422"),
     ValueError, "no whole Y422 row"),
    ("width past the rows", lambda o: tarvik.convert(FRAME, "Y800", width=21, out=o), ValueError,
     "longer than"),
    ("height not the frame's", lambda o: tarvik.convert(FRAME, "Y800", height=9, out=o),
     ValueError, "rows"),
    ("1-D without a size", lambda o: tarvik.convert(FRAME.tobytes(), "Y800", out=o), TypeError,
     "width= and height="),
    ("1-D of another length", lambda o: tarvik.convert(FRAME.tobytes()[:-1], "Y800", width=20,
                                                       height=10, out=o), ValueError,
     "200 bytes"),
    ("too large", lambda o: tarvik.convert(b"", "Y800", width=16385, height=1), ValueError,
     "16384"),
    ("Bayer too narrow", lambda o: tarvik.convert(np.zeros((10, 8), np.uint8), "Y800", bayer=0),
     ValueError, "even width of at least 10"),
    ("rows overlapping", lambda o: tarvik.convert(overlapping_rows(), "Y800", out=o), ValueError,
     "source row stride is smaller than one row"),
    ("out of another shape", lambda o: tarvik.convert(FRAME, "Y800", out=o[:, :19]), ValueError,
     "(10, 20, 3)"),
    ("out of another dtype", lambda o: tarvik.convert(FRAME, "Y800", out=o.view(np.int8)),
     TypeError, "uint8"),
    ("out no array", lambda o: tarvik.convert(FRAME, "Y800", out=bytearray(600)), TypeError,
     "numpy array"),
    ("out with pixels apart", lambda o: tarvik.convert(
        FRAME, "Y800", out=np.zeros((10, 20, 4), np.uint8)[:, :, :3]), ValueError, "packed"),
    ("out with rows overlapping", lambda o: tarvik.convert(
        FRAME, "Y800", out=np.lib.stride_tricks.as_strided(o, strides=(30, 3, 1))), ValueError,
     "destination row stride"),
]


@pytest.mark.parametrize("what,call,error,words", ERRORS, ids=[e[0] for e in ERRORS])
def test_refusals_say_why_and_write_nothing(what, call, error, words):
    out = np.full((10, 20, 3), 99, np.uint8)
    with pytest.raises(error) as caught:
        call(out)
    assert words in str(caught.value)
    assert "\n" not in str(caught.value)
    assert (out == 99).all()


def test_read_only_out_is_refused():
    out = np.zeros((10, 20, 3), np.uint8)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        tarvik.convert(FRAME, "Y800", out=out)


def test_out_overlapping_the_frame_is_refused():
    store = np.zeros(2000, np.uint8)
    frame = store[:200].reshape(10, 20)
    frame[:] = FRAME
    out = store[100:700].reshape(10, 20, 3)
    with pytest.raises(ValueError, match="overlaps"):
        tarvik.convert(frame, "Y800", out=out)
    assert np.array_equal(store[:200].reshape(10, 20), FRAME)


def test_random_views_equal_their_packed_copies_or_are_refused():
    # Slices with any steps, signs and offsets of one buffer: each converts to what its packed
    # copy converts to, or is refused with a reason; the buffer around out stays untouched.
    rng = np.random.default_rng(21)
    store = rng.integers(0, 256, (90, 400), dtype=np.uint8)
    canvas = np.zeros((40, 50, 3), np.uint8)
    for _ in range(300):
        kind = str(rng.choice(["Y800", "Y422", "Y444", "Y411", "Y160", "RGB24"]))
        rs, cs = int(rng.choice([1, 2, 3, -1, -2])), int(rng.choice([1, 2, -1, -3]))
        r0, c0 = int(rng.integers(0, 90)), int(rng.integers(0, 400))
        rows = store[r0::rs][:int(rng.integers(1, 30))]
        view = rows[:, c0::cs][:, :int(rng.integers(1, 60))]
        if view.size == 0:
            continue
        if kind == "Y160" and view.shape[1] > 1 and rng.integers(0, 2):
            view = np.ascontiguousarray(view[:, :view.shape[1] // 2 * 2]).view(
                str(rng.choice([">u2", "<u2"])))
        bayer = str(rng.choice(tarvik.PATTERNS)) if kind in ("Y800", "Y160") and \
            rng.integers(0, 2) else None
        try:
            expected = tarvik.convert(np.ascontiguousarray(view), kind, bayer=bayer)
        except ValueError:
            with pytest.raises(ValueError):
                tarvik.convert(view, kind, bayer=bayer)
            continue
        h, w = expected.shape[:2]
        canvas[:] = 5
        out = canvas[3:3 + h, 4:4 + w] if h <= 37 and w <= 46 else None
        got = tarvik.convert(view, kind, bayer=bayer, out=out)
        assert np.array_equal(got, expected), (kind, view.shape, view.strides)
        if out is not None:
            canvas[3:3 + h, 4:4 + w] = 5
            assert (canvas == 5).all()


DEEP_CASES = [(p, k, bits) for p in tarvik.PATTERNS for k in tarvik.KERNELS for bits in (10, 16)]


@pytest.mark.parametrize("pattern,kernel,bits", DEEP_CASES)
def test_depth_16_equals_the_tools_16_bit_frames(tmp_path, pattern, kernel, bits):
    from conftest import TOOL
    import subprocess
    if not TOOL:
        pytest.skip("TARVIK_CONVERT names no tool (run through ctest)")
    width, height = 34, 18
    rng = np.random.default_rng(bits)
    samples = rng.integers(0, 1 << bits, (height, width)).astype(">u2")
    src, dst = tmp_path / "in.raw", tmp_path / "out.raw"
    src.write_bytes(samples.tobytes())
    run = subprocess.run([TOOL, "--kind", "Y160", "--size", "%dx%d" % (width, height),
                          "--bayer", pattern, "--kernel", kernel, "--data-bits", str(bits),
                          "--gains", "125,100,80", "--depth", "16", str(src), str(dst)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    expected = np.frombuffer(dst.read_bytes(), "<u2").reshape(height, width, 3)[::-1]
    settings = dict(bayer=pattern, kernel=kernel, data_bits=bits, gains=(1.25, 1.0, 0.8),
                    depth=16)
    got = tarvik.convert(samples, "Y160", **settings)
    assert got.dtype == np.uint16 and np.array_equal(got, expected)
    # The same from native samples, into a flipped view, in R G B.
    store = np.zeros((height, width, 3), np.uint16)
    tarvik.convert(samples.astype(np.uint16), "Y160", out=store[::-1], order="rgb", **settings)
    assert np.array_equal(store[::-1], expected[:, :, ::-1])


@pytest.mark.parametrize("call,error,words", [
    (lambda o: tarvik.convert(FRAME, "Y800", bayer=0, depth=16, out=o), ValueError, "Y160"),
    (lambda o: tarvik.convert(FRAME.view(">u2"), "Y160", depth=16, out=o), ValueError, "bayer="),
    (lambda o: tarvik.convert(FRAME, "Y800", depth=12, out=o), ValueError, "8 or 16"),
    (lambda o: tarvik.convert(FRAME.view(">u2"), "Y160", bayer=0, depth=16,
                              out=np.zeros((10, 10, 3), np.uint8)), TypeError, "uint16"),
    (lambda o: tarvik.convert(FRAME.view(">u2"), "Y160", bayer=0, depth=16,
                              out=np.zeros((10, 9, 3), np.uint16)), ValueError, "(10, 10, 3)"),
])
def test_depth_16_refusals(call, error, words):
    out = np.full((10, 20, 3), 99, np.uint8)
    with pytest.raises(error, match=None) as caught:
        call(out)
    assert words in str(caught.value)
    assert (out == 99).all()
