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
                      __version__, _open_recording, convert)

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
        self._info = info
        self._timestamps = _np.array(info["timestamps"], dtype=_np.int64)
        self._timestamps.flags.writeable = False
        settings = {}
        if info["bayer"] is not None:
            settings = {"bayer": info["bayer"], "kernel": info["kernel"], "gains": info["gains"]}
        if info["kind"] == "Y160":
            settings["data_bits"] = info["data_bits"]
        self._settings = settings
        self._frames = info["frames"]
        self._map = None
        if self._frames:
            self._map = _np.memmap(info["raw_path"], dtype=_np.uint8, mode="r",
                                   shape=(self._frames * info["frame_bytes"],))

    kind = property(lambda self: self._info["kind"], doc='"Y411" ... "RGB24"')
    width = property(lambda self: self._info["width"], doc="pixels per row")
    height = property(lambda self: self._info["height"], doc="rows per frame")
    frame_rate = property(lambda self: self._info["frame_rate"],
                          doc="frames per second the camera was set to")
    complete = property(lambda self: self._info["complete"],
                        doc="False for a recording that was cut off (the frames it names are whole)")
    path = property(lambda self: self._info["raw_path"], doc="the .raw file")
    timestamps = property(lambda self: self._timestamps,
                          doc="each frame's time stamp, int64 in 100 ns units")

    @property
    def settings(self):
        """The conversion the frames were recorded with, as keyword arguments of convert()."""
        return dict(self._settings)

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
        info = self._info
        offset = i * info["frame_bytes"]
        if info["kind"] == "Y160":
            return _np.ndarray((info["height"], info["width"]), dtype=">u2", buffer=self._map,
                               offset=offset, strides=(info["row_stride"], 2))
        return _np.ndarray((info["height"], info["row_bytes"]), dtype=_np.uint8,
                           buffer=self._map, offset=offset, strides=(info["row_stride"], 1))

    def __iter__(self):
        for i in range(self._frames):
            yield self[i]

    def __repr__(self):
        return "<tarvik.Recording %s %dx%d, %d frames at %g fps>" % (
            self.kind, self.width, self.height, self._frames, self.frame_rate)
