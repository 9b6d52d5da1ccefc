/*
 * Translates between pixel kinds and colour coding numbers by searching one small table, so the
 * two directions cannot drift apart.
 */
#include "color_codings.h"

#include "iidc_registers.h"

namespace iidc {
namespace {

struct CodingRow {
  tarvik::InputKind kind;
  ColorCoding coding;
};
// The first match wins, so a kind or a coding should appear in one row; a new kind needs its row
// here to be found either way.
constexpr CodingRow kCodings[] = {
    {tarvik::kY411, kCodingY411}, {tarvik::kY422, kCodingY422}, {tarvik::kY444, kCodingY444},
    {tarvik::kY800, kCodingY800}, {tarvik::kY160, kCodingY160}, {tarvik::kRGB24, kCodingRgb24},
};

}  // namespace

int32_t ColorCodingOf(int32_t kind) {
  for (const CodingRow& row : kCodings)
    if (row.kind == kind) return row.coding;
  return -1;
}

tarvik::InputKind KindOfColorCoding(int32_t coding) {
  for (const CodingRow& row : kCodings)
    if (row.coding == coding) return row.kind;
  return tarvik::kInputNone;
}

const tarvik::PixelKind* PixelKindOfColorCoding(int32_t coding) {
  return tarvik::FindPixelKind(KindOfColorCoding(coding));
}

}  // namespace iidc
