// Run-time choice of the SIMD paths.
#pragma once

namespace tarvik {

enum CpuFeature : int {
  kCpuSSE2 = 1 << 0,
  kCpuSSSE3 = 1 << 1,
  kCpuAVX2 = 1 << 2,
};

// Features of this processor, less those masked off.
int CpuFeatures();
// Tests and benchmarks mask features off (0 selects the scalar reference everywhere).
void SetCpuFeatureMask(int mask);
int AllCpuFeatures();  // mask that keeps every feature

// The widest of the twins the (masked) features allow; the reference without SIMD.
template <typename Fn>
Fn PickForCpu(Fn reference, [[maybe_unused]] Fn sse2, [[maybe_unused]] Fn ssse3,
              [[maybe_unused]] Fn avx2) {
#if defined(TARVIK_X86)
  const int features = CpuFeatures();
  if (features & kCpuAVX2) return avx2;
  if (features & kCpuSSSE3) return ssse3;
  if (features & kCpuSSE2) return sse2;
#endif
  return reference;
}

}  // namespace tarvik
