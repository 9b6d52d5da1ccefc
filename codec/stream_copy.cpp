#include "stream_copy.h"

#include <atomic>
#include <cstring>

#include "cpu.h"

namespace tarvik {

#if defined(TARVIK_X86)
void StreamCopy_SSE2(uint8_t* dst, const uint8_t* src, size_t n);
void StreamFence_SSE2();
#endif

namespace {

void CopyPlain(uint8_t* dst, const uint8_t* src, size_t n) { std::memcpy(dst, src, n); }

}  // namespace

StreamCopyFn PickStreamCopy() {
#if defined(TARVIK_X86)
  return PickForCpu<StreamCopyFn>(CopyPlain, StreamCopy_SSE2, StreamCopy_SSE2, StreamCopy_SSE2);
#else
  return CopyPlain;
#endif
}

void StreamFence() {
#if defined(TARVIK_X86)
  if (CpuFeatures() & kCpuSSE2) return StreamFence_SSE2();  // sfence, after the stream stores
#endif
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace tarvik
