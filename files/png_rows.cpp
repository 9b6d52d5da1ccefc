// The rows of 16-bit pictures, shared by both PNG writers.
#include "png_io.h"

namespace files {

void Png16Row(const uint16_t* frame, int64_t stride, int32_t width, int32_t height, int32_t bits,
              int32_t r, bool bigEndian, uint8_t* row) {
  const uint16_t* src = frame + int64_t(height - 1 - r) * stride;  // the frame is bottom-up
  const int up = 16 - bits;
  for (int32_t x = 0; x < width; ++x) {
    for (int c = 0; c < 3; ++c) {
      // Blue-green-red in, red-green-blue out.
      const uint16_t v = uint16_t(src[3 * x + 2 - c] << up);
      uint8_t* out = row + 6 * x + 2 * c;
      out[bigEndian ? 0 : 1] = uint8_t(v >> 8);
      out[bigEndian ? 1 : 0] = uint8_t(v);
    }
  }
}

}  // namespace files
