#include "files.h"
#include "recording.h"

namespace recording {

// Sidecars hold one time stamp per frame, a few bytes each; anything far larger is no sidecar.
constexpr size_t kMaxSidecarBytes = 64 << 20;

std::unique_ptr<Reader> Reader::Open(const std::string& path, std::string* error) {
  const std::string name = NameOf(path);
  const std::string sidecarPath = SidecarPath(name);
  std::unique_ptr<Reader> reader(new Reader());
  reader->rawPath_ = RawPath(name);
  std::string text, problem;
  if (!ReadSmallFile(sidecarPath, kMaxSidecarBytes, &text, error)) return nullptr;
  if (!ParseSidecar(text, &reader->sidecar_, &problem)) {
    *error = sidecarPath + ": " + problem;
    return nullptr;
  }
  reader->raw_ = std::fopen(reader->rawPath_.c_str(), "rb");
  if (!reader->raw_) {
    *error = "cannot open " + reader->rawPath_ + ": " + LastErrorText();
    return nullptr;
  }
  const int64_t size = OpenFileSize(reader->raw_);
  if (size < 0) {
    *error = "cannot read " + reader->rawPath_;
    return nullptr;
  }
  const Sidecar& s = reader->sidecar_;
  const int64_t frameBytes = s.format.frameBytes;
  const std::string described = std::to_string(s.frames) + " frames of " +
                                std::to_string(frameBytes) + " bytes that " + sidecarPath +
                                " describes";
  const std::string holds = reader->rawPath_ + " holds " + std::to_string(size) + " bytes, ";
  if (size / frameBytes < s.frames) {
    *error = holds + "fewer than the " + described + " (it is cut short)";
    return nullptr;
  }
  reader->trailingBytes_ = uint64_t(size - s.frames * frameBytes);
  if (s.complete && reader->trailingBytes_ != 0) {
    *error = holds + "more than the " + described + " as complete";
    return nullptr;
  }
  return reader;
}

Reader::~Reader() {
  if (raw_) std::fclose(raw_);
}

bool Reader::ReadFrame(int64_t index, uint8_t* frame, std::string* error) {
  if (index < 0 || index >= sidecar_.frames) {
    *error = "no frame " + std::to_string(index) + " in a recording of " +
             std::to_string(sidecar_.frames) + " frames";
    return false;
  }
  const size_t bytes = size_t(sidecar_.format.frameBytes);
  if (!SeekTo(raw_, index * sidecar_.format.frameBytes) ||
      std::fread(frame, 1, bytes, raw_) != bytes) {
    *error = "cannot read frame " + std::to_string(index) + " of " + rawPath_ +
             " (the file is shorter than when it was opened)";
    return false;
  }
  return true;
}

}  // namespace recording
