// ConvertFrame with the host's row layout: padded, tightly packed and reversed rows give the
// pixels of the filter's layout, and layouts that do not fit are refused with nothing written.
// Every buffer here ends exactly where its allocation ends (AddressSanitizer sees overruns).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "converter.h"
#include "fakes.h"

namespace {

using namespace tarvik;
using tarvik_test::FakeClock;
using tarvik_test::RecordingSink;

// Prefilled into the destination buffers that are checked for stray writes; a filler byte that no
// longer holds this value was written by the conversion.
constexpr uint8_t kCanary = 0xA5;

// A linear congruential generator: the seed advances modulo 2^32 by unsigned wraparound, and each
// byte comes from bits 16 to 23, because the low bits of such a generator repeat after short
// periods. Equal seeds give equal bytes, so a failing case can be reproduced. Only FakeClock and
// RecordingSink are imported from tarvik_test; importing that whole namespace would make Noise and
// Converter ambiguous here.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return v;
}

// One converter with its clock and sink.
struct Converter {
  Converter(int kind, int w, int h, const Settings& u) : state(&clock, &sink) {
    state.SetInputKind(tarvik::InputKind(kind));
    // EXPECT rather than ASSERT, since the fatal form returns from the enclosing function and
    // cannot be used in a constructor. After a failure here the test goes on with this converter.
    EXPECT_TRUE(state.SetFrameSize(w, h));
    state.ApplySettings(u);
  }
  // clock and sink must stay declared before state: state receives their addresses, so they have
  // to be constructed before it and destroyed after it.
  FakeClock clock;
  RecordingSink sink;
  ConverterState state;
};

// The picture as top-down rows of 3*w bytes, read from a destination whose rows are |stride|
// apart: bottom-up for a positive stride, top-down for a negative one; RGB24 the other way.
std::vector<uint8_t> Picture(int kind, const uint8_t* dst, int w, int h, ptrdiff_t stride) {
  const ptrdiff_t a = stride < 0 ? -stride : stride;
  // The kind test flips the direction. Y800 at stride 16 gives true != false, so bottom-up; RGB24
  // at stride 16 gives true != true, so top-down; RGB24 at stride -16 is bottom-up again.
  const bool bottomUp = (stride > 0) != (kind == kRGB24);
  std::vector<uint8_t> rows;
  for (int r = 0; r < h; ++r) {
    // dst is the lowest address of the buffer for either sign of the stride, so the offset uses
    // the magnitude. With h = 3 and a = 16, top row 0 of a bottom-up picture starts at byte 32.
    const uint8_t* row = dst + (bottomUp ? h - 1 - r : r) * a;
    // Copying only the 3 * w pixel bytes drops the filler, which lets pictures with different
    // strides be compared directly.
    rows.insert(rows.end(), row, row + 3 * w);
  }
  return rows;
}

// The bytes between the rows, which no layout may write.
void ExpectFillerUntouched(const std::vector<uint8_t>& dst, int w, int h, ptrdiff_t stride) {
  const ptrdiff_t a = stride < 0 ? -stride : stride;
  // The last row in memory is left out because the buffer ends with its pixels. For w = 5, h = 3
  // and stride 16 the buffer has 47 bytes and the filler is bytes 15 and 31. Tightly packed rows
  // have no filler, so the inner loop does not run.
  for (int i = 0; i + 1 < h; ++i)
    for (ptrdiff_t k = 3 * w; k < a; ++k)
      ASSERT_EQ(dst[size_t(i * a + k)], kCanary) << "byte " << k << " after row " << i;
}

struct Case {
  int kind, w, h;
  Settings settings;
};

