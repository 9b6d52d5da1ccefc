/*
 * Bridges Python to the recording library in both directions. Opening copies a reader's header
 * facts and time stamps into a dict, and the reader is gone when the call returns. The writer
 * object checks its settings once, then turns each frame into packed rows before the library
 * queues it. Library calls that may block run with the GIL released, and their error text is
 * turned into a Python exception only after the GIL is held again.
 */
#include "recordings.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "frames.h"

namespace tarvik_python {

namespace {

// Needs the GIL: the Python error is set first, and error_already_set then takes that pending
// error with it.
[[noreturn]] void ThrowOsError(const std::string& error) {
  PyErr_SetString(PyExc_OSError, error.c_str());
  throw py::error_already_set();
}

// The library's file faults ("cannot open NAME.raw: ...") are OSError, what it finds wrong in
// a recording ValueError.
[[noreturn]] void ThrowRecordingError(const std::string& error) {
  // Only a prefix at position 0 counts: "cannot read a.raw" becomes OSError, while "a.raw holds 10
  // bytes, fewer than ..." becomes ValueError.
  if (error.rfind("cannot ", 0) == 0) ThrowOsError(error);
  throw py::value_error(error);
}

}  // namespace

py::dict OpenRecording(const std::string& path) {
  std::string error;
  std::unique_ptr<recording::Reader> reader;
  {
    // No Python object is touched in this block, so other Python threads can run while the files
    // are opened and checked.
    py::gil_scoped_release release;
    reader = recording::Reader::Open(path, &error);
  }
  if (!reader) ThrowRecordingError(error);
  const recording::Sidecar& info = reader->Info();
  const recording::Format& f = info.format;
  py::dict d;
  d["kind"] = tarvik::KindName(f.kind);
  d["width"] = f.width;
  d["height"] = f.height;
  d["row_stride"] = f.rowStride;
  d["row_bytes"] = tarvik::SourceRowBytes(f.kind, f.width);
  d["frame_bytes"] = f.frameBytes;
  d["data_bits"] = f.dataBits;
  d["frame_rate"] = f.frameRate;
  std::vector<int64_t> stamps;
  if (!reader->Timestamps(&stamps, &error)) ThrowRecordingError(error);
  d["frames"] = reader->Frames();
  d["complete"] = info.complete;
  d["timestamps"] = py::cast(stamps);
  d["raw_path"] = recording::PathsOf(path).raw;
  // "kernel" and "gains" exist only beside a pattern; without one, "bayer" is None and the other
  // two keys are absent.
  if (f.bayer) {
    d["bayer"] = PatternObject(f.bayer->pattern);
    d["kernel"] = KernelText(f.bayer->kernel);
    d["gains"] = GainsObject(f.bayer->gains);
  } else {
    d["bayer"] = py::none();
  }
  return d;
}

RecordingWriter::RecordingWriter(const py::handle& path, const std::string& kind, int32_t width,
                                 int32_t height, double frameRate, const py::handle& dataBits,
                                 const py::handle& bayer, const std::string& kernel,
                                 const py::handle& gains)
    : m_name(recording::NameOf(py::str(py::module_::import("os").attr("fspath")(path)))) {
  // The kind and size come first because the stride, the frame size and the default bit depth
  // below are computed from them.
  m_format.kind = KindOf(kind);
  m_format.width = width;
  m_format.height = height;
  if (!tarvik::FrameSizeOk(width, height))
    throw py::value_error("frame size " + std::to_string(width) + "x" + std::to_string(height) +
                          " is out of range");
  // Recorded rows are packed.
  m_format.rowStride = tarvik::RowStride(m_format.kind, width, tarvik::RowLayout::kPacked);
  m_format.frameBytes =
      tarvik::FrameBytes(m_format.kind, width, height, tarvik::RowLayout::kPacked);
  const bool y160 = m_format.kind == tarvik::kY160;
  m_format.dataBits = dataBits.is_none() ? (y160 ? 10 : 8) : dataBits.cast<int32_t>();
  // Written as a negated test so that NaN, which fails each comparison, is refused along with
  // zero, negatives and infinity.
  if (!(frameRate > 0 && std::isfinite(frameRate)))
    throw py::value_error("frame_rate is a positive number of frames per second");
  m_format.frameRate = frameRate;
  const int32_t pattern = PatternOf(bayer);
  if (pattern != kNoBayer) {
    recording::Bayer b;
    b.pattern = pattern;
    b.kernel = KernelOf(kernel);
    GainsOf(gains, b.gains);
    m_format.bayer = b;
  }
  // Thrown directly as ValueError: through ThrowRecordingError the "cannot " prefix would make it
  // an OSError.
  const std::string problem = recording::FormatProblem(m_format);
  if (!problem.empty()) throw py::value_error("cannot record: " + problem);
  std::string error;
  {
    py::gil_scoped_release release;
    // A script's frames are all kept: a full queue waits instead of dropping.
    recording::Writer::Options options;
    options.whenFull = recording::Writer::WhenFull::kWait;
    m_writer = recording::Writer::Create(m_name, m_format, options, &error);
  }
  if (!m_writer) ThrowRecordingError(error);
}

void RecordingWriter::Write(const py::handle& frame, const py::handle& timestamp) {
  if (!m_writer) throw py::value_error("the recording is closed");
  // Reads Python objects, so it is built before the GIL is released and outlives the block that
  // uses its rows.
  const SourceFrame source(frame, m_format.kind, py::int_(m_format.width),
                           py::int_(m_format.height));
  const int64_t stamp = timestamp.is_none() ? m_nextTimestamp : timestamp.cast<int64_t>();
  std::string error;
  bool ok;
  {
    py::gil_scoped_release release;
    std::vector<uint8_t> storage;
    const tarvik::FrameBuffers rows = source.Rows(storage);
    const size_t rowBytes = size_t(m_format.rowStride);
    std::vector<uint8_t> packed;
    const uint8_t* data = rows.src;
    // Rows already packed go straight to the writer; with any other stride, each row's rowBytes
    // are copied and the gap between rows is left behind.
    if (rows.srcStride != ptrdiff_t(rowBytes)) {
      packed.resize(size_t(m_format.frameBytes));
      for (int32_t r = 0; r < m_format.height; ++r)
        std::memcpy(packed.data() + r * rowBytes, rows.src + r * rows.srcStride, rowBytes);
      data = packed.data();
    }
    // Append copies the frame into its queue, so the local buffers may end with this block.
    ok = m_writer->Append(data, size_t(m_format.frameBytes), stamp, &error);
  }
  if (!ok) ThrowOsError(error);
  // Reached only after a successful append, so a refused frame changes neither the count nor the
  // next default stamp.
  ++m_frames;
  // Counts from the stamp just used, given or default: at 15 frames per second a frame stamped
  // 1000 makes the next default 667667.
  m_nextTimestamp = stamp + int64_t(std::llround(1e7 / m_format.frameRate));
}

// A second call does nothing. The writer is released even when finishing fails, so that failure is
// raised once and later writes report a closed recording.
void RecordingWriter::Close() {
  if (!m_writer) return;
  std::string error;
  bool ok;
  {
    py::gil_scoped_release release;
    ok = m_writer->Finish(&error);
    m_writer.reset();
  }
  if (!ok) ThrowOsError(error);
}

}  // namespace tarvik_python
