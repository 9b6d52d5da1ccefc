/*
 * Writes converted frames to the kind of output that OpenSink picks from the output's name. A run
 * calls Write for each frame, then Place, then Keep. The raw sink appends every frame to one
 * OutputFile, while the picture sink makes one per frame and holds them all until the end, so that
 * they are placed and kept together. Failures are thrown as ToolError.
 */
#include "frame_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp.h"
#include "converter.h"
#include "file_io.h"
#include "png_io.h"
#include "output_file.h"
#include "platform.h"
#include "tool_error.h"

namespace tarvik {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = char((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return text;
}

// The extension's dot, or npos when the file name has none.
size_t ExtensionDot(const std::string& path) {
  // A dot before the file name belongs to a directory: "a.b/out" has no extension.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < NameStart(path)) return std::string::npos;
  return dot;
}

class StdoutSink : public FrameSink {
 public:
  void Write(const uint8_t* frame, size_t bytes, int32_t, int32_t, int64_t, bool) override {
    if (std::fwrite(frame, 1, bytes, stdout) != bytes) Fail();
  }
  void Place() override {
    // Output is buffered, so a write error may first show when the buffer is flushed.
    if (!files::Flushed(stdout)) Fail();
  }
  void Keep() override {}

 private:
  [[noreturn]] static void Fail() {
    throw ToolError(std::string("cannot write standard output: ") + std::strerror(errno));
  }
};

class RawFileSink : public FrameSink {
 public:
  // Opening in the constructor makes OpenSink itself fail when the file cannot be created.
  explicit RawFileSink(const std::string& output) : m_file(output) { m_file.Open(); }
  void Write(const uint8_t* frame, size_t bytes, int32_t, int32_t, int64_t, bool) override {
    m_file.Put(frame, bytes);
  }
  void Place() override {
    m_file.Close();
    m_file.Place();
  }
  void Keep() override { m_file.Keep(); }

 private:
  OutputFile m_file;
};

class PictureSink : public FrameSink {
 public:
  PictureSink(std::string outputName, bool png, int32_t bits)
      : m_output(std::move(outputName)), m_bPng(png), m_nBits(bits) {}
  void Write(const uint8_t* frame, size_t bytes, int32_t width, int32_t height, int64_t index,
             bool several) override {
    // The file joins m_files before it is opened, so Place and Keep reach it later. Names count
    // from 1 and index from 0: index 6 of several gives "out-0007.png".
    m_files.push_back(
        std::make_unique<OutputFile>(several ? NumberedName(m_output, index + 1) : m_output));
    OutputFile& file = *m_files.back();
    file.Open();
    if (m_bPng && m_nBits > 8) {
      std::string error;
      // Joins each little-endian byte pair into one sample, low byte first: 0x34, 0x12 becomes
      // 0x1234. The row stride passed to WritePng16 is therefore counted in samples, three per
      // pixel, not in bytes.
      std::vector<uint16_t> samples(bytes / 2);
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(frame[2 * i] | frame[2 * i + 1] << 8);
      if (!files::WritePng16(file.Stream(), samples.data(), 3 * int64_t(width), width, height,
                             m_nBits, &error)) {
        throw ToolError("cannot write " + file.FinalPath() + ": " + error);
      }
    } else if (m_bPng) {
      std::string error;
      if (!files::WritePng(file.Stream(), frame, DestStride(width), width, height, &error)) {
        throw ToolError("cannot write " + file.FinalPath() + ": " + error);
      }
    } else {
      // The frame's rows already have the order a BMP stores, so the pixel data follows the
      // headers unchanged.
      std::vector<uint8_t> headers = files::BmpHeaders(width, height, uint32_t(bytes));
      file.Put(headers.data(), headers.size());
      file.Put(frame, bytes);
    }
    // Closing here leaves one file open at a time, however many frames the run has.
    file.Close();
  }
  void Place() override {
    for (auto& file : m_files) file->Place();
  }
  void Keep() override {
    HoldSignals hold;  // a signal now would undo some files and not others
    for (auto& file : m_files) file->Keep();
  }

 private:
  std::string m_output;
  bool m_bPng;
  int32_t m_nBits;  // 8, or the significant bits of 16-bit samples
  std::vector<std::unique_ptr<OutputFile>> m_files;
};

}  // namespace

std::string NumberedName(const std::string& path, int64_t number) {
  char digits[24];
  // Four digits is a minimum width, so frame 12345 gives "-12345" rather than being cut short.
  std::snprintf(digits, sizeof digits, "-%04lld", static_cast<long long>(number));
  size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return path + digits;
  return path.substr(0, dot) + digits + path.substr(dot);
}

std::unique_ptr<FrameSink> OpenSink(const std::string& output, int32_t depth, int32_t bits) {
  if (output == "-") return std::make_unique<StdoutSink>();
  size_t dot = ExtensionDot(output);
  // Lower case makes ".PNG" and ".png" choose the same sink.
  std::string ext = dot == std::string::npos ? "" : Lower(output.substr(dot));
  if (ext == ".raw") return std::make_unique<RawFileSink>(output);
  if (ext == ".bmp" && depth == 16)
    throw ToolError("--depth 16 writes .raw or .png output, not .bmp");
  if (ext == ".bmp" || ext == ".png")
    return std::make_unique<PictureSink>(output, ext == ".png", depth == 16 ? bits : 8);
  throw ToolError("unknown output type '" + output +
                  "' (expected a .raw, .bmp, .png or .json file, or -)");
}

}  // namespace tarvik
