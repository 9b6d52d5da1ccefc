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

}  // namespace tarvik
