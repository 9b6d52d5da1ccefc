// Non-temporal copy: 16-byte aligned stores that go straight to memory, plain stores for the
// unaligned ends.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "stream_copy.h"

namespace tarvik {

// The buffers must not overlap. Only dst gets aligned; src is read with unaligned loads
// throughout.
void StreamCopy_SSE2(uint8_t* dst, const uint8_t* src, size_t n) {
  // Bytes up to the next 16-byte boundary, since _mm_stream_si128 faults on an unaligned address:
  // a dst ending in 9 gives 7. The min covers copies that end before the boundary.
  const size_t head = std::min(n, size_t(-reinterpret_cast<uintptr_t>(dst)) & 15);
  std::memcpy(dst, src, head);
  size_t i = head;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  for (; i + 16 <= n; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  // At most 15 bytes remain, possibly none.
  std::memcpy(dst + i, src + i, n - i);
}

// Streamed stores are weakly ordered; without sfence another thread could see the hand-over before
// the pixels.
void StreamFence_SSE2() { _mm_sfence(); }

}  // namespace tarvik
