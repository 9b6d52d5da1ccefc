/*
 * Opens a recording by parsing its sidecar first and then measuring the .raw against it, so that a
 * Reader is handed out only when the described frames fit in the file. Frames are then fetched by
 * index from the one open file, each at index times the frame size.
 */
#include "files.h"
#include "recording.h"

namespace recording {

// Sidecars hold one time stamp per frame, a few bytes each; anything far larger is no sidecar.
constexpr size_t kMaxSidecarBytes = 64 << 20;

std::unique_ptr<Reader> Reader::Open(const std::string& path, std::string* error) {
  const std::string name = NameOf(path);
  const std::string sidecarPath = SidecarPath(name);
  std::unique_ptr<Reader> reader(new Reader());
  reader->m_rawPath = RawPath(name);
  std::string text, problem;
  if (!ReadSmallFile(sidecarPath, kMaxSidecarBytes, &text, error)) return nullptr;
  if (!ParseSidecar(text, &reader->m_sidecar, &problem)) {
    *error = sidecarPath + ": " + problem;
    return nullptr;
  }
  // From here the reader owns the open file, and its destructor closes it on the early returns
  // below.
  reader->m_raw = std::fopen(reader->m_rawPath.c_str(), "rb");
  if (!reader->m_raw) {
    *error = "cannot open " + reader->m_rawPath + ": " + LastErrorText();
    return nullptr;
  }
  const int64_t size = OpenFileSize(reader->m_raw);
  if (size < 0) {
    *error = "cannot read " + reader->m_rawPath;
    return nullptr;
  }
  const Sidecar& s = reader->m_sidecar;
  const int64_t frameBytes = s.format.frameBytes;
  const std::string described = std::to_string(s.frames) + " frames of " +
                                std::to_string(frameBytes) + " bytes that " + sidecarPath +
                                " describes";
  const std::string holds = reader->m_rawPath + " holds " + std::to_string(size) + " bytes, ";
  // Dividing avoids the overflow that frames * frameBytes could have with a large count;
  // ParseSidecar has made frameBytes at least 1. With 2500 bytes and 1000-byte frames, 2 frames
  // pass and leave 500 trailing bytes, while 3 are refused.
  if (size / frameBytes < s.frames) {
    *error = holds + "fewer than the " + described + " (it is cut short)";
    return nullptr;
  }
  reader->m_trailingBytes = uint64_t(size - s.frames * frameBytes);
  if (s.complete && reader->m_trailingBytes != 0) {
    *error = holds + "more than the " + described + " as complete";
    return nullptr;
  }
  return reader;
}

Reader::~Reader() {
  if (m_raw) std::fclose(m_raw);
}

bool Reader::ReadFrame(int64_t index, uint8_t* frame, std::string* error) {
  if (index < 0 || index >= m_sidecar.frames) {
    *error = "no frame " + std::to_string(index) + " in a recording of " +
             std::to_string(m_sidecar.frames) + " frames";
    return false;
  }
  const size_t bytes = size_t(m_sidecar.format.frameBytes);
  // Seeking each time allows any order of frames. Seek and read share one file position, so calls
  // on the same reader must not overlap.
  if (!SeekTo(m_raw, index * m_sidecar.format.frameBytes) ||
      std::fread(frame, 1, bytes, m_raw) != bytes) {
    *error = "cannot read frame " + std::to_string(index) + " of " + m_rawPath +
             " (the file is shorter than when it was opened)";
    return false;
  }
  return true;
}

}  // namespace recording
