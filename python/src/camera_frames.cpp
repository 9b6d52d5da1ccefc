/*
 * Serves the frames of a simulated camera to Python as numpy arrays. The constructor picks the
 * profile and, if asked, a fixed mode; each Read then advances the camera, renders into a fresh
 * buffer and wraps it with FrameArray, so arrays handed out earlier keep their pixels. The format
 * getters ask the camera each time and keep no copy.
 */
#include "camera_frames.h"

#include "profiles.h"
#include "convert_settings.h"

namespace tarvik_python {

namespace {

std::string ModeText(const simcam::StreamCapability& c) {
  return std::string(tarvik::KindName(c.format.nKind)) + " " + std::to_string(c.format.nWidth) +
         "x" + std::to_string(c.format.nHeight);
}

}  // namespace

py::array FrameArray(tarvik::InputKind kind, int32_t width, int32_t height, int64_t rowStride,
                     const uint8_t* data, const py::handle& owner) {
  if (kind == tarvik::kY160) {
    // The dtype tells numpy that the high byte comes first, so the samples need no swapping.
    // Passing an owner makes the array refer to the data and keep the owner alive.
    return py::array(py::dtype(">u2"), {py::ssize_t(height), py::ssize_t(width)},
                     {py::ssize_t(rowStride), py::ssize_t(2)}, data, owner);
  }
  // The second axis counts bytes, not pixels: RGB24 at width 5 gives 15 columns. With a stride of
  // 16 the filler byte is stepped over and never shows in the array.
  return py::array(py::dtype::of<uint8_t>(),
                   {py::ssize_t(height), py::ssize_t(tarvik::SourceRowBytes(kind, width))},
                   {py::ssize_t(rowStride), py::ssize_t(1)}, data, owner);
}

SimCameraFrames::SimCameraFrames(const std::string& profile, const py::handle& kind,
                                 const py::handle& width, const py::handle& height) {
  simcam::ProfileId id;
  if (!simcam::ProfileFromName(profile, &id))
    throw py::value_error("unknown camera profile '" + profile +
                          "' (expected 1.31, 1.30, no-trigger or many-modes)");
  m_camera.reset(new simcam::SimCamera(id));
  if (kind.is_none()) {
    // A size without a kind is refused, as the default mode would otherwise be kept and the size
    // silently ignored.
    if (!width.is_none() || !height.is_none()) throw py::type_error("a size needs kind= as well");
    return;
  }
  const tarvik::InputKind k = KindOf(kind.cast<std::string>());
  std::string offered;
  for (const simcam::StreamCapability& c : m_camera->Capabilities()) {
    // Format_7 entries are neither matched nor listed in the error text; Modes leaves them out in
    // the same way.
    if (c.bFormat7) continue;
    offered += (offered.empty() ? "" : ", ") + ModeText(c);
    const simcam::StreamFormat& f = c.format;
    // A size left as None matches any value, so the first fitting mode in the camera's own order
    // is tried first.
    if (f.nKind != k || (!width.is_none() && f.nWidth != width.cast<int32_t>()) ||
        (!height.is_none() && f.nHeight != height.cast<int32_t>()))
      continue;
    simcam::FormatRequest request;
    request.nKind = k;
    request.nWidth = f.nWidth;
    request.nHeight = f.nHeight;
    // A refused request does not end the search; the next matching mode gets its turn.
    if (simcam::Succeeded(m_camera->SetFormat(request, false))) return;
  }
  throw py::value_error("camera profile " + profile + " has no mode " + kind.cast<std::string>() +
                        (width.is_none() ? ""
                                         : " " + py::str(width).cast<std::string>() + "x" +
                                               py::str(height).cast<std::string>()) +
                        " (it offers " + offered + ")");
}

py::array SimCameraFrames::Read() {
  const simcam::StreamFormat f = m_camera->CurrentFormat();
  py::array_t<uint8_t> buffer(py::ssize_t(f.dwFrameBytes));
  // The raw pointer is taken while the GIL is still held, so the block below needs no Python
  // object.
  uint8_t* data = buffer.mutable_data();
  size_t bytes = 0;
  simcam::StreamFormat rendered;
  {
    py::gil_scoped_release release;
    m_camera->AcquireFrame();  // moves one-push and automatic features as a frame time would
    bytes = m_camera->RenderFrame(data, f.dwFrameBytes, m_frameNumber, &rendered);
  }
  // The buffer size, shape and stride all come from f, so a frame rendered in another format must
  // not be wrapped with them. The frame number rises only after this test, so a failed read uses
  // its number again.
  if (!bytes || rendered != f) throw py::value_error("the camera rendered no frame");
  ++m_frameNumber;
  // The buffer becomes the array's owner, which keeps the pixels alive after this function
  // returns.
  return FrameArray(f.nKind, f.nWidth, f.nHeight, tarvik::SourceRowStride(f.nKind, f.nWidth), data,
                    buffer);
}

py::list SimCameraFrames::Modes() {
  py::list modes;
  for (const simcam::StreamCapability& c : m_camera->Capabilities()) {
    if (c.bFormat7) continue;
    modes.append(
        py::make_tuple(tarvik::KindName(c.format.nKind), c.format.nWidth, c.format.nHeight));
  }
  return modes;
}

std::string SimCameraFrames::Kind() { return tarvik::KindName(m_camera->CurrentFormat().nKind); }
int32_t SimCameraFrames::Width() { return m_camera->CurrentFormat().nWidth; }
int32_t SimCameraFrames::Height() { return m_camera->CurrentFormat().nHeight; }

double SimCameraFrames::FrameRate() {
  const int64_t interval = m_camera->CurrentFormat().llFrameInterval;
  // The interval is in units of 100 ns, so 400000 gives 25 frames per second; an interval of 0
  // gives 0.0 and no division.
  return interval > 0 ? 1e7 / double(interval) : 0.0;
}

py::object SimCameraFrames::Bayer() {
  const tarvik::InputKind k = m_camera->CurrentFormat().nKind;
  if (k != tarvik::kY800 && k != tarvik::kY160) return py::none();
  return PatternObject(m_camera->Profile().nBayerPattern);
}

}  // namespace tarvik_python
