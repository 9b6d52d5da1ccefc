// Reference row functions: table driven, one kClamp load per output byte.
#include <cstring>

#include "yuv_rows.h"

namespace tarvik {
namespace {

inline void PutPixel(uint8_t* dst, int y, int bu, int guv, int rv) {
  dst[0] = kClamp[y + bu];
  dst[1] = kClamp[y - guv];
  dst[2] = kClamp[y + rv];
}

}  // namespace

// Groups of 6 bytes U Y0 Y1 V Y2 Y3. A last group of fewer than 4 pixels takes the bytes the
// row has; a missing V counts as 128 (no colour), a missing luma as 0.
void Y411Row_C(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4, src += 6, dst += 12) {
    int bu = kBFromU[src[0]], rv = kRFromV[src[3]], guv = kGFromU[src[0]] + kGFromV[src[3]];
    PutPixel(dst + 0, src[1], bu, guv, rv);
    PutPixel(dst + 3, src[2], bu, guv, rv);
    PutPixel(dst + 6, src[4], bu, guv, rv);
    PutPixel(dst + 9, src[5], bu, guv, rv);
  }
  int rest = width - x;
  if (rest > 0) {
    uint8_t g[6] = {128, 0, 0, 128, 0, 0};
    std::memcpy(g, src, size_t(rest * 3 / 2));  // the row holds trunc(1.5 * rest) more bytes
    uint8_t out[12];
    Y411Row_C(g, out, 4);
    std::memcpy(dst, out, size_t(rest * 3));
  }
}

// Groups of 4 bytes U Y0 V Y1; for an odd width the last pixel has U and Y0 only.
void Y422Row_C(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 2 <= width; x += 2, src += 4, dst += 6) {
    int bu = kBFromU[src[0]], rv = kRFromV[src[2]], guv = kGFromU[src[0]] + kGFromV[src[2]];
    PutPixel(dst + 0, src[1], bu, guv, rv);
    PutPixel(dst + 3, src[3], bu, guv, rv);
  }
  if (x < width) {
    int bu = kBFromU[src[0]], rv = kRFromV[128], guv = kGFromU[src[0]] + kGFromV[128];
    PutPixel(dst, src[1], bu, guv, rv);
  }
}

void Y444Row_C(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3)
    PutPixel(dst, src[1], kBFromU[src[0]], kGFromU[src[0]] + kGFromV[src[2]], kRFromV[src[2]]);
}

void Y800Row_C(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = src[x];
}

// 16-bit samples, most significant byte first; the low 8 bits of s >> shift are kept.
void Y160Row_C(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  for (int x = 0; x < width; ++x, src += 2, dst += 3) {
    uint8_t v = uint8_t(((src[0] << 8) | src[1]) >> shift);
    dst[0] = dst[1] = dst[2] = v;
    if (scratch) scratch[x] = v;
  }
}

// The whole sample in blue (MSB) and green (LSB); the scratch byte uses the 10-bit shift.
void Y160Row16_C(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  for (int x = 0; x < width; ++x, src += 2, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = 0;
    if (scratch) scratch[x] = uint8_t(((src[0] << 8) | src[1]) >> 2);
  }
}

}  // namespace tarvik
