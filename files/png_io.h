// PNG reading and writing: libpng on Linux, the system imaging component (WIC) on Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace files {

// Writes a bottom-up BGR frame (rows `stride` bytes apart) as an 8-bit RGB PNG, top row first,
// to an open file (a NewFile's stream, say), which the caller then closes. False with *error
// set to the reason when the file cannot be written.
bool WritePng(std::FILE* file, const uint8_t* frame, int64_t stride, int32_t width, int32_t height,
              std::string* error);

// Reads an 8-bit greyscale PNG into a top-down plane of width*height bytes. Other PNG types
// and sizes that FrameSizeOk refuses are rejected with *error set.
bool ReadGreyPng(const std::string& path, std::vector<uint8_t>* plane, int32_t* width,
                 int32_t* height, std::string* error);

}  // namespace files
