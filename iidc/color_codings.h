// The Format_7 colour coding numbers of the pixel kinds (iidc_registers.h names them).
#pragma once

#include <cstdint>

#include "pixel_kinds.h"

namespace iidc {

// The coding of a kind, -1 for a value that is no kind.
int32_t ColorCodingOf(int32_t kind);
// The kind of a coding, kInputNone (or null) for a coding that is no kind of ours.
tarvik::InputKind KindOfColorCoding(int32_t coding);
const tarvik::PixelKind* PixelKindOfColorCoding(int32_t coding);

}  // namespace iidc
