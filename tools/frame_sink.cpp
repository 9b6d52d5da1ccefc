#include "frame_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp.h"
#include "converter.h"
#include "image_io.h"
#include "platform.h"
#include "tool_error.h"

namespace tarvik {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = char((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return text;
}

// Where the file name (after the last separator) starts.
size_t NameStart(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

// The extension's dot, or npos when the file name has none.
size_t ExtensionDot(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < NameStart(path)) return std::string::npos;
  return dot;
}

// Beside the final name: the name plus ".tmp<pid>", or, where that would pass the longest file
// name, a short one of its own in the same directory.
std::string TempName(const std::string& finalPath) {
  const std::string suffix = ".tmp" + std::to_string(ProcessId());
  const size_t nameStart = NameStart(finalPath);
  if (finalPath.size() - nameStart + suffix.size() <= kMaxNameBytes) return finalPath + suffix;
  static int counter = 0;
  return finalPath.substr(0, nameStart) + ".tarvik" + suffix + "-" + std::to_string(++counter);
}

// A file under a temporary name that becomes `finalPath` on Place and stays there on Keep;
// otherwise the destructor removes it, under whichever name it has.
class PendingFile {
 public:
  explicit PendingFile(std::string finalPath)
      : finalPath(std::move(finalPath)), tempPath(TempName(this->finalPath)) {
    RemoveOnInterrupt(tempPath);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (pFile) std::fclose(pFile);
    if (bKept) return;
    const std::string& path = bPlaced ? finalPath : tempPath;
    std::remove(path.c_str());
    ForgetOnInterrupt(path);
  }

  FILE* Open() {
    pFile = std::fopen(tempPath.c_str(), "wb");
    if (!pFile) Fail();
    return pFile;
  }
  void Put(const void* data, size_t bytes) {
    if (std::fwrite(data, 1, bytes, pFile) != bytes) Fail();
  }
  void Close() {
    FILE* f = pFile;
    pFile = nullptr;
    if (std::fclose(f) != 0) Fail();
  }
  [[noreturn]] void Fail() {
    throw ToolError("cannot write " + finalPath + ": " + std::strerror(errno));
  }
  void Place() {
    std::string error;
    if (!MoveIntoPlace(tempPath, finalPath, &error)) throw ToolError(error);
    bPlaced = true;
  }
  void Keep() {
    ForgetOnInterrupt(finalPath);
    bKept = true;
  }
  const std::string& TempPath() const { return tempPath; }
  const std::string& FinalPath() const { return finalPath; }

 private:
  std::string finalPath;
  std::string tempPath;
  FILE* pFile = nullptr;
  bool bPlaced = false;
  bool bKept = false;
};

class StdoutSink : public FrameSink {
 public:
  void Write(const uint8_t* frame, size_t bytes, int32_t, int32_t, int64_t, bool) override {
    if (std::fwrite(frame, 1, bytes, stdout) != bytes) Fail();
  }
  void Place() override {
    if (std::fflush(stdout) != 0) Fail();
  }
  void Keep() override {}

 private:
  [[noreturn]] static void Fail() {
    throw ToolError(std::string("cannot write standard output: ") + std::strerror(errno));
  }
};

class RawFileSink : public FrameSink {
 public:
  explicit RawFileSink(const std::string& output) : file(output) { file.Open(); }
  void Write(const uint8_t* frame, size_t bytes, int32_t, int32_t, int64_t, bool) override {
    file.Put(frame, bytes);
  }
  void Place() override {
    file.Close();
    file.Place();
  }
  void Keep() override { file.Keep(); }

 private:
  PendingFile file;
};

class PictureSink : public FrameSink {
 public:
  PictureSink(std::string output, bool png) : output(std::move(output)), bPng(png) {}
  void Write(const uint8_t* frame, size_t bytes, int32_t width, int32_t height, int64_t index,
             bool several) override {
    files.push_back(
        std::make_unique<PendingFile>(several ? NumberedName(output, index + 1) : output));
    PendingFile& file = *files.back();
    if (bPng) {
      std::string error;
      if (!WritePng(file.TempPath(), frame, DestStride(width), width, height, &error)) {
        throw ToolError("cannot write " + file.FinalPath() + ": " + error);
      }
    } else {
      file.Open();
      std::vector<uint8_t> headers = BmpHeaders(width, height, uint32_t(bytes));
      file.Put(headers.data(), headers.size());
      file.Put(frame, bytes);
      file.Close();
    }
  }
  void Place() override {
    for (auto& file : files) file->Place();
  }
  void Keep() override {
    for (auto& file : files) file->Keep();
  }

 private:
  std::string output;
  bool bPng;
  std::vector<std::unique_ptr<PendingFile>> files;
};

}  // namespace

std::string NumberedName(const std::string& path, int64_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "-%04lld", static_cast<long long>(number));
  size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return path + digits;
  return path.substr(0, dot) + digits + path.substr(dot);
}

std::unique_ptr<FrameSink> OpenSink(const std::string& output) {
  if (output == "-") return std::make_unique<StdoutSink>();
  size_t dot = ExtensionDot(output);
  std::string ext = dot == std::string::npos ? "" : Lower(output.substr(dot));
  if (ext == ".raw") return std::make_unique<RawFileSink>(output);
  if (ext == ".bmp" || ext == ".png") return std::make_unique<PictureSink>(output, ext == ".png");
  throw ToolError("unknown output type '" + output +
                  "' (expected a .raw, .bmp or .png file, or -)");
}

}  // namespace tarvik
