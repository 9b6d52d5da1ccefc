// Snapshots: a shown frame (bottom-up BGR, rows DestStride(width) apart, as the codec delivers
// it) to a PNG or BMP file, chosen by the file's extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

// False with *error set (and no file left) when the name is neither .png nor .bmp, the frame
// is too small for its size, or the file cannot be written.
bool WritePicture(const std::string& path, const uint8_t* frame, size_t bytes, int32_t width,
                  int32_t height, std::string* error);

}  // namespace viewer
