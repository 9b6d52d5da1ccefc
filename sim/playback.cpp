/*
 * Plays a recording as the frames of a simulated camera. Open checks the files and derives the
 * camera's profile from the recorded format; Frame then reads one recorded frame into m_recorded
 * and hands it out in the camera's own row layout, which may differ from the recorded one. The
 * reader and that buffer are shared, so Frame holds m_lock while it uses them.
 */
#include "playback.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "converter.h"
#include "file_io.h"
#include "pixel_kinds.h"
#include "recording.h"

namespace simcam {
namespace {

bool Exists(const std::string& path) { return files::KindOf(path) != files::Kind::kMissing; }

}  // namespace

std::shared_ptr<Playback> Playback::Open(const std::string& path, PlaybackProblem* problem,
                                         std::string* error) {
  // Nothing may escape into the program that hosts the camera.
  try {
    return OpenRecording(path, problem, error);
  } catch (const std::bad_alloc&) {
    *error = path + ": out of memory";
  } catch (const std::exception& e) {
    *error = path + ": " + e.what();
  }
  *problem = PlaybackProblem::kUnreadable;
  return nullptr;
}

std::shared_ptr<Playback> Playback::OpenRecording(const std::string& path, PlaybackProblem* problem,
                                                  std::string* error) {
  const recording::Paths paths = recording::PathsOf(path);
  // Looked for first so that an absent file is reported as kMissing; the failures after this loop
  // are kUnreadable.
  for (const std::string& file : {paths.sidecar, paths.raw}) {
    if (!Exists(file)) {
      *problem = PlaybackProblem::kMissing;
      *error = file + ": no such file";
      return nullptr;
    }
  }
  *problem = PlaybackProblem::kUnreadable;
  std::unique_ptr<recording::Reader> reader = recording::Reader::Open(path, error);
  if (!reader) return nullptr;
  const recording::Format& f = reader->GetFormat();
  // Frame divides by this count, so an empty recording must be refused here.
  if (reader->Frames() < 1) {
    *error = paths.sidecar + ": no frames to play";
    return nullptr;
  }
  const tarvik::PixelKind* kind = tarvik::FindPixelKind(f.kind);
  if (!kind || !tarvik::FrameSizeOk(f.width, f.height)) {
    *error = paths.sidecar + ": a kind or size the camera does not stream";
    return nullptr;
  }
  CameraProfile profile = PlaybackProfile(kind->kind, f.width, f.height, f.frameRate);
  if (f.bayer) profile.nBayerPattern = f.bayer->pattern;
  *problem = PlaybackProblem::kNone;
  error->clear();
  return std::shared_ptr<Playback>(new Playback(std::move(reader), std::move(profile)));
}

Playback::Playback(std::unique_ptr<recording::Reader> reader, CameraProfile profile)
    : m_reader(std::move(reader)),
      m_recorded(size_t(m_reader->GetFormat().frameBytes)),
      m_profile(std::move(profile)) {}

Playback::~Playback() = default;

int64_t Playback::Frames() const { return m_reader->Frames(); }

size_t Playback::Frame(uint64_t n, uint8_t* dst, size_t bytes) {
  const recording::Format& f = m_reader->GetFormat();
  // The camera's frame: rows SourceRowStride apart, the last one without filler.
  const int64_t size = tarvik::FrameBytes(f.kind, f.width, f.height, tarvik::RowLayout::kPadded);
  // Returns 0 without writing when the buffer is too small.
  if (!dst || size <= 0 || uint64_t(size) > bytes) return 0;
  std::lock_guard<std::mutex> hold(m_lock);
  std::string error;
  // Starts over after the last frame: with 3 frames, n = 7 reads frame 1.
  if (!m_reader->ReadFrame(int64_t(n % uint64_t(m_reader->Frames())), m_recorded.data(), &error))
    return 0;
  const int64_t stride = tarvik::SourceRowStride(f.kind, f.width);
  // With equal strides one copy does. The recording may hold more bytes than the camera's frame,
  // and the extra ones are left out.
  if (f.rowStride == stride && f.frameBytes >= size) {
    std::memcpy(dst, m_recorded.data(), size_t(size));
    return size_t(size);
  }
  const size_t rowBytes = size_t(tarvik::SourceRowBytes(f.kind, f.width));
  // Otherwise row by row, pixels only: the filler between the rows of dst is not written.
  for (int32_t y = 0; y < f.height; ++y)
    std::memcpy(dst + size_t(y * stride), m_recorded.data() + size_t(y * f.rowStride), rowBytes);
  return size_t(size);
}

}  // namespace simcam
