// Colour tables and the per-kind conversions, checked against a per-pixel reference written here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "converter.h"
#include "converter_internal.h"
#include "fakes.h"
#include "yuv_rows.h"

namespace {

using namespace tarvik;

// Channels are in the byte order of the destination, blue first. They are ints so that sums
// outside 0 to 255 and signed table terms can be compared without wrapping.
struct Bgr {
  int b, g, r;
};

// Rounds to nearest, halves upwards, on both sides of zero. The floor matters for negative terms:
// k 1.402 with c 127 gives -1.402 + 0.5 = -0.902, which floor takes to -1, while a bare int
// conversion would give 0.
int Chroma(double k, int c) { return int(std::floor(k * (c - 128) + 0.5)); }
int Sat(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
Bgr RefYuv(int y, int u, int v) {
  return {Sat(y + Chroma(1.772, u)), Sat(y - Chroma(0.34414, u) - Chroma(0.71414, v)),
          Sat(y + Chroma(1.402, v))};
}

// Bytes of one source row without filler, and the row spacings, worked out here by hand rule.
int RowBytes(int kind, int w) {
  switch (kind) {
    case kY411:
      // Four pixels share six bytes, and other widths round down, so the last group can be cut
      // short: width 5 has 7 bytes, one whole group and the U of the next.
      return w * 3 / 2;
    case kY422:
    case kY160:
      return 2 * w;
    case kY444:
    case kRGB24:
      return 3 * w;
    default:
      return w;
  }
}
int RoundUp4(int n) { return (n + 3) / 4 * 4; }
int SrcStride(int kind, int w) {
  switch (kind) {
    case kY411:
      // No rounding to four here: rows of width 5 follow each other at 7 bytes. The default case
      // is packed in the same way.
      return w * 3 / 2;
    case kY422:
    case kY160:
      return RoundUp4(2 * w);
    case kY444:
    case kRGB24:
      return RoundUp4(3 * w);
    default:
      return w;
  }
}

// Expected pixel x of a source row of rowBytes bytes: a byte the row does not hold counts as
// 128 for V and 0 for luma.
Bgr RefPixel(int kind, const uint8_t* row, int rowBytes, int x, int dataBits) {
  // The bound keeps the reference inside the source vector, whose last row has no filler behind
  // it. For kY411 at width 5 (7 bytes), pixel 4 has its group at offset 6: U is read there, luma
  // at 7 and V at 9 are absent and become 0 and 128.
  auto at = [&](int off, int missing) { return off < rowBytes ? int(row[off]) : missing; };
  switch (kind) {
    case kY411: {
      // Offsets of the four luma bytes in a U Y Y V Y Y group; 3 is skipped because V sits there.
      // Pixel 6 is in the group at byte 6 and reads its luma at 6 + 4 = 10.
      static const int kLuma[4] = {1, 2, 4, 5};
      int base = 6 * (x / 4);
      return RefYuv(at(base + kLuma[x % 4], 0), at(base, 128), at(base + 3, 128));
    }
    case kY422: {
      // Two pixels share U Y V Y. At width 3 the row has 6 bytes, so pixel 2 finds its U at 4 and
      // luma at 5, but its V at 6 is past the end and counts as neutral.
      int base = 4 * (x / 2);
      return RefYuv(at(base + 1 + 2 * (x % 2), 0), at(base, 128), at(base + 2, 128));
    }
    case kY444:
      return RefYuv(row[3 * x + 1], row[3 * x], row[3 * x + 2]);
    case kY800:
      return {row[x], row[x], row[x]};
    case kY160: {
      // The sample is stored high byte first. The mask below drops bits above the configured
      // width, so a value too large wraps instead of saturating: 0x0400 at 10 bits is 1024 >> 2 =
      // 256, which becomes 0.
      int s = row[2 * x] * 256 + row[2 * x + 1];
      // At 16 bits nothing is shifted: the two sample bytes go unchanged to blue and green, and
      // red is zero.
      if (dataBits == 16) return {row[2 * x], row[2 * x + 1], 0};
      int v = (s >> (dataBits - 8)) & 255;
      return {v, v, v};
    }
    default:
      return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }
}

using tarvik_test::Noise;

// A converter ready to take frames of one kind and size. The kind is a plain int, converted here,
// so that the refusal tests can pass numbers outside the known kinds; the size must be accepted
// even then.
struct Frame {
  explicit Frame(int kind, int w, int h, int dataBits = 10) : clock(), state(&clock) {
    state.SetInputKind(InputKind(kind));
    EXPECT_TRUE(state.SetFrameSize(w, h));
    Settings u;
    u.nDataBits = dataBits;
    state.ApplySettings(u);
  }
  // Must stay declared before state, which is given its address on construction: members are built
  // in declaration order and destroyed in reverse, so the clock outlives the converter.
  tarvik_test::FakeClock clock;
  ConverterState state;
};

// ---- tables -------------------------------------------------------------------------------

TEST(ColourTables, EntriesAtTheEndsAndAroundTheCentreHaveTheirLiteralValues) {
  struct Row {
    int c, gu, bu, rv, gv;
  };
  // The literals do not pass through Chroma, so a mistake shared by the tables and the reference
  // formula still shows. The green columns have the sign of c - 128 and are subtracted from the
  // luma, while the blue and red columns are added.
  const Row rows[] = {
      {0, -44, -227, -179, -91},  {1, -44, -225, -178, -91}, {3, -43, -221, -175, -89},
      {16, -39, -198, -157, -80}, {127, 0, -2, -1, -1},      {128, 0, 0, 0, 0},
      {129, 0, 2, 1, 1},          {240, 39, 198, 157, 80},   {255, 44, 225, 178, 91},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.c);
    EXPECT_EQ(kGFromU[r.c], r.gu);
    EXPECT_EQ(kBFromU[r.c], r.bu);
    EXPECT_EQ(kRFromV[r.c], r.rv);
    EXPECT_EQ(kGFromV[r.c], r.gv);
  }
}

// Ties the tables to the same formula RefYuv uses, so when this passes and a frame comparison
// fails, the fault lies in the reading of bytes or the summing, not in the tables.
TEST(ColourTables, EveryEntryFollowsTheRoundingRule) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(kBFromU[c], Chroma(1.772, c));
    EXPECT_EQ(kGFromU[c], Chroma(0.34414, c));
    EXPECT_EQ(kGFromV[c], Chroma(0.71414, c));
    EXPECT_EQ(kRFromV[c], Chroma(1.402, c));
  }
}

