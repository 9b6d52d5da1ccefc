// numpy arrays as the core's frame buffers: a camera frame's rows in, top-down (h, w, 3) pixels
// out, in place wherever the layout allows.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter.h"

namespace tarvik_python {

namespace py = pybind11;

// A frame's rows where they lie. The core reads them in place when samples lie packed in rows
// that go downwards in memory and Y160 samples are big-endian; otherwise they are gathered into
// packed rows first (without the GIL, in Rows()).
class SourceFrame {
 public:
  // `frame` is a 2-D array of rows, (h, row_bytes) uint8, or (h, w) uint16 of either byte
  // order for Y160; or any 1-D bytes-like object of packed rows with width and height given.
  // width/height may be None; given with a 2-D array they must fit it.
  SourceFrame(const py::handle& frame, tarvik::InputKind kind, const py::handle& width,
              const py::handle& height);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  // The core's view of the rows; may gather them into `storage`. No Python calls.
  tarvik::FrameBuffers Rows(std::vector<uint8_t>& storage) const;
  // The lowest and one past the highest byte the frame's rows cover.
  const uint8_t* Lowest() const;
  const uint8_t* Highest() const;

 private:
  py::array m_array;                 // keeps the memory alive while the GIL is released
  const uint8_t* m_first = nullptr;  // row 0, sample 0
  ptrdiff_t m_rowStride = 0;
  ptrdiff_t m_sampleStride = 0;
  int32_t m_sampleBytes = 1;
  int64_t m_rowBytes = 0;  // of the kind at this width
  bool m_swap = false;     // little-endian Y160 samples
  int32_t m_width = 0, m_height = 0;
};

// Where the pixels go: a new (h, w, 3) uint8 array, or the caller's, checked.
class DestinationFrame {
 public:
  DestinationFrame(const py::handle& out, int32_t width, int32_t height);

  py::array Array() const { return m_array; }
  // The core's destination fields of `frame`.
  void Fill(tarvik::FrameBuffers& frame) const;
  // Turns B G R into R G B. No Python calls.
  void SwapRedBlue() const;
  bool Overlaps(const SourceFrame& source) const;

 private:
  py::array m_array;
  uint8_t* m_lowest = nullptr;  // the row lowest in memory
  ptrdiff_t m_stride = 0;       // the core's: negative when the top row is lowest
  int32_t m_width = 0, m_height = 0;
};

}  // namespace tarvik_python
