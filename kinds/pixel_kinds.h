// The pixel kinds a camera sends and the facts every module knows them by: the IIDC name, the
// media subtype and FOURCC, the bits per pixel, whether the kind carries a Bayer mosaic, the
// GStreamer format; and the one layout of a frame of them (row bytes, row stride, frame bytes).
// One table; no platform header (a GUID is a plain record here, which the Windows side turns
// into its GUID with ToGuid). The Format_7 colour codings are the camera's business (iidc/).
#pragma once

#include <cstdint>
#include <string>

namespace tarvik {

// The negotiated input subtype.
enum InputKind : int32_t {
  kInputNone = -1,
  kY411 = 0,
  kY422 = 1,
  kY444 = 2,
  kY800 = 3,
  kY160 = 4,
  kRGB24 = 5,
};

// A media subtype GUID, field for field.
struct SubtypeGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

struct PixelKind {
  InputKind kind;
  const char* name;     // "Y411", ... "RGB24": the IIDC name, as lists and messages show it
  uint32_t fourcc;      // biCompression of its video header: the FOURCC, 0 (BI_RGB) for RGB24
  SubtypeGuid subtype;  // FOURCC subtypes carry the FOURCC in data1; RGB24 is MEDIASUBTYPE_RGB24
  int32_t bitsPerPixel;
  bool rowsPadded;        // source rows start 4-byte aligned (filler after each row)
  bool mosaic;            // grey samples behind a Bayer colour filter: a demosaic applies
  const char* gstFormat;  // the video/x-raw format, as dc1394src names the kind
};

// First character in the lowest byte: FourCC("Y800") is 0x30303859.
constexpr uint32_t FourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// Every kind, in InputKind order.
constexpr int kPixelKindCount = 6;
extern const PixelKind kPixelKinds[kPixelKindCount];

// The row of a kind; null for kInputNone and any other value.
const PixelKind* FindPixelKind(int32_t kind);
// By IIDC name (exact, "Y800"), by biCompression, by GStreamer format; null when no kind has
// it.
const PixelKind* PixelKindNamed(const char* name);
const PixelKind* PixelKindOfFourcc(uint32_t fourcc);
const PixelKind* PixelKindOfGstFormat(const char* format);

// "Y411" ... "RGB24"; "none" for any other value.
const char* KindName(int32_t kind);
// The names for messages: "Y411, Y422, Y444, Y800, Y160 or RGB24".
std::string KindChoices();
// True for the kinds that carry a Bayer mosaic (Y800, Y160); false for any other value.
bool IsMosaic(int32_t kind);

// ---- The layout of a frame ----
// A frame is height rows of SourceRowBytes each, the first at offset 0, top-down. Packed rows
// follow each other; padded rows start RowStride(kPadded) apart, which is the layout the core
// and the filter read. The last row needs no filler after it.
enum class RowLayout { kPacked, kPadded };

// Bytes one source row of w pixels occupies (without filler); 0 for an unknown kind.
int64_t SourceRowBytes(int32_t kind, int32_t width);
// Bytes between the starts of consecutive rows: the row bytes packed; padded, raised to a
// multiple of 4 for the kinds with padded rows. 0 for an unknown kind.
int64_t RowStride(int32_t kind, int32_t width, RowLayout layout);
// The padded stride: the layout of the core and the filter.
inline int64_t SourceRowStride(int32_t kind, int32_t width) {
  return RowStride(kind, width, RowLayout::kPadded);
}
// Bytes that hold height rows rowStride apart: rowStride * (height - 1) + the row bytes; 0 for
// an unknown kind or no rows, -1 for a stride shorter than a row.
int64_t FrameBytesAt(int32_t kind, int32_t width, int32_t height, int64_t rowStride);
// FrameBytesAt the stride of the layout.
int64_t FrameBytes(int32_t kind, int32_t width, int32_t height, RowLayout layout);

// What a camera counts for a frame: w * h * bits / 8 (Y411: trunc(w*h*1.5)), -1 for an unknown
// kind. It equals FrameBytes(kPacked) whenever a row is whole bytes (all but Y411 at odd widths),
// and is less than FrameBytes(kPadded) for padded kinds whose rows are no multiple of 4 bytes.
int64_t InputSize(int32_t kind, int32_t width, int32_t height);
// A buffer that holds one frame however it is counted: the padded frame, or InputSize when that
// is more (Y411 at odd widths); -1 for an unknown kind.
int64_t FrameBufferBytes(int32_t kind, int32_t width, int32_t height);

// The platform's GUID (any record with Data1..Data4) of a subtype, and the kind of one.
template <class Guid>
constexpr Guid ToGuid(const SubtypeGuid& g) {
  return Guid{g.data1,
              g.data2,
              g.data3,
              {g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
               g.data4[7]}};
}
template <class Guid>
const PixelKind* PixelKindOfSubtype(const Guid& guid) {
  for (const PixelKind& k : kPixelKinds) {
    const SubtypeGuid& g = k.subtype;
    bool same = guid.Data1 == g.data1 && guid.Data2 == g.data2 && guid.Data3 == g.data3;
    for (int i = 0; i < 8 && same; ++i) same = guid.Data4[i] == g.data4[i];
    if (same) return &k;
  }
  return nullptr;
}
// kInputNone for a subtype that is no kind of ours.
template <class Guid>
InputKind InputKindOfSubtype(const Guid& guid) {
  const PixelKind* k = PixelKindOfSubtype(guid);
  return k ? k->kind : kInputNone;
}

}  // namespace tarvik
