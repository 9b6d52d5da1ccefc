// Fuzzes what tarvik-convert reads from outside: PGM files, PNG files and the command line.
// The first byte picks the reader; the rest is its input. A refusal is fine; a crash, an
// exception other than ToolError, or an accepted picture that breaks its own contract is not.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "converter.h"
#include "options.h"
#include "pgm.h"
#include "png_io.h"
#include "tool_error.h"

namespace {

using namespace tarvik;

void CheckPicture(bool ok, const std::vector<uint8_t>& plane, int32_t w, int32_t h,
                  const std::string& error) {
  if (ok) {
    if (!FrameSizeOk(w, h) || plane.size() != size_t(w) * size_t(h)) std::abort();
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }
}

void FuzzPgm(const uint8_t* data, size_t size) {
  std::vector<uint8_t> plane;
  int32_t w = -7, h = -7;
  std::string error;
  // An exact copy, so that a read past the end is caught.
  std::vector<uint8_t> copy(data, data + size);
  const bool ok = files::ParsePgm(copy.data(), copy.size(), &plane, &w, &h, &error);
  CheckPicture(ok, plane, w, h, error);
}

// The reader takes a path: the bytes go into an in-memory file, read back through /proc.
void FuzzPng(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz_png", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
  std::vector<uint8_t> plane;
  int32_t w = -7, h = -7;
  std::string error;
  const bool ok = files::ReadGreyPng(path, &plane, &w, &h, &error);
  CheckPicture(ok, plane, w, h, error);
}

// NUL bytes separate the arguments.
void FuzzOptions(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(char(data[i]));
    }
  }
  if (size) args.push_back(cur);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  try {
    Options o = ParseOptions(int(args.size()), argv.data());
    if (o.bHaveSize && !FrameSizeOk(o.nWidth, o.nHeight)) std::abort();
    if (o.nKind < 0 || o.nKind > 5) std::abort();
    if (o.nFps < 1 || o.nFps > 1000) std::abort();
    if (o.nStride < 0) std::abort();
    if (o.nDataBits != 10 && o.nDataBits != 12 && o.nDataBits != 14 && o.nDataBits != 16)
      std::abort();
  } catch (const ToolError& e) {
    if (std::string(e.what()).empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      FuzzPgm(data + 1, size - 1);
      break;
    case 1:
      FuzzPng(data + 1, size - 1);
      break;
    default:
      FuzzOptions(data + 1, size - 1);
      break;
  }
  return 0;
}