// The range from -256 to 511 covers any luma plus chroma sum: blue spans 0 - 227 to 255 + 225 =
// 480, red -179 to 433, and green, with both its terms, -135 to 390.
TEST(ColourTables, ClampSaturatesOverItsWholeRange) {
  EXPECT_EQ(kClamp[-256], 0);
  EXPECT_EQ(kClamp[-1], 0);
  EXPECT_EQ(kClamp[0], 0);
  EXPECT_EQ(kClamp[255], 255);
  EXPECT_EQ(kClamp[256], 255);
  EXPECT_EQ(kClamp[511], 255);
  for (int i = -256; i < 512; ++i) ASSERT_EQ(kClamp[i], Sat(i)) << i;
}

// ---- YUV pixel values through whole frames -------------------------------------------------

// One source row of width 4 in which every pixel has luma y and chroma u, v.
std::vector<uint8_t> UniformRow(int kind, int y, int u, int v) {
  // Width 4 makes whole groups in the three YUV kinds, 6, 8 and 12 bytes, and none of these rows
  // needs filler. Callers can therefore append rows directly to form a frame.
  switch (kind) {
    case kY411:
      return {uint8_t(u), uint8_t(y), uint8_t(y), uint8_t(v), uint8_t(y), uint8_t(y)};
    case kY422: {
      std::vector<uint8_t> g = {uint8_t(u), uint8_t(y), uint8_t(v), uint8_t(y)};
      g.insert(g.end(), g.begin(), g.end());
      return g;
    }
    default: {
      std::vector<uint8_t> r;
      for (int i = 0; i < 4; ++i) r.insert(r.end(), {uint8_t(u), uint8_t(y), uint8_t(v)});
      return r;
    }
  }
}

