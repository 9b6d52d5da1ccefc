"""The IIDC camera conversion core for numpy: camera frames (packed YUV 4:1:1, 4:2:2,
4:4:4, 8- and 16-bit mono, Bayer mosaics, RGB24) into BGR pixels, recordings and a
simulated camera.

>>> import numpy as np, tarvik
>>> bgr = tarvik.convert(np.zeros((480, 640), np.uint8), "Y800", bayer="RG/GB")
>>> bgr.shape, bgr.dtype
((480, 640, 3), dtype('uint8'))
"""

import numpy as _np

from ._tarvik import (KERNELS, KINDS, PATTERNS, Converter, RecordingWriter, SimCamera,
                      _open_recording, convert)

__all__ = ["convert", "Converter", "Recording", "RecordingWriter", "SimCamera", "KINDS",
           "PATTERNS", "KERNELS"]


class Recording:
    """A recording (NAME.json + NAME.raw) as numpy frames, memory-mapped (no copy).

    path is NAME, NAME.json or NAME.raw. len() is the number of frames; indexing
    (also negative) and iteration give each frame as convert() takes it:
    (h, row_bytes) uint8 rows, Y160 (h, w) big-endian uint16, read-only views into
    the mapped .raw. .timestamps holds each frame's time stamp (int64, 100 ns
    units); .settings the conversion the frames were recorded with, as keyword
    arguments of convert().

    >>> import tarvik, cv2                                          # doctest: +SKIP
    >>> rec = tarvik.Recording("run1.json")                         # doctest: +SKIP
    >>> cv2.imshow("frame", tarvik.convert(rec[0], rec.kind, **rec.settings))  # doctest: +SKIP
    """

    def __init__(self, path):
        info = _open_recording(str(path))
        self.kind = info["kind"]
        self.width = info["width"]
        self.height = info["height"]
        self.frame_rate = info["frame_rate"]
        self.complete = info["complete"]
        self.path = info["raw_path"]
        self.timestamps = _np.array(info["timestamps"], dtype=_np.int64)
        self.timestamps.flags.writeable = False
        self.settings = {}
        if info["bayer"] is not None:
            self.settings = {"bayer": info["bayer"], "kernel": info["kernel"],
                             "gains": info["gains"]}
        if self.kind == "Y160":
            self.settings["data_bits"] = info["data_bits"]
        self._frames = info["frames"]
        self._frame_bytes = info["frame_bytes"]
        self._row_stride = info["row_stride"]
        self._row_bytes = info["row_bytes"]
        self._map = None
        if self._frames:
            self._map = _np.memmap(self.path, dtype=_np.uint8, mode="r",
                                   shape=(self._frames * self._frame_bytes,))

    def __len__(self):
        return self._frames

    def __getitem__(self, index):
        if not isinstance(index, (int, _np.integer)):
            raise TypeError("a recording's frames are indexed by whole numbers")
        i = int(index)
        if i < 0:
            i += self._frames
        if not 0 <= i < self._frames:
            raise IndexError("no frame %d in a recording of %d frames" % (index, self._frames))
        offset = i * self._frame_bytes
        if self.kind == "Y160":
            return _np.ndarray((self.height, self.width), dtype=">u2", buffer=self._map,
                               offset=offset, strides=(self._row_stride, 2))
        return _np.ndarray((self.height, self._row_bytes), dtype=_np.uint8, buffer=self._map,
                           offset=offset, strides=(self._row_stride, 1))

    def __iter__(self):
        for i in range(self._frames):
            yield self[i]

    def __repr__(self):
        return "<tarvik.Recording %s %dx%d, %d frames at %g fps>" % (
            self.kind, self.width, self.height, self._frames, self.frame_rate)
