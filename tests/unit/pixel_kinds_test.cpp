#include "pixel_kinds.h"

#include <gtest/gtest.h>

#include <cstring>

#include "color_codings.h"

namespace {

using namespace tarvik;

// A GUID record shaped like the platform's.
struct TestGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

struct KindFacts {
  int kind;
  const char* name;
  uint32_t fourcc;
  int bitsPerPixel;
  bool rowsPadded;
  int colorCoding;
  const char* gstFormat;
};

// The literal facts: FOURCCs with the first character in the lowest byte, the IIDC colour
// codings of Format_7, the formats dc1394src offers.
const KindFacts kFacts[] = {
    {0, "Y411", 0x31313459, 12, false, 1, "IYU1"},
    {1, "Y422", 0x32323459, 16, true, 2, "UYVY"},
    {2, "Y444", 0x34343459, 24, true, 3, "IYU2"},
    {3, "Y800", 0x30303859, 8, false, 0, "GRAY8"},
    {4, "Y160", 0x30363159, 16, true, 5, "GRAY16_BE"},
    {5, "RGB24", 0, 24, true, 4, "RGB"},
};

TEST(PixelKinds, EveryKindHasItsFacts) {
  for (const KindFacts& f : kFacts) {
    SCOPED_TRACE(f.name);
    const PixelKind* k = FindPixelKind(f.kind);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->kind, f.kind);
    EXPECT_STREQ(k->name, f.name);
    EXPECT_STREQ(KindName(f.kind), f.name);
    EXPECT_EQ(k->fourcc, f.fourcc);
    EXPECT_EQ(k->bitsPerPixel, f.bitsPerPixel);
    EXPECT_EQ(k->rowsPadded, f.rowsPadded);
    EXPECT_EQ(iidc::ColorCodingOf(f.kind), f.colorCoding);
    EXPECT_STREQ(k->gstFormat, f.gstFormat);
    // Found again by each of its facts.
    EXPECT_EQ(PixelKindNamed(f.name), k);
    EXPECT_EQ(PixelKindOfFourcc(f.fourcc), k);
    EXPECT_EQ(iidc::PixelKindOfColorCoding(f.colorCoding), k);
    EXPECT_EQ(PixelKindOfGstFormat(f.gstFormat), k);
  }
}