class YuvKinds : public ::testing::TestWithParam<int> {};

TEST_P(YuvKinds, KnownPixelsConvertAndEachChannelSaturates) {
  struct Case {
    int y, u, v;
    Bgr out;
  };
  // Expected values are literals, independent of RefYuv. The first case works out as blue 81 - 67
  // = 14, green 81 + 13 - 80 = 14 and red 81 + 157 = 238; in the fourth, red is 100 - 109 and
  // clamps to 0.
  const Case cases[] = {
      {81, 90, 240, {14, 14, 238}},     {145, 54, 34, {14, 237, 13}},
      {41, 240, 110, {239, 15, 16}},    {100, 200, 50, {228, 131, 0}},
      {255, 128, 255, {255, 164, 255}},  // red saturates: 255 + 178
      {0, 0, 128, {0, 44, 0}},           // blue saturates: 0 - 227
      {255, 255, 255, {255, 120, 255}},  // green 255 - 44 - 91
      {0, 0, 0, {0, 135, 0}},            // green 0 + 44 + 91
  };
  const int kind = GetParam();
  const int n = int(std::size(cases));
  // One case per source row, so a single call converts them all and a row in the wrong place fails
  // as well.
  Frame f(kind, 4, n);
  std::vector<uint8_t> src;
  for (const Case& c : cases) {
    std::vector<uint8_t> row = UniformRow(kind, c.y, c.u, c.v);
    src.insert(src.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> dst(12 * n, 0xEE);
  ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), size_t(12 * n));
  for (int r = 0; r < n; ++r) {
    const Bgr& e = cases[r].out;
    const uint8_t* out = dst.data() + 12 * (n - 1 - r);  // bottom-up
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << "case " << r << " pixel " << x);
      EXPECT_EQ(out[3 * x + 0], e.b);
      EXPECT_EQ(out[3 * x + 1], e.g);
      EXPECT_EQ(out[3 * x + 2], e.r);
    }
  }
}

TEST_P(YuvKinds, NeutralChromaGivesTheLumaUnscaled) {
  const int kind = GetParam();
  // Width 256 puts each luma value into the row exactly once and divides into whole groups for all
  // three kinds. With a single row, the reversal of rows plays no part.
  const int w = 256;
  Frame f(kind, w, 1);
  std::vector<uint8_t> src;
  for (int x = 0; x < w; x += 4) {
    switch (kind) {
      case kY411:
        src.insert(src.end(),
                   {128, uint8_t(x), uint8_t(x + 1), 128, uint8_t(x + 2), uint8_t(x + 3)});
        break;
      case kY422:
        src.insert(src.end(), {128, uint8_t(x), 128, uint8_t(x + 1), 128, uint8_t(x + 2), 128,
                               uint8_t(x + 3)});
        break;
      default:
        for (int i = 0; i < 4; ++i) src.insert(src.end(), {128, uint8_t(x + i), 128});
    }
  }
  std::vector<uint8_t> dst(3 * w);
  ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), size_t(3 * w));
  for (int x = 0; x < w; ++x) {
    ASSERT_EQ(dst[3 * x], x) << x;
    ASSERT_EQ(dst[3 * x + 1], x) << x;
    ASSERT_EQ(dst[3 * x + 2], x) << x;
  }
}

std::string KindName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Y411", "Y422", "Y444"};
  // The kind's own number is the index, so the names fit only while the three kinds are numbered
  // 0, 1 and 2 in this order. A kind added to the suite needs an entry here too, or the read runs
  // past the array.
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(All, YuvKinds, ::testing::Values(int(kY411), int(kY422), int(kY444)),
                         KindName);

