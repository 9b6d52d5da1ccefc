// Reading an 8-bit RGB image from a PNG file, and writing one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik_bench {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top-down, R, G, B per pixel, rows 3*width bytes apart
};

// Any PNG colour type and depth, converted to 8-bit RGB. False with a message on failure.
bool ReadPngRgb(const std::string& path, RgbImage& image, std::string& error);
// An 8-bit RGB PNG file; false with a message on failure.
bool WritePngRgb(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace tarvik_bench
