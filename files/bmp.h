// Windows bitmap headers for a bottom-up 24-bit frame.
#pragma once

#include <cstdint>
#include <vector>

namespace files {

constexpr uint32_t kBmpHeaderBytes = 14 + 40;  // BITMAPFILEHEADER + BITMAPINFOHEADER

// The two headers, little-endian, for a 24 bpp BI_RGB bitmap with positive height whose pixel
// data (imageBytes, rows padded to 4 bytes) follows at once.
std::vector<uint8_t> BmpHeaders(int32_t width, int32_t height, uint32_t imageBytes);

}  // namespace files