// ---- layout: row spacings, partial groups, every pixel written -----------------------------

struct Layout {
  // srcRowBytes counts the bytes that carry pixels and srcStride the distance to the next row.
  // They differ where filler is added: kY444 at width 641 has 1923 bytes in rows 1924 apart.
  int kind, width, srcStride, srcRowBytes, dstStride;
};

// Spacings are written out as numbers, so the helpers above cannot hide an error. The small widths
// leave incomplete groups: kY411 at width 6 has 9 bytes, so the second group holds U and two lumas
// but no V, and its 18 output bytes are spaced at 20.
const Layout kLayouts[] = {
    {kY422, 642, 1284, 1284, 1928},
    {kY160, 642, 1284, 1284, 1928},
    {kY444, 641, 1924, 1923, 1924},
    {kY411, 640, 960, 960, 1920},
    {kY800, 641, 641, 641, 1924},
    {kY411, 1, 1, 1, 4},
    {kY411, 2, 3, 3, 8},
    {kY411, 3, 4, 4, 12},
    {kY411, 5, 7, 7, 16},
    {kY411, 6, 9, 9, 20},
    {kY411, 7, 10, 10, 24},
    {kY422, 1, 4, 2, 4},
    {kY422, 3, 8, 6, 12},
    {kY422, 5, 12, 10, 16},
    {kY444, 5, 16, 15, 16},
    {kY800, 5, 5, 5, 16},
    {kY800, 3, 3, 3, 12},
    {kY160, 5, 12, 10, 16},
    {kY160, 1, 4, 2, 4},
    {kRGB24, 5, 16, 15, 16},
};

TEST(Layout, RowSpacingsOfEachKind) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(testing::Message() << "kind " << l.kind << " width " << l.width);
    EXPECT_EQ(SourceRowStride(l.kind, l.width), l.srcStride);
    EXPECT_EQ(SourceRowBytes(l.kind, l.width), l.srcRowBytes);
    EXPECT_EQ(DestStride(l.width), l.dstStride);
  }
}

// A frame whose source buffer ends exactly with the last pixel byte of the last row, and a
// destination of exactly the frame's size: every pixel matches the reference, filler bytes
// keep their old value (RGB24's too: its rows are copied, not the bytes between them). Run under
// AddressSanitizer this also shows that nothing is read or written beyond either buffer.
void CheckWholeFrame(const Layout& l, int h, int dataBits) {
  SCOPED_TRACE(testing::Message() << "kind " << l.kind << " width " << l.width << " height " << h
                                  << " bits " << dataBits);
  Frame f(l.kind, l.width, h, dataBits);
  std::vector<uint8_t> src =
      Noise(size_t(l.srcStride) * (h - 1) + l.srcRowBytes, uint32_t(l.width * 31 + h));
  std::vector<uint8_t> dst(size_t(l.dstStride) * h, 0xA5);
  // The returned size includes the filler of each output row although those bytes are not written:
  // width 5 and height 3 give 16 * 3 = 48.
  ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()),
            size_t(l.dstStride) * h);
  for (int i = 0; i < h; ++i) {
    // i counts output rows and r the source row expected there. The kinds other than RGB24 come
    // out reversed, so output row 0 is checked against the last source row.
    const int r = l.kind == kRGB24 ? i : h - 1 - i;
    const uint8_t* srow = src.data() + size_t(r) * l.srcStride;
    const uint8_t* out = dst.data() + size_t(i) * l.dstStride;
    for (int x = 0; x < l.width; ++x) {
      Bgr e = RefPixel(l.kind, srow, l.srcRowBytes, x, dataBits);
      ASSERT_EQ(out[3 * x], e.b) << "row " << i << " pixel " << x;
      ASSERT_EQ(out[3 * x + 1], e.g) << "row " << i << " pixel " << x;
      ASSERT_EQ(out[3 * x + 2], e.r) << "row " << i << " pixel " << x;
    }
    for (int k = 3 * l.width; k < l.dstStride; ++k)
      ASSERT_EQ(out[k], 0xA5) << "filler written, row " << i;
  }
  // 16 bits is left out because the reference's blue is then the high byte, while the plane holds
  // the low one: sample 0x03FF gives blue 3 but plane value 255.
  if (l.kind == kY160 && dataBits != 16) {
    // The scratch plane: top-down, rows w bytes apart, the grey values.
    const uint8_t* scratch = ConverterInternals::Scratch(f.state);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < l.width; ++x)
        ASSERT_EQ(
            scratch[size_t(r) * l.width + x],
            RefPixel(kY160, src.data() + size_t(r) * l.srcStride, l.srcRowBytes, x, dataBits).b)
            << "scratch row " << r << " column " << x;
  }
}

