// Recordings for Python: the sidecar of one through the recording library's reader (the frames
// are mapped by the Python side), and a writer of numpy frames.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "recording.h"
#include "convert_settings.h"

namespace tarvik_python {

namespace py = pybind11;

// What the reader says of the recording at `path` (NAME, NAME.json or NAME.raw), as a dict;
// OSError or ValueError naming the file and the fault when it refuses it.
py::dict OpenRecording(const std::string& path);

class RecordingWriter {
 public:
  RecordingWriter(const py::handle& path, const std::string& kind, int32_t width, int32_t height,
                  double frameRate, const py::handle& dataBits, const py::handle& bayer,
                  const std::string& kernel, const py::handle& gains);
  // Appends a frame (as convert() takes it) with its time stamp in 100 ns units; None: one
  // frame interval after the last.
  void Write(const py::handle& frame, const py::handle& timestamp);
  void Close();
  int64_t Frames() const { return m_frames; }
  std::string Path() const { return recording::SidecarPath(m_name); }

 private:
  std::string m_name;
  recording::Format m_format;
  std::unique_ptr<recording::Writer> m_writer;
  int64_t m_frames = 0;
  int64_t m_nextTimestamp = 0;
};

}  // namespace tarvik_python
