// The colour tables and the saturation table, built at compile time from their rules.
#include "yuv_rows.h"

namespace tarvik {
namespace {

// floor(k * (c - 128) + 0.5), in double.
constexpr std::array<int32_t, 256> ChromaTable(double k) {
  std::array<int32_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    double v = k * (c - 128) + 0.5;
    int32_t f = static_cast<int32_t>(v);  // truncates towards zero
    if (f > v) --f;                       // floor for negative values
    t[c] = f;
  }
  return t;
}

constexpr std::array<uint8_t, 768> ClampTable() {
  std::array<uint8_t, 768> t{};
  for (int i = -256; i < 512; ++i) t[i + 256] = uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
  return t;
}

constexpr std::array<uint8_t, 768> kClampTable = ClampTable();

}  // namespace

constexpr std::array<int32_t, 256> kBFromU = ChromaTable(1.772);
constexpr std::array<int32_t, 256> kGFromU = ChromaTable(0.34414);
constexpr std::array<int32_t, 256> kGFromV = ChromaTable(0.71414);
constexpr std::array<int32_t, 256> kRFromV = ChromaTable(1.402);
const uint8_t* const kClamp = kClampTable.data() + 256;

}  // namespace tarvik