// The settings each kind is tried with: the Bayer kinds with and without the demosaic and the
// one-push step, Y160 at 10 and 16 data bits.
std::vector<Settings> SettingsFor(int kind, int w, int h) {
  std::vector<Settings> list{Settings{}};
  if (kind == kY160) list.back().nDataBits = 16;
  // The demosaic takes even widths from 10 and heights from 4, so smaller or odd frames are tried
  // with the plain settings alone.
  if ((kind == kY800 || kind == kY160) && w >= 10 && w % 2 == 0 && h >= 4) {
    for (int k = 0; k < 4; ++k) {
      // k selects the combination: 0 and 1 leave one-push off, 2 and 3 turn it on; even k uses the
      // 3x3 kernel and odd k the 5x5 one. Each pattern therefore meets one kernel. The three gains
      // differ so that swapped channels change the result.
      Settings u;
      u.bConvert = 1;
      u.nPattern = k;
      u.nAlgorithm = k % 2 ? kKernel5x5 : kKernel3x3;
      u.bOnePush = k >= 2;
      u.nRGain = 150, u.nGGain = 90, u.nBGain = 120;
      u.nDataBits = k == 3 ? 12 : 10;
      list.push_back(u);
    }
  }
  return list;
}

// The same frame through the filter's layout and through srcStride/dstStride, from a sample of
// `wholeRows` whole rows plus part of the next: the pixels, the gains written back and the
// notices agree, and the strided run writes nothing between its rows.
void CompareWithFilterLayout(const Case& c, ptrdiff_t srcStride, ptrdiff_t dstStride, int wholeRows,
                             uint32_t seed) {
  SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.w << "x" << c.h << " bits "
                                  << c.settings.nDataBits << " bayer " << c.settings.bConvert
                                  << " pattern " << c.settings.nPattern << " kernel "
                                  << c.settings.nAlgorithm << " strides " << srcStride << ", "
                                  << dstStride << " whole rows " << wholeRows);
  const int64_t rowBytes = SourceRowBytes(c.kind, c.w);
  const int64_t filterStride = SourceRowStride(c.kind, c.w);
  // A short sample gets half a row more than its whole rows; a complete one ends with its last
  // row.
  const int64_t partial = wholeRows < c.h ? rowBytes / 2 : 0;
  // The picture is kept packed, so that both samples carry the same pixels and differ only in
  // where each row starts.
  std::vector<uint8_t> rows = Noise(size_t(rowBytes) * c.h, seed);
  auto sample = [&](int64_t stride) {
    // The partial bytes follow directly after the last whole row, so they cover its filler first.
    // With 42-byte rows, stride 49 and 4 whole rows the size is 3 * 49 + 42 + 21 = 210; row 4
    // starts at 196 and has 14 bytes present. Zero whole rows need their own branch, as (0 - 1) *
    // stride would be negative.
    std::vector<uint8_t> s(wholeRows ? size_t((wholeRows - 1) * stride + rowBytes + partial)
                                     : size_t(partial));
    for (int r = 0; r < c.h; ++r)
      for (int64_t k = 0; k < rowBytes && r * stride + k < int64_t(s.size()); ++k)
        s[size_t(r * stride + k)] = rows[size_t(r * rowBytes + k)];
    return s;
  };

  // Each layout gets its own converter because a one-push run writes gains back into the state;
  // sharing one would let the first run influence the second.
  Converter filter(c.kind, c.w, c.h, c.settings), host(c.kind, c.w, c.h, c.settings);
  const std::vector<uint8_t> filterSrc = sample(filterStride), hostSrc = sample(srcStride);
  std::vector<uint8_t> filterDst(size_t(OutputFrameBytes(c.w, c.h)), kCanary);
  // The returned count is the full destination size, for short samples too.
  ASSERT_EQ(filter.state.ConvertFrame(filterSrc.data(), filterSrc.size(), filterDst.data(),
                                      filterDst.size()),
            filterDst.size());

  // DestinationBytes returns -1 for a stride that does not fit, so the result must be checked
  // before the cast to size_t. This check also keeps PTRDIFF_MIN away from the negations in
  // Picture and ExpectFillerUntouched.
  const int64_t dstBytes = DestinationBytes(c.w, c.h, dstStride);
  ASSERT_GT(dstBytes, 0);
  std::vector<uint8_t> hostDst(size_t(dstBytes), kCanary);
  const FrameResult got = host.state.ConvertFrame(FrameBuffers{
      hostSrc.data(), hostSrc.size(), srcStride, hostDst.data(), hostDst.size(), dstStride});
  ASSERT_EQ(got.refusal, FrameRefusal::kNone) << FrameRefusalText(got.refusal);
  EXPECT_EQ(got.bytes, size_t(dstBytes));

  const ptrdiff_t filterDstStride = ptrdiff_t(DestStride(c.w));
  // All h rows are compared, so for a short sample the rows without source data must also come out
  // alike in both layouts.
  ASSERT_EQ(Picture(c.kind, hostDst.data(), c.w, c.h, dstStride),
            Picture(c.kind, filterDst.data(), c.w, c.h, filterDstStride));
  ExpectFillerUntouched(hostDst, c.w, c.h, dstStride);
  const Settings a = host.state.ReadSettings(), b = filter.state.ReadSettings();
  EXPECT_EQ(a.bOnePush, b.bOnePush);
  EXPECT_EQ(a.nRGain, b.nRGain);
  EXPECT_EQ(a.nGGain, b.nGGain);
  EXPECT_EQ(a.nBGain, b.nBGain);
  EXPECT_EQ(host.sink.finished.size(), filter.sink.finished.size());
}

