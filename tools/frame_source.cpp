#include "frame_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tool_error.h"

namespace tarvik {
namespace {

std::string Plural(uint64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string EmptyMessage(const std::string& name, const std::string& label, int64_t frameBytes) {
  return name + " is empty (one " + label + " is " + std::to_string(frameBytes) + " bytes)";
}

class RawSource : public FrameSource {
 public:
  RawSource(FILE* file, bool owned, std::string name, int64_t frameBytes, std::string label,
            int64_t knownFrames)
      : pFile(file),
        bOwned(owned),
        name(std::move(name)),
        nFrameBytes(frameBytes),
        label(std::move(label)),
        nKnownFrames(knownFrames) {}
  ~RawSource() override {
    if (bOwned) std::fclose(pFile);
  }

  bool Next(uint8_t* frame) override {
    size_t got = std::fread(frame, 1, size_t(nFrameBytes), pFile);
    nBytesRead += got;
    if (got == size_t(nFrameBytes)) return true;
    if (std::ferror(pFile)) throw ToolError("cannot read " + name + ": " + std::strerror(errno));
    if (nBytesRead == 0) throw ToolError(EmptyMessage(name, label, nFrameBytes));
    if (got == 0) return false;
    throw ToolError(IncompleteMessage(nBytesRead, nFrameBytes));
  }

  bool HasMore() override {
    int c = std::getc(pFile);
    if (c == EOF) return std::ferror(pFile) != 0;  // a read error is reported by Next
    std::ungetc(c, pFile);
    return true;
  }

  int64_t KnownFrames() const override { return nKnownFrames; }

 private:
  FILE* pFile;
  bool bOwned;
  std::string name;
  int64_t nFrameBytes;
  std::string label;
  int64_t nKnownFrames;
  uint64_t nBytesRead = 0;
};

class OneFrameSource : public FrameSource {
 public:
  explicit OneFrameSource(std::vector<uint8_t> frame) : frame(std::move(frame)) {}
  bool Next(uint8_t* out) override {
    if (bDone) return false;
    std::memcpy(out, frame.data(), frame.size());
    bDone = true;
    return true;
  }
  bool HasMore() override { return !bDone; }
  int64_t KnownFrames() const override { return 1; }

 private:
  std::vector<uint8_t> frame;
  bool bDone = false;
};

}  // namespace

std::string IncompleteMessage(uint64_t totalBytes, int64_t frameBytes) {
  uint64_t whole = totalBytes / uint64_t(frameBytes), over = totalBytes % uint64_t(frameBytes);
  uint64_t missing = uint64_t(frameBytes) - over;
  std::string head = "input is " + Plural(totalBytes, "byte") + ": ";
  if (whole == 0) {
    return head + "less than one frame of " + std::to_string(frameBytes) + " bytes; " +
           std::to_string(missing) + " more bytes would complete it";
  }
  return head + Plural(whole, "whole frame") + " of " + std::to_string(frameBytes) + " bytes and " +
         std::to_string(over) + " bytes over; " + std::to_string(missing) +
         " more bytes would complete the next frame";
}

void RefuseDirectory(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw ToolError("cannot read " + path + ": it is a directory");
}

std::unique_ptr<FrameSource> OpenRawSource(const std::string& path, int64_t frameBytes,
                                           const std::string& label) {
  if (path == "-") {
    return std::make_unique<RawSource>(stdin, false, "standard input", frameBytes, label, -1);
  }
  RefuseDirectory(path);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  int64_t known = -1;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    uintmax_t size = std::filesystem::file_size(path, ec);
    std::string refusal;
    if (!ec && size % uint64_t(frameBytes) != 0) {
      refusal = IncompleteMessage(size, frameBytes);
    } else if (!ec && size > 0) {
      known = int64_t(size / uint64_t(frameBytes));
    } else if (!ec && std::getc(file) == EOF) {  // /proc files report 0 bytes but hold more
      refusal = EmptyMessage(path, label, frameBytes);
    } else {
      std::rewind(file);
    }
    if (!refusal.empty()) {
      std::fclose(file);
      throw ToolError(refusal);
    }
  }
  return std::make_unique<RawSource>(file, true, path, frameBytes, label, known);
}

std::unique_ptr<FrameSource> MemorySource(std::vector<uint8_t> frame) {
  return std::make_unique<OneFrameSource>(std::move(frame));
}

}  // namespace tarvik