TEST(Layout, WholeFramesMatchTheReference) {
  for (const Layout& l : kLayouts) {
    // With three rows, reading must step over the filler between them; with one row, the only row
    // is also the one that ends with the buffer, so a kernel reading ahead has no slack at all.
    CheckWholeFrame(l, 3, 10);
    CheckWholeFrame(l, 1, 10);
  }
}

TEST(Layout, Y160AtEachDataBitSettingMatchesTheReference) {
  for (int bits : {10, 12, 14, 16}) {
    CheckWholeFrame({kY160, 8, 16, 16, 24}, 3, bits);
    CheckWholeFrame({kY160, 5, 12, 10, 16}, 2, bits);
  }
}

// Runs a frame twice, into a destination filled with 0x00 and with 0xFF; a byte that differs
// between the two runs was not written.
TEST(Layout, WidthMultipleOfFourWritesExactlyThreeBytesPerPixel) {
  // At width 8 none of the kinds has filler in its source or output rows, so the input size is
  // simply row bytes times height and each of the 3 * w * h output bytes must be written.
  const int w = 8, h = 3;
  for (int kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
    SCOPED_TRACE(kind);
    std::vector<uint8_t> src = Noise(size_t(InputSize(kind, w, h)), 7);
    EXPECT_EQ(InputSize(kind, w, h), RowBytes(kind, w) * h);
    std::vector<uint8_t> out[2];
    for (int run = 0; run < 2; ++run) {
      Frame f(kind, w, h);
      // The 16 spare bytes lie behind the frame. The destination is larger than needed, and they
      // must keep their fill value to show that writing stops at the frame's size, not at the
      // buffer's.
      out[run].assign(3 * w * h + 16, run ? 0xFF : 0x00);
      ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), out[run].data(), out[run].size()),
                size_t(3 * w * h));
    }
    for (int k = 0; k < 3 * w * h; ++k) ASSERT_EQ(out[0][k], out[1][k]) << "byte " << k;
    for (size_t k = 3 * w * h; k < out[0].size(); ++k) {
      ASSERT_EQ(out[0][k], 0x00) << "byte " << k;
      ASSERT_EQ(out[1][k], 0xFF) << "byte " << k;
    }
  }
}

TEST(Y800, RowsComeOutBottomUpAndTripled) {
  const int w = 640, h = 480;
  Frame f(kY800, w, h);
  // Neighbouring rows differ by 7, wrapping at 256. Row 479 starts with 3353 mod 256 = 25 and row
  // 0 with 0, so a frame that was not reversed fails on the first pixel.
  std::vector<uint8_t> src(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) src[size_t(r) * w + x] = uint8_t(r * 7 + x);
  std::vector<uint8_t> dst(size_t(3) * w * h);
  ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), 921600u);
  for (int x = 0; x < w; ++x) {
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(dst[3 * x + c], src[size_t(479) * w + x]);              // output row 0
      ASSERT_EQ(dst[size_t(479) * 3 * w + 3 * x + c], src[size_t(x)]);  // output row 479
    }
  }
}

