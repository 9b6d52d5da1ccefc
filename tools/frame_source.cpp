/*
 * Supplies frames to the converter one at a time, either from a raw byte stream or from a single
 * buffer in memory. OpenRawSource checks what can be known about a regular file before building a
 * RawSource; for pipes and standard input the same faults surface in Next, once the bytes have
 * been read. Both routes word their errors through EmptyMessage and IncompleteMessage, so the user
 * sees the same text either way.
 */
#include "frame_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "file_io.h"
#include "tool_error.h"

namespace tarvik {
namespace {

std::string Plural(uint64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string EmptyMessage(const std::string& name, const RawFrame& frame) {
  return name + " is empty (one " + frame.kind + " frame of " + frame.size + " is " +
         std::to_string(frame.bytes) + " bytes)";
}

std::string CannotRead(const std::string& name, int error) {
  return "cannot read " + name + ": " + std::strerror(error);
}

class RawSource : public FrameSource {
 public:
  RawSource(FILE* file, bool owned, std::string fileName, RawFrame layout, int64_t knownFrames)
      : m_pFile(file),
        m_bOwned(owned),
        m_name(std::move(fileName)),
        m_frame(std::move(layout)),
        m_nKnownFrames(knownFrames) {}
  // Standard input is not owned and stays open.
  ~RawSource() override {
    if (m_bOwned) std::fclose(m_pFile);
  }

  // A short read has four outcomes: a read error, an input with no bytes at all, a clean end
  // exactly between frames (the only one that returns false), and a frame cut off in the middle.
  // The order matters, since an empty input also has got == 0 and would otherwise pass as a normal
  // end.
  bool Next(uint8_t* out) override {
    size_t got = std::fread(out, 1, size_t(m_frame.bytes), m_pFile);
    m_nBytesRead += got;
    if (got == size_t(m_frame.bytes)) return true;
    if (std::ferror(m_pFile)) throw ToolError(CannotRead(m_name, errno));
    if (m_nBytesRead == 0) throw ToolError(EmptyMessage(m_name, m_frame));
    if (got == 0) return false;
    throw ToolError(IncompleteMessage(m_nBytesRead, m_frame));
  }

  bool HasMore() override {
    // Looks one byte ahead and puts it back, so Next still gets the whole frame. On a pipe this
    // waits until a byte or the end arrives.
    int c = std::getc(m_pFile);
    if (c == EOF) return std::ferror(m_pFile) != 0;  // a read error is reported by Next
    std::ungetc(c, m_pFile);
    return true;
  }

  int64_t KnownFrames() const override { return m_nKnownFrames; }
  size_t FrameBytes() const override { return size_t(m_frame.bytes); }

 private:
  FILE* m_pFile;
  bool m_bOwned;
  std::string m_name;
  RawFrame m_frame;
  int64_t m_nKnownFrames;
  // Counts the bytes of all frames, not just the current one, so that IncompleteMessage can give
  // the input's full length.
  uint64_t m_nBytesRead = 0;
};

class OneFrameSource : public FrameSource {
 public:
  explicit OneFrameSource(std::vector<uint8_t> data) : m_frame(std::move(data)) {}
  bool Next(uint8_t* out) override {
    if (m_bDone) return false;
    std::memcpy(out, m_frame.data(), m_frame.size());
    m_bDone = true;
    return true;
  }
  bool HasMore() override { return !m_bDone; }
  int64_t KnownFrames() const override { return 1; }
  size_t FrameBytes() const override { return m_frame.size(); }

 private:
  std::vector<uint8_t> m_frame;
  bool m_bDone = false;
};

}  // namespace

std::string IncompleteMessage(uint64_t totalBytes, const RawFrame& frame) {
  const uint64_t bytes = uint64_t(frame.bytes);
  // With 1000 bytes and frames of 400: whole = 2, over = 200, missing = 200. The frame size is the
  // divisor and must not be 0.
  const uint64_t whole = totalBytes / bytes, over = totalBytes % bytes, missing = bytes - over;
  const std::string head = "input is " + Plural(totalBytes, "byte") + ": ";
  const std::string of = " of " + frame.size + " (" + std::to_string(bytes) + " bytes";
  if (whole == 0) {
    return head + "less than one " + frame.kind + " frame" + of + ", " + frame.rows + "); " +
           std::to_string(missing) + " more bytes would complete it";
  }
  return head + std::to_string(whole) + " whole " + frame.kind +
         (whole == 1 ? " frame" : " frames") + of + (whole == 1 ? ", " : " each, ") + frame.rows +
         ") and " + std::to_string(over) + " bytes over; " + std::to_string(missing) +
         " more bytes would complete the next frame";
}

void RefuseDirectory(const std::string& path) {
  std::error_code ec;
  // With ec given, a failed lookup returns false instead of throwing, so a missing file is left
  // for the open that follows to report.
  if (std::filesystem::is_directory(std::filesystem::u8path(path), ec))
    throw ToolError("cannot read " + path + ": it is a directory");
}

std::unique_ptr<FrameSource> OpenRawSource(const std::string& path, const RawFrame& frame) {
  if (path == "-") return std::make_unique<RawSource>(stdin, false, "standard input", frame, -1);
  RefuseDirectory(path);
  FILE* file = files::Open(path, "rb");
  if (!file) throw ToolError(CannotRead(path, errno));
  int64_t known = -1;
  std::error_code ec;
  const std::filesystem::path where = std::filesystem::u8path(path);  // UTF-8, as every path
  // Only a regular file has a size to check; for anything else known stays -1 and the input is
  // read to its end.
  if (std::filesystem::is_regular_file(where, ec)) {
    uintmax_t size = std::filesystem::file_size(where, ec);
    std::string refusal;
    if (!ec && size % uint64_t(frame.bytes) != 0) {
      refusal = IncompleteMessage(size, frame);
    } else if (!ec && size > 0) {
      known = int64_t(size / uint64_t(frame.bytes));
    } else if (!ec && std::getc(file) == EOF) {  // /proc files report 0 bytes but hold more
      refusal = std::ferror(file) ? CannotRead(path, errno) : EmptyMessage(path, frame);
    } else {
      // The getc above may have taken the first byte, so reading must start again from the
      // beginning.
      std::rewind(file);
    }
    if (!refusal.empty()) {
      // No RawSource owns the file yet, so it has to be closed here before the throw.
      std::fclose(file);
      throw ToolError(refusal);
    }
  }
  return std::make_unique<RawSource>(file, true, path, frame, known);
}

std::unique_ptr<FrameSource> MemorySource(std::vector<uint8_t> frame) {
  return std::make_unique<OneFrameSource>(std::move(frame));
}

}  // namespace tarvik