TEST(HostLayout, EveryKindAndStrideGivesTheFilterLayoutsPixels) {
  uint32_t seed = 1;
  for (int kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
    for (int w : {1, 2, 3, 5, 7, 10, 13, 22}) {
      for (int h : {1, 2, 5}) {
        const int64_t rowBytes = SourceRowBytes(kind, w);
        // Tightly packed, the filter's own, and padded to an odd and to a wide stride.
        const ptrdiff_t srcStrides[] = {ptrdiff_t(rowBytes), ptrdiff_t(SourceRowStride(kind, w)),
                                        ptrdiff_t(rowBytes + 3), ptrdiff_t(rowBytes + 64)};
        const ptrdiff_t dstRow = 3 * w;
        const ptrdiff_t dstStrides[] = {
            dstRow,     -dstRow,       ptrdiff_t(DestStride(w)), -ptrdiff_t(DestStride(w)),
            dstRow + 5, -(dstRow + 33)};
        for (const Settings& u : SettingsFor(kind, w, h)) {
          for (ptrdiff_t srcStride : srcStrides) {
            for (ptrdiff_t dstStride : dstStrides) {
              CompareWithFilterLayout({kind, w, h, u}, srcStride, dstStride, h, seed++);
              // A failed ASSERT in the helper returns only from the helper; this check ends the
              // nested loops at the first bad combination.
              if (HasFatalFailure()) return;
            }
          }
        }
      }
    }
  }
}