TEST(Rgb24, CopiedByteForByteWithoutRowReversal) {
  // Width 4 makes 12-byte rows without filler, so the two buffers can be compared whole.
  const int w = 4, h = 3;
  Frame f(kRGB24, w, h);
  std::vector<uint8_t> src = Noise(3 * w * h, 11);
  std::vector<uint8_t> dst(3 * w * h);
  ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()),
            size_t(3 * w * h));
  EXPECT_EQ(dst, src);
}

// ---- Y160 data bits ----------------------------------------------------------------------

TEST(Y160, EachDataBitSettingTakesItsBitsOfTheSample) {
  struct Case {
    int bits;
    uint8_t hi, lo;
    Bgr out;
    // The plane's byte for this sample: the grey value below 16 bits, the second sample byte at
    // 16.
    int scratch;
  };
  // 0x03FF is 1023, shifted by 2, 4 and 6 to 255, 63 and 15. 0x0400 has a bit above the ten data
  // bits, so it reads as 0 at 10 bits but as 1024 >> 4 = 64 at 12.
  const Case cases[] = {
      {10, 0x03, 0xFF, {255, 255, 255}, 255}, {12, 0x03, 0xFF, {63, 63, 63}, 63},
      {14, 0x03, 0xFF, {15, 15, 15}, 15},     {16, 0x03, 0xFF, {3, 255, 0}, 255},
      {10, 0x04, 0x00, {0, 0, 0}, 0},         {12, 0x04, 0x00, {64, 64, 64}, 64},
      {16, 0x04, 0x00, {4, 0, 0}, 0},         {16, 0xFF, 0xFF, {255, 255, 0}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "bits " << c.bits << " sample " << int(c.hi) << "," << int(c.lo));
    Frame f(kY160, 4, 1, c.bits);
    std::vector<uint8_t> src;
    for (int x = 0; x < 4; ++x) src.insert(src.end(), {c.hi, c.lo});
    std::vector<uint8_t> dst(12, 0xEE);
    ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), 12u);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(dst[3 * x], c.out.b);
      EXPECT_EQ(dst[3 * x + 1], c.out.g);
      EXPECT_EQ(dst[3 * x + 2], c.out.r);
      EXPECT_EQ(ConverterInternals::Scratch(f.state)[x], c.scratch);
    }
  }
}

// Data bits the samples cannot be read with: the frame is delivered black, never the previous
// frame's pixels, and a Bayer pass demosaics a black plane, not the previous one.
TEST(Y160, UnreadableDataBitsGiveABlackFrameAndPlane) {
  const int w = 16, h = 4;  // rows without filler, wide enough for the kernels
  // 8 and 9 would give usable shift counts of 0 and 1 but are still unreadable settings. The
  // extreme values demand that the setting is checked before any arithmetic on it, as INT32_MIN -
  // 8 overflows.
  for (int32_t bits : {0, 8, 9, 15, 17, 32, -1, INT32_MIN, INT32_MAX}) {
    for (int32_t bayer : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "bits " << bits << " bayer " << bayer);
      Frame f(kY160, w, h, 10);
      std::vector<uint8_t> src = Noise(size_t(2) * w * h, 5);
      std::vector<uint8_t> dst(3 * w * h, 0);
      // A readable frame goes first so that the destination and the plane hold its pixels. Without
      // it, the zeros expected below could simply be the initial contents.
      ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), dst.size());
      Settings u;
      u.nDataBits = bits;
      u.bConvert = bayer;
      f.state.ApplySettings(u);
      src = Noise(src.size(), 6);
      EXPECT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), dst.size());
      for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0) << "byte " << i;
      const uint8_t* scratch = ConverterInternals::Scratch(f.state);
      for (int k = 0; k < w * h; ++k) ASSERT_EQ(scratch[k], 0) << "plane byte " << k;
      // The unreadable value stays in the settings as given; it is neither corrected nor replaced
      // by a default.
      EXPECT_EQ(f.state.ReadSettings().nDataBits, bits);
    }
  }
}

