// Fuzzes the SIMD twins against the scalar reference: every row function, and the demosaic
// routines, at every feature level the processor has, on buffers of exactly the documented
// sizes. Any byte that differs from the reference aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "converter.h"
#include "cpu.h"
#include "demosaic.h"
#include "white_balance.h"
#include "yuv_rows.h"

namespace {

using namespace tarvik;

// The levels are cumulative masks, each holding the sets below it. Entry 0 is the scalar reference
// itself, so the comparison loops skip it.
const int kLevels[] = {0, kCpuSSE2, kCpuSSE2 | kCpuSSSE3, kCpuSSE2 | kCpuSSSE3 | kCpuAVX2};

// A request for zero bytes still allocates one, so data() is never null, while size keeps the
// number asked for.
struct ExactBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  explicit ExactBuffer(size_t n) : bytes(new uint8_t[n ? n : 1]), size(n) {}
  uint8_t* data() { return bytes.get(); }
};

[[noreturn]] void Differs(const char* what, int level, int width) {
  std::fprintf(stderr, "%s at feature level %d, width %d, differs from the reference\n", what,
               level, width);
  std::abort();
}

// Input bytes come first and a generator seeded from the last of them fills the rest, so a short
// input still gives a full, repeatable buffer. The generator also steps under the copied bytes:
// with 3 input bytes and n = 8, p[3] is the top byte of x after its fourth step.
void FillFrom(FuzzedDataProvider& in, uint8_t* p, size_t n) {
  const std::vector<uint8_t> fill = in.ConsumeBytes<uint8_t>(n);
  uint32_t x = fill.empty() ? 0x9E37u : fill.back() * 2654435761u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    p[i] = i < fill.size() ? fill[i] : uint8_t(x >> 24);
  }
}

// Runs one row function with mask 0, then again at each level on the same source, and compares
// both the pixels and the scratch row. Entries 4 and 5 share a source kind but call different
// functions, so kinds, kNames and the switch in run must keep the same order.
void CompareRows(FuzzedDataProvider& in, int width) {
  const int which = in.ConsumeIntegralInRange<int>(0, 5);
  const int32_t kinds[] = {kY411, kY422, kY444, kY800, kY160, kY160};
  const int32_t kind = kinds[which];
  const size_t srcBytes = size_t(SourceRowBytes(kind, width));
  ExactBuffer src(srcBytes);
  FillFrom(in, src.data(), srcBytes);
  // The shift is 2, 4 or 6. When FillFrom has used up the input, the provider returns the lower
  // bounds: shift 2 and no scratch row.
  const int shift = 2 * in.ConsumeIntegralInRange<int>(1, 3);
  const bool withScratch = in.ConsumeIntegralInRange<int>(0, 3) != 0;

  const size_t dstBytes = 3 * size_t(width);
  ExactBuffer refDst{dstBytes}, refScratch{size_t(width)};
  ExactBuffer dst{dstBytes}, scratch{size_t(width)};
  // The Pick functions are called inside the lambda, so each choice is made after
  // SetCpuFeatureMask has set the level under test.
  auto run = [&](uint8_t* d, uint8_t* s) {
    uint8_t* sc = withScratch ? s : nullptr;
    switch (which) {
      case 0:
        PickY411Row()(src.data(), d, width);
        break;
      case 1:
        PickY422Row()(src.data(), d, width);
        break;
      case 2:
        PickY444Row()(src.data(), d, width);
        break;
      case 3:
        PickY800Row()(src.data(), d, width);
        break;
      case 4:
        PickY160Row()(src.data(), d, sc, width, shift);
        break;
      default:
        PickY160Row16()(src.data(), d, sc, width);
        break;
    }
  };
  static const char* const kNames[] = {"Y411Row", "Y422Row", "Y444Row",
                                       "Y800Row", "Y160Row", "Y160Row16"};

  // Both sides start from the same fill, so bytes neither run writes compare equal, and a stray
  // write by just one shows up unless it happens to store 0xA5.
  std::memset(refDst.data(), 0xA5, dstBytes);
  std::memset(refScratch.data(), 0xA5, size_t(width));
  SetCpuFeatureMask(0);
  run(refDst.data(), refScratch.data());
  for (int level : kLevels) {
    if (level == 0) continue;
    std::memset(dst.data(), 0xA5, dstBytes);
    std::memset(scratch.data(), 0xA5, size_t(width));
    SetCpuFeatureMask(level);
    run(dst.data(), scratch.data());
    if (std::memcmp(dst.data(), refDst.data(), dstBytes) != 0 ||
        std::memcmp(scratch.data(), refScratch.data(), size_t(width)) != 0)
      Differs(kNames[which], level, width);
  }
  SetCpuFeatureMask(AllCpuFeatures());
}

void CompareDemosaic(FuzzedDataProvider& in, int width) {
  // The demosaic takes even widths from 10: 7 becomes 10 and 13 becomes 12.
  width = width < 10 ? 10 : width & ~1;
  const int height = in.ConsumeIntegralInRange<int>(4, 12);
  const int kernel = KernelAt(in.ConsumeIntegralInRange<int>(0, kKernelCount - 1));
  const int pattern = in.ConsumeIntegralInRange<int>(0, 3);
  // The ranges start below zero so that FactorsFromSettings meets negative settings too.
  const int32_t red = in.ConsumeIntegralInRange<int32_t>(-10, 4000);
  const int32_t green = in.ConsumeIntegralInRange<int32_t>(-10, 4000);
  const int32_t blue = in.ConsumeIntegralInRange<int32_t>(-10, 4000);
  const GainFactors gains = FactorsFromSettings(red, green, blue);

  const size_t planeBytes = size_t(width) * size_t(height);
  ExactBuffer plane(planeBytes);
  FillFrom(in, plane.data(), planeBytes);
  const size_t dstBytes = size_t(OutputFrameBytes(width, height));
  ExactBuffer refDst(dstBytes), dst(dstBytes);

  std::memset(refDst.data(), 0xA5, dstBytes);
  SetCpuFeatureMask(0);
  DemosaicFrame(gains, plane.data(), refDst.data(), width, height, pattern, kernel);
  for (int level : kLevels) {
    if (level == 0) continue;
    std::memset(dst.data(), 0xA5, dstBytes);
    SetCpuFeatureMask(level);
    DemosaicFrame(gains, plane.data(), dst.data(), width, height, pattern, kernel);
    if (std::memcmp(dst.data(), refDst.data(), dstBytes) != 0)
      Differs(kernel == kKernel3x3 ? "Demosaic3x3" : "Demosaic5x5", level, width);
  }
  SetCpuFeatureMask(AllCpuFeatures());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool demosaic = in.ConsumeIntegralInRange<int>(0, 3) == 0;
  // One draw in eight allows widths up to 2100; the rest stay at 200 or less, which keeps most
  // runs quick. An empty input draws the lower bounds throughout, which ends as a 10x4 demosaic.
  const int width = in.ConsumeIntegralInRange<int>(0, 7) == 0
                        ? in.ConsumeIntegralInRange<int>(1, 2100)
                        : in.ConsumeIntegralInRange<int>(1, 200);
  if (demosaic)
    CompareDemosaic(in, width);
  else
    CompareRows(in, width);
  return 0;
}