TEST(HostLayout, ShortSamplesConvertTheirWholeRowsAtAnyStride) {
  uint32_t seed = 100;
  for (int kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
    // Even, at least 10 wide and at least 4 high, so the Bayer kinds also run their demosaic and
    // one-push settings on short samples.
    const int w = 14, h = 6;
    const ptrdiff_t rowBytes = ptrdiff_t(SourceRowBytes(kind, w));
    for (const Settings& u : SettingsFor(kind, w, h)) {
      // 0 leaves just half a row, with no row complete; 1 and 4 stop short of the 6 rows.
      for (int wholeRows : {0, 1, 4}) {
        for (ptrdiff_t dstStride : {ptrdiff_t(3 * w), -ptrdiff_t(3 * w + 9)}) {
          CompareWithFilterLayout({kind, w, h, u}, rowBytes + 7, dstStride, wholeRows, seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// A negative stride puts the top row first; the filter's layout the bottom row.
TEST(HostLayout, NegativeStrideWritesTheTopRowFirst) {
  const int w = 4, h = 3;
  Converter c(kY800, w, h, Settings{});
  const std::vector<uint8_t> src = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  std::vector<uint8_t> top(size_t(3 * w * h)), bottom(size_t(3 * w * h));
  ASSERT_EQ(c.state.ConvertFrame({src.data(), src.size(), w, top.data(), top.size(), -3 * w}).bytes,
            top.size());
  ASSERT_EQ(
      c.state.ConvertFrame({src.data(), src.size(), w, bottom.data(), bottom.size(), 3 * w}).bytes,
      bottom.size());
  EXPECT_EQ(top[0], 10);
  // 3 * w * 2 + 9 = 33 is the first byte of the fourth pixel in the last row of memory. That row
  // is source row 2 (value 33) in top and source row 0 (value 13) in bottom.
  EXPECT_EQ(top[3 * w * 2 + 9], 33);
  EXPECT_EQ(bottom[0], 30);
  EXPECT_EQ(bottom[3 * w * 2 + 9], 13);
}

TEST(HostLayout, DestinationBytesCoversTheRowsWithoutTheLastFiller) {
  EXPECT_EQ(DestinationBytes(5, 3, 16), 2 * 16 + 15);
  EXPECT_EQ(DestinationBytes(5, 3, -16), 2 * 16 + 15);
  EXPECT_EQ(DestinationBytes(5, 1, 1000), 15);
  EXPECT_EQ(DestinationBytes(5, 3, 14), -1);
  EXPECT_EQ(DestinationBytes(5, 3, -14), -1);
  // PTRDIFF_MIN has no positive counterpart, so it has to be refused without relying on its
  // negated value.
  EXPECT_EQ(DestinationBytes(5, 3, PTRDIFF_MIN), -1);
  // The stride alone is representable, but two strides plus the 15-byte last row exceed
  // PTRDIFF_MAX.
  EXPECT_EQ(DestinationBytes(5, 3, PTRDIFF_MAX / 2), -1);  // past the address space
  EXPECT_EQ(DestinationBytes(0, 3, 16), -1);
}

// Refused layouts: the reason, no bytes, nothing written, and the filter's own layout still
// converts afterwards.
TEST(HostLayout, LayoutsThatDoNotFitAreRefusedWithNothingWritten) {
  const int w = 6, h = 3;
  const ptrdiff_t row = 3 * w;  // Y444 source rows and output rows are both 18 bytes
  std::vector<uint8_t> src = Noise(size_t(3 * w * h), 3);
  // Exactly the 54 bytes that three packed rows need, so one byte less or one byte of padding per
  // row (2 * 19 + 18 = 56) no longer fits.
  std::vector<uint8_t> dst(size_t(2 * row + row), kCanary);
  struct Refused {
    const char* what;
    FrameBuffers frame;
    FrameRefusal refusal;
  };
  // Each entry departs in one respect from the layout that is accepted after the loop, so the
  // expected reason is the only one that applies. The entries point into src and dst, which must
  // not be resized while the table is in use.
  const Refused cases[] = {
      {"source stride below a row",
       {src.data(), src.size(), row - 1, dst.data(), dst.size(), row},
       FrameRefusal::kSourceStride},
      {"source stride zero",
       {src.data(), src.size(), 0, dst.data(), dst.size(), row},
       FrameRefusal::kSourceStride},
      {"source stride negative",
       {src.data(), src.size(), -row, dst.data(), dst.size(), row},
       FrameRefusal::kSourceStride},
      {"source stride past the address space",
       {src.data(), src.size(), PTRDIFF_MAX / 2, dst.data(), dst.size(), row},
       FrameRefusal::kSourceStride},
      {"destination stride below a row",
       {src.data(), src.size(), row, dst.data(), dst.size(), row - 1},
       FrameRefusal::kDestStride},
      {"negative destination stride below a row",
       {src.data(), src.size(), row, dst.data(), dst.size(), -(row - 1)},
       FrameRefusal::kDestStride},
      {"destination stride zero",
       {src.data(), src.size(), row, dst.data(), dst.size(), 0},
       FrameRefusal::kDestStride},
      {"smallest destination stride",
       {src.data(), src.size(), row, dst.data(), dst.size(), PTRDIFF_MIN},
       FrameRefusal::kDestStride},
      {"destination stride past the address space",
       {src.data(), src.size(), row, dst.data(), dst.size(), -(PTRDIFF_MAX / 2)},
       FrameRefusal::kDestStride},
      {"destination one byte short",
       {src.data(), src.size(), row, dst.data(), dst.size() - 1, row},
       FrameRefusal::kDestTooSmall},
      {"padded destination rows do not fit",
       {src.data(), src.size(), row, dst.data(), dst.size(), -(row + 1)},
       FrameRefusal::kDestTooSmall},
      {"no destination",
       {src.data(), src.size(), row, nullptr, dst.size(), row},
       FrameRefusal::kNoBuffer},
      {"no source for a sample",
       {nullptr, 10, row, dst.data(), dst.size(), row},
       FrameRefusal::kNoBuffer},
  };
  // One converter serves all cases, so the final conversion also shows that the refusals left it
  // usable.
  Converter c(kY444, w, h, Settings{});
  for (const Refused& r : cases) {
    SCOPED_TRACE(r.what);
    const FrameResult got = c.state.ConvertFrame(r.frame);
    EXPECT_EQ(got.refusal, r.refusal) << FrameRefusalText(got.refusal);
    EXPECT_EQ(got.bytes, 0u);
    EXPECT_GT(std::strlen(FrameRefusalText(got.refusal)), 10u);
    for (uint8_t b : dst) ASSERT_EQ(b, kCanary);
    // CheckFrameLayout sees strides but no buffers, so the cases refused for a missing or too
    // small buffer must pass it with kNone.
    EXPECT_EQ(CheckFrameLayout(kY444, w, h, r.frame.srcStride, r.frame.dstStride),
              r.refusal == FrameRefusal::kSourceStride || r.refusal == FrameRefusal::kDestStride
                  ? r.refusal
                  : FrameRefusal::kNone);
  }
  EXPECT_EQ(c.state.ConvertFrame({src.data(), src.size(), row, dst.data(), dst.size(), row}).bytes,
            dst.size());
}

TEST(HostLayout, NoKindOrNoSizeIsRefused) {
  std::vector<uint8_t> src(64), dst(64, kCanary);
  // Large enough for 8x2 Y800, which needs 16 source and 48 destination bytes, so the buffers give
  // no reason of their own for a refusal.
  const FrameBuffers frame{src.data(), src.size(), 8, dst.data(), dst.size(), 24};
  Converter noKind(kInputNone, 8, 2, Settings{});
  EXPECT_EQ(noKind.state.ConvertFrame(frame).refusal, FrameRefusal::kUnknownKind);
  FakeClock clock;
  ConverterState noSize(&clock);
  noSize.SetInputKind(kY800);
  EXPECT_EQ(noSize.ConvertFrame(frame).refusal, FrameRefusal::kFrameSize);
  for (uint8_t b : dst) ASSERT_EQ(b, kCanary);
  EXPECT_EQ(CheckFrameLayout(7, 8, 2, 8, 24), FrameRefusal::kUnknownKind);
  EXPECT_EQ(CheckFrameLayout(kY800, 8, 0, 8, 24), FrameRefusal::kFrameSize);
  // The counterpart to the line above: with a height of 2 the layout is accepted, and -24 is
  // exactly one packed row of 8 pixels, top row first.
  EXPECT_EQ(CheckFrameLayout(kY800, 8, 2, 8, -24), FrameRefusal::kNone);
}

}  // namespace