// ---- short samples and refused frames ----------------------------------------------------

// Two whole source rows and half of the third: the two whole rows are converted, the rest of
// the frame is black; the sample buffer is exactly as long as the data.
TEST(ShortSample, WholeRowsConvertedTheRestBlack) {
  const int h = 4;
  for (int kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
    // Width 8 has no filler anywhere. Width 10 gives 30-byte output rows spaced at 32, the same
    // for kY444 and RGB24 sources, and a kY411 row of 15 bytes whose last group lacks its V.
    for (int w : {8, 10}) {
      const int dstStride = RoundUp4(3 * w);
      for (int bayer : {0, 1}) {
        if (bayer && kind != kY800 && kind != kY160) continue;
        SCOPED_TRACE(testing::Message() << "kind " << kind << " width " << w << " bayer " << bayer);
        Frame f(kind, w, h);
        // nDataBits is not set here, yet the reference below is called with 10, so the kY160
        // expectations depend on a default Settings carrying 10 data bits.
        Settings u;
        u.bConvert = bayer;
        u.nAlgorithm = 4;  // no demosaic call: the grey frame stays, the plane is still built
        f.state.ApplySettings(u);
        // The marker makes stale plane bytes visible: a zero found later must have been written by
        // this frame. It also requires the plane to hold w * h bytes for any kind as soon as the
        // size is set.
        std::memset(ConverterInternals::Scratch(f.state), 0x5A, size_t(w) * h);
        const int stride = SrcStride(kind, w);
        std::vector<uint8_t> src = Noise(size_t(2 * stride + RowBytes(kind, w) / 2), 5);
        std::vector<uint8_t> dst(dstStride * h, 0xEE);
        ASSERT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()),
                  size_t(dstStride * h));
        for (int r = 0; r < h; ++r) {
          // Rows 2 and 3 are the missing ones. In the reversed kinds they are output rows 1 and 0,
          // so the black part comes first in the destination; for RGB24 it comes last.
          const int i = kind == kRGB24 ? r : h - 1 - r;  // output row of source row r
          const uint8_t* out = dst.data() + dstStride * i;
          if (kind != kRGB24) {
            for (int k = 3 * w; k < dstStride; ++k) ASSERT_EQ(out[k], 0xEE) << "filler, row " << i;
          }
          for (int x = 0; x < w; ++x) {
            Bgr e = r < 2 ? RefPixel(kind, src.data() + r * stride, RowBytes(kind, w), x, 10)
                          : Bgr{0, 0, 0};
            ASSERT_EQ(out[3 * x], e.b) << "source row " << r << " pixel " << x;
            ASSERT_EQ(out[3 * x + 1], e.g) << "source row " << r << " pixel " << x;
            ASSERT_EQ(out[3 * x + 2], e.r) << "source row " << r << " pixel " << x;
          }
        }
        // kY160 has to fill the plane with the Bayer pass off as well as on; kY800 is held to it
        // only with the pass on.
        if (kind == kY160 || (kind == kY800 && bayer)) {
          // The plane the demosaic reads: whole rows, then zero.
          for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
              int e =
                  r < 2 ? RefPixel(kind, src.data() + r * stride, RowBytes(kind, w), x, 10).b : 0;
              ASSERT_EQ(ConverterInternals::Scratch(f.state)[r * w + x], e)
                  << "row " << r << " column " << x;
            }
        }
      }
    }
  }
}

