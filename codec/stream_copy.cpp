#include "stream_copy.h"

#include <cstring>

#include "cpu.h"

namespace tarvik {

#if defined(TARVIK_X86)
void StreamCopy_SSE2(uint8_t* dst, const uint8_t* src, size_t n);
void StreamFence_SSE2();
#endif

namespace {

void CopyPlain(uint8_t* dst, const uint8_t* src, size_t n) { std::memcpy(dst, src, n); }
// Plain stores need no fence of their own: the hand-over of the band orders them.
void NoFence() {}

}  // namespace

StreamCopy PickStreamCopy() {
  const StreamCopy plain{CopyPlain, NoFence};
#if defined(TARVIK_X86)
  const StreamCopy sse2{StreamCopy_SSE2, StreamFence_SSE2};
  return PickForCpu<StreamCopy>(plain, sse2, sse2, sse2);
#else
  return plain;
#endif
}

}  // namespace tarvik
