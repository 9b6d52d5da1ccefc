// Byte masks of the SIMD paths, built at compile time; portable, so that tests can check them.
#pragma once

#include <array>
#include <cstdint>

namespace tarvik {

using ByteMask = std::array<int8_t, 16>;

// The order of the 16 bytes of one channel in a lane: pixel order, or (as the demosaic packs
// them) the even pixels' 8 bytes, then the odd pixels'.
enum class PixelOrder { kInOrder, kEvensThenOdds };

// pshufb mask for output bytes 16k..16k+15 of 16 blue-green-red pixels taken from the bytes of
// channel ch (0 blue, 1 green, 2 red): the pixel's byte where the output byte is of that
// channel, else zero.
constexpr ByteMask BgrChunkMask(int k, int ch, PixelOrder order = PixelOrder::kInOrder) {
  ByteMask m{};
  for (int i = 0; i < 16; ++i) {
    const int o = 16 * k + i, pixel = o / 3;
    const int byte = order == PixelOrder::kInOrder ? pixel : pixel % 2 * 8 + pixel / 2;
    m[i] = int8_t(o % 3 == ch ? byte : -128);
  }
  return m;
}

}  // namespace tarvik