TEST(PixelKinds, SubtypesAreTheFourccGuidsAndRgb24) {
  for (const KindFacts& f : kFacts) {
    SCOPED_TRACE(f.name);
    const TestGuid g = ToGuid<TestGuid>(FindPixelKind(f.kind)->subtype);
    if (f.kind == 5) {
      // MEDIASUBTYPE_RGB24 {E436EB7D-524F-11CE-9F53-0020AF0BA770}
      const TestGuid rgb24 = {
          0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
      EXPECT_EQ(std::memcmp(&g, &rgb24, sizeof g), 0);
    } else {
      // {FOURCC-0000-0010-8000-00AA00389B71}
      const TestGuid fourcc = {
          f.fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
      EXPECT_EQ(std::memcmp(&g, &fourcc, sizeof g), 0);
    }
    EXPECT_EQ(InputKindOfSubtype(g), f.kind);
  }
}

TEST(PixelKinds, ChoicesNameEveryKindInOrder) {
  EXPECT_EQ(KindChoices(), "Y411, Y422, Y444, Y800, Y160 or RGB24");
}

TEST(PixelKinds, WhatIsNoKindFindsNothing) {
  for (int kind : {-1, -2, 6, 100}) {
    EXPECT_EQ(FindPixelKind(kind), nullptr) << kind;
    EXPECT_STREQ(KindName(kind), "none") << kind;
    EXPECT_EQ(InputSize(kind, 640, 480), -1) << kind;
    EXPECT_EQ(SourceRowBytes(kind, 640), 0) << kind;
    EXPECT_EQ(SourceRowStride(kind, 640), 0) << kind;
  }
  EXPECT_EQ(PixelKindNamed("y800"), nullptr);  // names are exact
  EXPECT_EQ(PixelKindNamed(nullptr), nullptr);
  EXPECT_EQ(PixelKindOfFourcc(0x32595559), nullptr);  // YUY2
  EXPECT_EQ(iidc::PixelKindOfColorCoding(6), nullptr);
  EXPECT_EQ(iidc::PixelKindOfColorCoding(-1), nullptr);
  EXPECT_EQ(PixelKindOfGstFormat("BGR"), nullptr);
  // A FOURCC subtype of a code we do not take, and a GUID one byte off RGB24.
  TestGuid yuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  EXPECT_EQ(InputKindOfSubtype(yuy2), kInputNone);
  TestGuid nearRgb = ToGuid<TestGuid>(FindPixelKind(kRGB24)->subtype);
  nearRgb.Data4[7] ^= 1;
  EXPECT_EQ(InputKindOfSubtype(nearRgb), kInputNone);
}

// The mosaic kinds are the grey ones, and only they.
TEST(PixelKinds, OnlyTheGreyKindsCarryAMosaic) {
  const struct {
    int kind;
    bool mosaic;
  } cases[] = {{kY411, false}, {kY422, false},  {kY444, false},      {kY800, true},
               {kY160, true},  {kRGB24, false}, {kInputNone, false}, {6, false}};
  for (const auto& c : cases) EXPECT_EQ(IsMosaic(c.kind), c.mosaic) << c.kind;
}

// One layout: packed rows follow each other, padded rows start 4-byte aligned for the kinds
// whose rows the core reads so, and a frame ends with its last row's pixels (no filler).
TEST(FrameLayout, RowsAndFramesPackedAndPadded) {
  const struct {
    int kind;
    int32_t w, h;
    int64_t rowBytes, packedStride, paddedStride, packedFrame, paddedFrame, inputSize;
  } cases[] = {
      // A Y444 recording of 10x4: 30-byte rows, which the core reads 32 bytes apart.
      {kY444, 10, 4, 30, 30, 32, 120, 32 * 3 + 30, 120},
      {kY422, 5, 3, 10, 10, 12, 30, 12 * 2 + 10, 30},
      {kRGB24, 5, 3, 15, 15, 16, 45, 16 * 2 + 15, 45},
      {kY160, 3, 2, 6, 6, 8, 12, 8 + 6, 12},
      // Grey and Y411 rows are never padded.
      {kY800, 5, 3, 5, 5, 5, 15, 15, 15},
      {kY411, 8, 2, 12, 12, 12, 24, 24, 24},
      // A multiple of 4 pixels needs no filler in any kind.
      {kY422, 8, 2, 16, 16, 16, 32, 32, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    EXPECT_EQ(SourceRowBytes(c.kind, c.w), c.rowBytes);
    EXPECT_EQ(RowStride(c.kind, c.w, RowLayout::kPacked), c.packedStride);
    EXPECT_EQ(RowStride(c.kind, c.w, RowLayout::kPadded), c.paddedStride);
    EXPECT_EQ(SourceRowStride(c.kind, c.w), c.paddedStride);
    EXPECT_EQ(FrameBytes(c.kind, c.w, c.h, RowLayout::kPacked), c.packedFrame);
    EXPECT_EQ(FrameBytes(c.kind, c.w, c.h, RowLayout::kPadded), c.paddedFrame);
    EXPECT_EQ(InputSize(c.kind, c.w, c.h), c.inputSize);
  }
}

TEST(FrameLayout, RowsAnyStrideApartAndWhatHoldsNoFrame) {
  EXPECT_EQ(FrameBytesAt(kY800, 10, 3, 16), 16 * 2 + 10);
  EXPECT_EQ(FrameBytesAt(kY800, 10, 1, 16), 10);  // one row: no stride at all
  EXPECT_EQ(FrameBytesAt(kY800, 10, 3, 9), -1);   // rows would overlap
  EXPECT_EQ(FrameBytesAt(kY800, 10, 0, 16), 0);
  EXPECT_EQ(FrameBytesAt(kInputNone, 10, 3, 16), 0);
  EXPECT_EQ(FrameBytes(7, 10, 3, RowLayout::kPadded), 0);
  EXPECT_EQ(RowStride(kInputNone, 10, RowLayout::kPacked), 0);
}

// A buffer for one frame holds the padded rows and whatever a camera counts, whichever is more.
TEST(FrameLayout, ABufferHoldsTheFrameHoweverItIsCounted) {
  EXPECT_EQ(FrameBufferBytes(kY444, 10, 4), 32 * 3 + 30);  // padded rows are more
  EXPECT_EQ(FrameBufferBytes(kY411, 5, 2), 15);  // 1.5 * 5 * 2; whole rows of 7 bytes hold 14
  EXPECT_EQ(FrameBufferBytes(kY800, 5, 3), 15);
  EXPECT_EQ(FrameBufferBytes(kY422, 8, 2), 32);
  EXPECT_EQ(FrameBufferBytes(kInputNone, 8, 2), -1);
}

TEST(PixelKinds, FourCCPutsTheFirstCharacterLowest) {
  static_assert(FourCC("Y800") == 0x30303859, "first character in the lowest byte");
  EXPECT_EQ(FourCC("Y422"), FindPixelKind(kY422)->fourcc);
  EXPECT_EQ(FourCC("\xff\x01\x02\x80"), 0x800201FFu);  // bytes are taken unsigned
}

}  // namespace
