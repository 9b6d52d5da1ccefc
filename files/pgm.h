// Binary 8-bit PGM (P5, maxval 255): one grey image, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

// Parses a whole P5 file held in memory. False with *error set for anything else: another
// magic, maxval other than 255, a size FrameSizeOk refuses, missing or surplus pixel bytes.
bool ParsePgm(const uint8_t* data, size_t bytes, std::vector<uint8_t>* plane, int32_t* width,
              int32_t* height, std::string* error);

// "out of range (1..16384 each, at most 67108864 pixels)": what is wrong with a frame size that
// FrameSizeOk refuses, for every picture reader and the tool.
std::string SizeOutOfRange();

}  // namespace files
