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

// Writes a bottom-up frame of 16-bit blue-green-red samples (rows `stride` samples apart),
// each holding `bits` significant bits (10..16), as a 16-bit RGB PNG, top row first, the
// samples shifted up to the full 16 bits, to an open file as WritePng. False with *error set
// when it cannot be written.
bool WritePng16(std::FILE* file, const uint16_t* frame, int64_t stride, int32_t width,
                int32_t height, int32_t bits, std::string* error);

// One top-down PNG row of the frame's row r: red, green, blue, each shifted left by
// 16 - bits, in two bytes, big-endian when bigEndian (as a PNG holds them), else little-endian.
void Png16Row(const uint16_t* frame, int64_t stride, int32_t width, int32_t height, int32_t bits,
              int32_t r, bool bigEndian, uint8_t* row);

// Reads an 8-bit greyscale PNG into a top-down plane of width*height bytes. Other PNG types
// and sizes that FrameSizeOk refuses are rejected with *error set.
bool ReadGreyPng(const std::string& path, std::vector<uint8_t>* plane, int32_t* width,
                 int32_t* height, std::string* error);

}  // namespace files
