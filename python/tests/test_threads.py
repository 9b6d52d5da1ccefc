"""Several Python threads converting at once, and the GIL released while a frame converts."""

import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import tarvik
from conftest import random_frame

CASES = [("Y800", "RG/GB", "5x5"), ("Y800", "GB/RG", "3x3"), ("Y422", None, "5x5"),
         ("Y160", "BG/GR", "5x5"), ("Y411", None, "5x5"), ("Y444", None, "5x5")]


def test_python_threads_convert_at_once_with_equal_results():
    frames = [random_frame(kind, 640, 480, seed=i) for i, (kind, _, _) in enumerate(CASES)]
    expected = [tarvik.convert(f, kind, bayer=bayer, kernel=kernel)
                for f, (kind, bayer, kernel) in zip(frames, CASES)]

    def work(i):
        kind, bayer, kernel = CASES[i % len(CASES)]
        got = tarvik.convert(frames[i % len(CASES)], kind, bayer=bayer, kernel=kernel,
                             threads=1 + i % 3)
        return np.array_equal(got, expected[i % len(CASES)])

    with ThreadPoolExecutor(8) as pool:
        assert all(pool.map(work, range(96)))


def test_one_converter_shared_by_threads_gives_each_its_frame():
    converter = tarvik.Converter("Y800", 320, 240, bayer="GR/BG", threads=2)
    frames = [random_frame("Y800", 320, 240, seed=i) for i in range(12)]
    expected = [tarvik.convert(f, "Y800", bayer="GR/BG") for f in frames]

    def work(i):
        return np.array_equal(converter.convert(frames[i % 12]), expected[i % 12])

    with ThreadPoolExecutor(6) as pool:
        assert all(pool.map(work, range(120)))


def count_while_converting(convert):
    """How far a second thread counts while `convert` runs on this one.

    With a switch interval far longer than the test, the interpreter never takes the GIL from a
    thread that holds it: the counting thread can run only while this thread has released it.
    Before and after the call this thread holds it, so every count it sees between its two
    readings was made while `convert` had released the GIL."""
    counted = [0]
    stop = threading.Event()
    started = threading.Event()

    def count():
        started.set()
        while not stop.is_set():
            counted[0] += 1
            time.sleep(0)  # gives the GIL back, so the converting thread can return

    old = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        counter = threading.Thread(target=count)
        counter.start()
        started.wait()
        before = counted[0]
        convert()
        after = counted[0]
    finally:
        stop.set()
        counter.join()
        sys.setswitchinterval(old)
    return after - before


def test_gil_is_released_while_a_frame_converts():
    frame = random_frame("Y800", 5472, 3648, seed=2)
    out = np.empty((3648, 5472, 3), np.uint8)
    assert count_while_converting(
        lambda: tarvik.convert(frame, "Y800", bayer="RG/GB", kernel="5x5", threads=1,
                               out=out)) > 0
    converter = tarvik.Converter("Y800", 5472, 3648, bayer="RG/GB", threads=1)
    assert count_while_converting(lambda: converter.convert(frame, out=out)) > 0


def test_the_counting_thread_stands_still_while_the_gil_is_held():
    # The measure itself: a call that keeps the GIL lets the counter make no progress.
    data = np.random.default_rng(0).integers(0, 255, 30_000_000, dtype=np.uint8).tobytes()
    assert count_while_converting(lambda: data.count(b"\x00\x01\x02")) == 0
