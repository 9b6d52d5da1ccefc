// Frame buffers and deterministic test content shared by the benchmarks and the quality check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tarvik_bench {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// 64-byte aligned, zeroed block of n bytes (never null; aborts when memory runs out).
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(size_t n);
  uint8_t* data() const { return p_.get(); }
  size_t size() const { return n_; }

 private:
  std::unique_ptr<uint8_t, FreeDeleter> p_;
  size_t n_ = 0;
};

// Smooth content with mild noise: rows of rowBytes bytes, byte x of row y a slowly varying
// function of (x, y) plus a few levels of noise. Keeps every converter's clamps in their
// usual, mostly untaken, state instead of the worst case that white noise gives.
void FillSmooth(uint8_t* p, int rowBytes, int rows, uint32_t seed);

// 16-bit big-endian samples with `bits` significant bits, same smooth content.
void FillSmooth16(uint8_t* p, int width, int rows, int rowStride, int bits, uint32_t seed);

}  // namespace tarvik_bench
