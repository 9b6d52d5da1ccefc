// tarvik.SimCamera: the simulated IIDC camera's frames as numpy arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "sim_camera.h"

namespace tarvik_python {

namespace py = pybind11;

class SimCameraFrames {
 public:
  // A camera of the profile ("1.31", "1.30", "no-trigger", "many-modes") streaming its
  // default mode, or the fixed mode of `kind` (and size, when given).
  SimCameraFrames(const std::string& profile, const py::handle& kind, const py::handle& width,
                  const py::handle& height);

  // The next frame: (h, row_bytes) uint8 rows, Y160 as (h, w) big-endian uint16.
  py::array Read();
  py::list Modes();
  std::string Profile() const { return m_camera->Profile().name; }
  std::string Kind();
  int32_t Width();
  int32_t Height();
  double FrameRate();
  py::object Bayer();
  uint64_t FrameNumber() const { return m_frameNumber; }

 private:
  std::unique_ptr<simcam::SimCamera> m_camera;
  uint64_t m_frameNumber = 0;
};

// A frame of `kind` w x h with rows `rowStride` apart in `bytes`, as an array over `owner`'s
// memory (no copy): (h, row_bytes) uint8, Y160 (h, w) big-endian uint16.
py::array FrameArray(tarvik::InputKind kind, int32_t width, int32_t height, int64_t rowStride,
                     const uint8_t* data, const py::handle& owner);

}  // namespace tarvik_python
