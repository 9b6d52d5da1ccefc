// A converted frame (bottom-up BGR, rows `stride` bytes apart) saved as one picture file, PNG or
// BMP, through a NewFile: the name holds the old file or the whole picture, never a part.
#pragma once

#include <cstdint>
#include <string>

namespace files {

enum class PictureFormat { kPng, kBmp };

bool SavePicture(const std::string& path, PictureFormat format, const uint8_t* frame,
                 int64_t stride, int32_t width, int32_t height, std::string* error);

}  // namespace files