// A short Y800 frame with the demosaic on comes out as the full frame with the missing rows
// black would; the sample buffer ends with its data, so the kernels must not read the sample
// itself beyond that (AddressSanitizer).
TEST(ShortSample, Y800DemosaicSeesMissingRowsAsBlack) {
  const int w = 16, h = 6;
  for (int algorithm : {1, 2}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " pattern " << pattern);
      Settings u;
      u.bConvert = 1;
      u.nAlgorithm = algorithm;
      u.nPattern = pattern;
      // Three whole rows and 5 bytes of a fourth. The full frame below receives just the three
      // rows, so those 5 bytes must have no influence on the result.
      std::vector<uint8_t> shortSrc = Noise(size_t(w) * 3 + 5, 21);
      std::vector<uint8_t> fullSrc(size_t(w) * h, 0);
      std::memcpy(fullSrc.data(), shortSrc.data(), size_t(w) * 3);
      // Different fill values, so a byte that neither run writes shows up as a difference instead
      // of matching by chance.
      std::vector<uint8_t> got(3 * w * h, 0xEE), want(3 * w * h, 0x11);
      // Two separate converters, so neither can pick up rows the other left in its plane.
      Frame a(kY800, w, h), b(kY800, w, h);
      a.state.ApplySettings(u);
      b.state.ApplySettings(u);
      ASSERT_EQ(a.state.ConvertFrame(shortSrc.data(), shortSrc.size(), got.data(), got.size()),
                size_t(3 * w * h));
      ASSERT_EQ(b.state.ConvertFrame(fullSrc.data(), fullSrc.size(), want.data(), want.size()),
                size_t(3 * w * h));
      EXPECT_EQ(got, want);
    }
  }
}

TEST(ShortSample, EmptySampleGivesABlackFrame) {
  const int w = 4, h = 2;
  for (int kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
    SCOPED_TRACE(kind);
    Frame f(kind, w, h);
    std::vector<uint8_t> dst(3 * w * h, 0xEE);
    // A null source of length 0 is an accepted sample, not a refusal: the full frame size is
    // returned. At width 4 the rows have no filler, so the whole destination must be zero.
    ASSERT_EQ(f.state.ConvertFrame(nullptr, 0, dst.data(), dst.size()), size_t(3 * w * h));
    for (uint8_t b : dst) ASSERT_EQ(b, 0);
  }
}

TEST(Refused, DestinationTooSmallWritesNothing) {
  for (int kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
    for (int w : {4, 5}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " width " << w);
      const int h = 3;
      Frame f(kind, w, h);
      std::vector<uint8_t> src = Noise(size_t(SrcStride(kind, w)) * h, 9);
      // One byte short of the full size. At width 5 that is 47 bytes, which would still hold every
      // pixel (2 * 16 + 15), yet the frame is refused: the filler of the last row counts towards
      // the required size.
      std::vector<uint8_t> dst(size_t(RoundUp4(3 * w)) * h - 1, 0xEE);
      EXPECT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), 0u);
      for (uint8_t b : dst) ASSERT_EQ(b, 0xEE);
      EXPECT_EQ(f.state.ConvertFrame(src.data(), src.size(), nullptr, 0), 0u);
    }
  }
}

TEST(Refused, UnknownKindOrUnsetSizeWritesNothing) {
  std::vector<uint8_t> src = Noise(64, 1);
  for (int kind : {-1, 6, 100}) {
    SCOPED_TRACE(kind);
    // The size is valid and both buffers exceed what a 4 x 2 frame needs, which leaves the kind as
    // the sole ground for refusal.
    Frame f(kind, 4, 2);
    std::vector<uint8_t> dst(64, 0xEE);
    EXPECT_EQ(f.state.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), 0u);
    for (uint8_t b : dst) ASSERT_EQ(b, 0xEE);
  }
  tarvik_test::FakeClock clock;
  // Built by hand because Frame sets a size in its constructor, and this case needs a converter
  // that has a kind but no size.
  ConverterState unset(&clock);
  unset.SetInputKind(kY800);  // negotiated, but no frame size yet
  std::vector<uint8_t> dst(64, 0xEE);
  EXPECT_EQ(unset.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()), 0u);
  for (uint8_t b : dst) ASSERT_EQ(b, 0xEE);
}

}  // namespace
