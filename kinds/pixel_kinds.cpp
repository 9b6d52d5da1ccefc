/*
 * Answers questions about pixel kinds from one constant table and computes the byte layout of
 * their frames. Lookups return a pointer to a table row or null, and the size functions turn null
 * into 0 or -1. InputSize counts the bits of the whole frame at once, while the stride and frame
 * functions work from whole bytes per row, so the two can disagree.
 */
#include "pixel_kinds.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text_parse.h"

namespace tarvik {
namespace {

// {XXXXXXXX-0000-0010-8000-00AA00389B71} with the FOURCC in the first field.
constexpr SubtypeGuid FourCCSubtype(uint32_t fourcc) {
  return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

constexpr SubtypeGuid kSubtypeRgb24 = {
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

template <class Match>
const PixelKind* FindWhere(Match match) {
  for (const PixelKind& k : kPixelKinds)
    if (match(k)) return &k;
  return nullptr;
}

// Only the searched text may be null, and it then matches nothing; the table's own strings are all
// set.
bool SameText(const char* a, const char* b) { return b && std::strcmp(a, b) == 0; }

}  // namespace

// kind, name, FOURCC, subtype, bits, padded rows, mosaic, GStreamer format
const PixelKind kPixelKinds[kPixelKindCount] = {
    {kY411, "Y411", FourCC("Y411"), FourCCSubtype(FourCC("Y411")), 12, false, false, "IYU1"},
    {kY422, "Y422", FourCC("Y422"), FourCCSubtype(FourCC("Y422")), 16, true, false, "UYVY"},
    {kY444, "Y444", FourCC("Y444"), FourCCSubtype(FourCC("Y444")), 24, true, false, "IYU2"},
    {kY800, "Y800", FourCC("Y800"), FourCCSubtype(FourCC("Y800")), 8, false, true, "GRAY8"},
    {kY160, "Y160", FourCC("Y160"), FourCCSubtype(FourCC("Y160")), 16, true, true, "GRAY16_BE"},
    {kRGB24, "RGB24", 0, kSubtypeRgb24, 24, true, false, "RGB"},
};

const PixelKind* FindPixelKind(int32_t kind) {
  // The kind is the row index, so the table must stay in enum order.
  return kind >= 0 && kind < kPixelKindCount ? &kPixelKinds[kind] : nullptr;
}

const PixelKind* PixelKindNamed(const char* name) {
  return FindWhere([&](const PixelKind& k) { return SameText(k.name, name); });
}

const PixelKind* PixelKindOfFourcc(uint32_t fourcc) {
  // RGB24's row holds 0 here, so searching for 0 finds RGB24 and not null.
  return FindWhere([&](const PixelKind& k) { return k.fourcc == fourcc; });
}

const PixelKind* PixelKindOfGstFormat(const char* format) {
  return FindWhere([&](const PixelKind& k) { return SameText(k.gstFormat, format); });
}

const char* KindName(int32_t kind) {
  const PixelKind* k = FindPixelKind(kind);
  return k ? k->name : "none";
}

std::string KindChoices() {
  std::vector<std::string> names;
  for (const PixelKind& k : kPixelKinds) names.push_back(k.name);
  return text::ChoiceList(names);
}

bool IsMosaic(int32_t kind) {
  const PixelKind* k = FindPixelKind(kind);
  return k && k->mosaic;
}

int64_t InputSize(int32_t kind, int32_t width, int32_t height) {
  const PixelKind* k = FindPixelKind(kind);
  // The cast comes first so that the product is formed in 64 bits, and the division last so that
  // only the frame total is cut: Y411 at 3x3 is 108 bits, or 13 bytes.
  return k ? int64_t(width) * height * k->bitsPerPixel / 8 : -1;
}

int64_t FrameBufferBytes(int32_t kind, int32_t width, int32_t height) {
  const int64_t counted = InputSize(kind, width, height);
  // Y411 at 3x3 counts 13 bytes, but its rows are cut to 4 bytes each and add up to 12, so the
  // larger figure is taken.
  return counted < 0 ? -1 : std::max(counted, FrameBytes(kind, width, height, RowLayout::kPadded));
}

int64_t SourceRowBytes(int32_t kind, int32_t width) {
  const PixelKind* k = FindPixelKind(kind);
  return k ? int64_t(width) * k->bitsPerPixel / 8 : 0;
}

int64_t RowStride(int32_t kind, int32_t width, RowLayout layout) {
  const PixelKind* k = FindPixelKind(kind);
  if (!k) return 0;
  const int64_t bytes = SourceRowBytes(kind, width);
  // Adding 3 and clearing the two low bits rounds up to a multiple of 4: RGB24 at width 5 goes
  // from 15 to 16, and 16 stays 16.
  return layout == RowLayout::kPadded && k->rowsPadded ? (bytes + 3) & ~int64_t(3) : bytes;
}

int64_t FrameBytesAt(int32_t kind, int32_t width, int32_t height, int64_t rowStride) {
  const int64_t rowBytes = SourceRowBytes(kind, width);
  // Tested before the stride, so an unknown kind gives 0 and not -1 whatever stride is passed.
  if (rowBytes <= 0 || height <= 0) return 0;
  if (rowStride < rowBytes) return -1;
  // The last row counts without its filler: padded RGB24 at 5x2 needs 16 + 15 = 31 bytes.
  return rowStride * (height - 1) + rowBytes;
}

int64_t FrameBytes(int32_t kind, int32_t width, int32_t height, RowLayout layout) {
  return FrameBytesAt(kind, width, height, RowStride(kind, width, layout));
}

}  // namespace tarvik
