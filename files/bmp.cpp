#include "bmp.h"

namespace files {
namespace {

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> BmpHeaders(int32_t width, int32_t height, uint32_t imageBytes) {
  std::vector<uint8_t> h;
  h.reserve(kBmpHeaderBytes);
  // BITMAPFILEHEADER
  h.push_back('B');
  h.push_back('M');
  Put32(&h, kBmpHeaderBytes + imageBytes);  // bfSize
  Put32(&h, 0);                             // bfReserved1, bfReserved2
  Put32(&h, kBmpHeaderBytes);               // bfOffBits
  // BITMAPINFOHEADER
  Put32(&h, 40);                // biSize
  Put32(&h, uint32_t(width));   // biWidth
  Put32(&h, uint32_t(height));  // biHeight > 0: bottom-up rows
  Put16(&h, 1);                 // biPlanes
  Put16(&h, 24);                // biBitCount
  Put32(&h, 0);                 // biCompression = BI_RGB
  Put32(&h, imageBytes);        // biSizeImage
  Put32(&h, 2835);              // biXPelsPerMeter (72 dpi)
  Put32(&h, 2835);              // biYPelsPerMeter
  Put32(&h, 0);                 // biClrUsed
  Put32(&h, 0);                 // biClrImportant
  return h;
}

}  // namespace files
