/*
 * Moves 8-bit RGB pixels between PNG files and RgbImage through libpng's simplified API, where one
 * png_image carries size, format and error text from call to call.
 */
#include "png_read.h"

#include <png.h>

#include <cstring>

namespace tarvik_bench {

bool ReadPngRgb(const std::string& path, RgbImage& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return false;
  }
  // Set between the two read calls: it makes libpng convert to three bytes per pixel, and
  // PNG_IMAGE_SIZE below is computed from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  // The caller's image is touched only from here on, so a failed read leaves it as it was.
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb = std::move(pixels);
  return true;
}

bool WritePngRgb(const std::string& path, const RgbImage& in, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(in.width);
  image.height = png_uint_32(in.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, in.rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  return true;
}

}  // namespace tarvik_bench
