/*
 * Turns the command line's options into a FrameSource. OpenInput tries the built-in sample first,
 * then recordings and pictures by extension, and treats everything else as raw. Pictures carry
 * their own size, which AdoptPictureFormat writes back into the options, so callers should read
 * kind and size only after OpenInput returns. Raw input has no header, so its options must be
 * complete, and RawFrameOf checks them before the file is opened.
 */
#include "input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converter.h"
#include "file_io.h"
#include "pgm.h"
#include "png_io.h"
#include "recording_input.h"
#include "sample_scene.h"
#include "tool_error.h"

namespace tarvik {
namespace {

std::string SizeText(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// ext must be given in lower case with its dot, since only the path's letters are folded. A path
// that is nothing but the extension, such as ".png", does not count.
bool HasExtension(const std::string& path, const char* ext) {
  size_t n = std::strlen(ext);
  if (path.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = path[path.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

std::vector<uint8_t> ReadSmallFile(const std::string& path) {
  RefuseDirectory(path);
  FILE* file = files::Open(path, "rb");
  if (!file) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> data;
  const size_t limit = size_t(kMaxPixels) + 4096;  // largest frame plus a generous header
  uint8_t chunk[65536];
  size_t got;
  // Reading stops once data has passed the limit, by at most one chunk, so a huge or endless file
  // cannot fill memory. Ending above the limit is what tells the later check that the file is too
  // large.
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && data.size() <= limit) {
    data.insert(data.end(), chunk, chunk + got);
  }
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
  if (data.size() > limit) throw ToolError(path + " is too large for one frame");
  return data;
}

// Kind and size come from the picture; what the command line says must agree.
void AdoptPictureFormat(Options* o, const std::string& what, int32_t w, int32_t h) {
  // A conflict is an error only if the option was really given; defaults in nKind, nWidth and
  // nHeight are overwritten without complaint.
  if (o->bHaveKind && o->nKind != kY800) {
    throw ToolError(what + " is a Y800 frame, but --kind says " + KindName(o->nKind));
  }
  if (o->bHaveSize && (o->nWidth != w || o->nHeight != h)) {
    throw ToolError(what + " is " + SizeText(w, h) + ", but --size says " +
                    SizeText(o->nWidth, o->nHeight));
  }
  o->nKind = kY800;
  o->nWidth = w;
  o->nHeight = h;
  // From here on the options look as if the user had given both kind and size.
  o->bHaveKind = o->bHaveSize = true;
}

// The raw frame of the options, its row stride checked.
RawFrame RawFrameOf(const Options& o) {
  // Works in 64 bits so that stride times height is formed without int32 overflow. For 480 rows
  // 648 bytes apart a frame is 648 * 480 = 311040 bytes, with the padding after the last row
  // counted too.
  const int64_t rowBytes = SourceRowBytes(o.nKind, o.nWidth), stride = InputRowStride(o);
  const std::string kind = KindName(o.nKind);
  if (stride < rowBytes) {
    throw ToolError("--stride " + std::to_string(stride) + " is shorter than a " + kind +
                    " row of " + std::to_string(o.nWidth) + " pixels (" + std::to_string(rowBytes) +
                    " bytes)");
  }
  const int64_t bytes = stride * o.nHeight;
  // The frame size later becomes the length of each read, so it is limited before any source is
  // made.
  if (bytes > kMaxInputFrameBytes) {
    throw ToolError("frames of " + std::to_string(o.nHeight) + " rows " + std::to_string(stride) +
                    " bytes apart would be " + std::to_string(bytes) + " bytes; at most " +
                    std::to_string(kMaxInputFrameBytes) + " are taken");
  }
  const std::string rows = o.nStride ? "rows " + std::to_string(stride) + " bytes apart"
                                     : "rows of " + std::to_string(rowBytes) + " bytes packed";
  return {bytes, kind, SizeText(o.nWidth, o.nHeight), rows};
}

}  // namespace

std::unique_ptr<FrameSource> OpenInput(Options* o) {
  std::vector<uint8_t> plane;
  int32_t w = 0, h = 0;
  std::string error;
  if (o->bDemo) {
    if (!files::ParsePgm(kSamplePgm, kSamplePgmBytes, &plane, &w, &h, &error)) {
      throw ToolError("built-in sample: " + error);
    }
    AdoptPictureFormat(o, "the built-in sample", w, h);
    // The sample is a Bayer mosaic with a fixed pattern, so these replace whatever the options
    // held.
    o->bBayer = true;
    o->nPattern = kSamplePattern;
    return MemorySource(std::move(plane));
  }
  const std::string& path = o->input;
  if (path != "-" && HasExtension(path, ".json")) return OpenRecording(o);
  const bool picture = path != "-" && (HasExtension(path, ".pgm") || HasExtension(path, ".png"));
  // Picture files define their own row layout, so a stride is refused rather than silently
  // ignored.
  if (picture && o->nStride) throw ToolError("--stride applies to raw and recorded input only");
  if (path != "-" && HasExtension(path, ".pgm")) {
    std::vector<uint8_t> data = ReadSmallFile(path);
    if (!files::ParsePgm(data.data(), data.size(), &plane, &w, &h, &error))
      throw ToolError(path + ": " + error);
    AdoptPictureFormat(o, path, w, h);
    return MemorySource(std::move(plane));
  }
  if (path != "-" && HasExtension(path, ".png")) {
    RefuseDirectory(path);
    if (!files::ReadGreyPng(path, &plane, &w, &h, &error)) throw ToolError(error);
    AdoptPictureFormat(o, path, w, h);
    return MemorySource(std::move(plane));
  }
  // Checked only now because pictures, recordings and the sample have returned above and do not
  // need these options.
  if (!o->bHaveKind) throw ToolError("missing --kind: raw input needs the kind of its frames");
  if (!o->bHaveSize) throw ToolError("missing --size: raw input needs the size of its frames");
  return OpenRawSource(path, RawFrameOf(*o));
}

int64_t InputRowStride(const Options& o) {
  // A stride of 0 means none was given, and rows then follow each other without gaps.
  return o.nStride ? o.nStride : SourceRowBytes(o.nKind, o.nWidth);
}

}  // namespace tarvik
