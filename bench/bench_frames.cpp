/*
 * Supplies the benchmarks' pixel data. Both fills add noise from one small generator to the same
 * field of waves, so equal sizes and seeds give equal bytes from run to run.
 */
#include "bench_frames.h"

#include <cmath>
#include <cstring>
#include <new>

namespace tarvik_bench {

Bytes::Bytes(size_t n) : n_(n) {
  // aligned_alloc wants a multiple of the alignment: 100 bytes become 128, and 0 bytes still get a
  // block of 64.
  const size_t rounded = (n + 63) & ~size_t(63);
  void* p = std::aligned_alloc(64, rounded ? rounded : 64);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, rounded ? rounded : 64);
  p_.reset(static_cast<uint8_t*>(p));
}

namespace {

uint32_t Next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  // The top byte is used because the low bits of such a generator repeat after short periods.
  return s >> 24;
}

// Stays within 0.05 to 0.95, so 8-bit samples with their noise land in 8 to 246.
double Field(int x, int y) {
  return 0.5 + 0.3 * std::sin(x / 37.0) * std::cos(y / 23.0) + 0.15 * std::sin((x + 2 * y) / 91.0);
}

}  // namespace

void FillSmooth(uint8_t* p, int rowBytes, int rows, uint32_t seed) {
  uint32_t s = seed;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < rowBytes; ++x) {
      int v = int(255.0 * Field(x, y)) + int(Next(s) % 9) - 4;
      p[size_t(y) * rowBytes + x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

void FillSmooth16(uint8_t* p, int width, int rows, int rowStride, int bits, uint32_t seed) {
  uint32_t s = seed;
  const int top = (1 << bits) - 1;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = p + size_t(y) * rowStride;
    for (int x = 0; x < width; ++x) {
      int v = int(top * Field(x, y)) + int(Next(s) % 9) - 4;
      v = v < 0 ? 0 : v > top ? top : v;
      row[2 * x] = uint8_t(v >> 8);
      row[2 * x + 1] = uint8_t(v & 255);
    }
  }
}

}  // namespace tarvik_bench
