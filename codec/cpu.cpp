/*
 * Detects the processor's SIMD features once and reports them through a process-wide mask.
 */
#include "cpu.h"

#include <atomic>

namespace tarvik {
namespace {

int DetectFeatures() {
#if defined(TARVIK_X86) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  int f = 0;
  if (__builtin_cpu_supports("sse2")) f |= kCpuSSE2;
  if (__builtin_cpu_supports("ssse3")) f |= kCpuSSSE3;
  if (__builtin_cpu_supports("avx2")) f |= kCpuAVX2;
  return f;
#else
  // With no bits set, PickForCpu returns the scalar reference.
  return 0;
#endif
}

std::atomic<int> g_mask{~0};

}  // namespace

int AllCpuFeatures() { return ~0; }

int CpuFeatures() {
  // Only the first call detects; the mask is reread on each call, so changing it affects later
  // picks.
  static const int detected = DetectFeatures();
  return detected & g_mask.load(std::memory_order_relaxed);
}

void SetCpuFeatureMask(int mask) { g_mask.store(mask, std::memory_order_relaxed); }

}  // namespace tarvik
