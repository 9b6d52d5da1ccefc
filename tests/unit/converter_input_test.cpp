// Frames at the edges of what ConvertFrame accepts: empty and short samples on the Bayer paths.
// These cases came out of fuzzing ConvertFrame under the address and undefined-behaviour
// sanitizers (build with TARVIK_SANITIZE or the linux-asan preset to have them checked).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "converter.h"
#include "converter_internal.h"
#include "fakes.h"

namespace {

using namespace tarvik;
using tarvik_test::FakeClock;

// An empty Y800 sample may come without a buffer. With Bayer on, the short-frame copy into
// the scratch plane then has nothing to copy and must not touch the null source.
TEST(EmptyBayerSample, NullSourceGivesABlackFrameWithEveryKernel) {
  for (int32_t kernel : {kKernel3x3, kKernel5x5, kKernelDirectional}) {
    for (int32_t w : {10, 12, 9}) {  // 9: too narrow for the kernels, stays grey
      SCOPED_TRACE(testing::Message() << "kernel " << kernel << " width " << w);
      const int32_t h = 4;
      FakeClock clock;
      ConverterState state(&clock);
      state.SetInputKind(kY800);
      ASSERT_TRUE(state.SetFrameSize(w, h));
      // A previous frame leaves its pixels in the scratch plane.
      uint8_t* scratch = ConverterInternals::Scratch(state);
      std::fill(scratch, scratch + ConverterInternals::ScratchBytes(state), uint8_t(0x77));
      Settings u;
      u.bConvert = 1;
      u.nAlgorithm = kernel;
      u.nPattern = kRG_GB;
      state.ApplySettings(u);
      std::vector<uint8_t> dst(size_t(OutputFrameBytes(w, h)), 0xEE);
      ASSERT_EQ(state.ConvertFrame(nullptr, 0, dst.data(), dst.size()), dst.size());
      const int64_t stride = DestStride(w);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < 3 * w; ++x)
          ASSERT_EQ(dst[size_t(y * stride + x)], 0) << "row " << y << " byte " << x;
      }
    }
  }
}

}  // namespace
