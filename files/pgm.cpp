/*
 * Checks a binary PGM held in memory and copies its pixels out. ParsePgm moves one position
 * through the magic and the three header numbers, then requires the rest of the buffer to be
 * exactly width times height bytes. The outputs are written only after the last check, so a
 * refused file leaves plane, width and height as they were.
 */
#include "pgm.h"

#include "converter.h"

namespace files {
namespace {

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and '#' comments, then reads a decimal number (at most 9 digits).
bool ReadHeaderNumber(const uint8_t* data, size_t bytes, size_t* pos, int32_t* value) {
  while (*pos < bytes && (IsSpace(data[*pos]) || data[*pos] == '#')) {
    if (data[*pos] == '#') {
      while (*pos < bytes && data[*pos] != '\n') ++*pos;
    } else {
      ++*pos;
    }
  }
  int32_t v = 0, digits = 0;
  while (*pos < bytes && data[*pos] >= '0' && data[*pos] <= '9') {
    // Nine digits reach at most 999999999, which fits int32_t, so v cannot overflow; leading zeros
    // count towards the nine.
    if (++digits > 9) return false;
    v = v * 10 + (data[*pos] - '0');
    ++*pos;
  }
  *value = v;
  return digits > 0;
}

}  // namespace

bool ParsePgm(const uint8_t* data, size_t bytes, std::vector<uint8_t>* plane, int32_t* width,
              int32_t* height, std::string* error) {
  if (bytes < 2 || data[0] != 'P' || data[1] != '5') {
    *error = "not a binary PGM (P5) file";
    return false;
  }
  size_t pos = 2;
  int32_t w = 0, h = 0, maxval = 0;
  // The numbers must be read in this order, as each call goes on where the one before stopped.
  if (!ReadHeaderNumber(data, bytes, &pos, &w) || !ReadHeaderNumber(data, bytes, &pos, &h) ||
      !ReadHeaderNumber(data, bytes, &pos, &maxval) || pos >= bytes || !IsSpace(data[pos])) {
    *error = "malformed PGM header";
    return false;
  }
  ++pos;  // the single white space before the pixels
  if (maxval != 255) {
    *error =
        "PGM maxval is " + std::to_string(maxval) + "; only 8-bit images (maxval 255) are taken";
    return false;
  }
  if (!tarvik::FrameSizeOk(w, h)) {
    *error = "PGM size " + std::to_string(w) + "x" + std::to_string(h) + " is " + SizeOutOfRange();
    return false;
  }
  size_t need = size_t(w) * size_t(h);
  // pos was below bytes before its last step, so the subtraction cannot wrap; with no pixels at
  // all it gives 0.
  if (bytes - pos != need) {
    *error = "PGM of " + std::to_string(w) + "x" + std::to_string(h) + " needs " +
             std::to_string(need) + " pixel bytes but holds " + std::to_string(bytes - pos);
    return false;
  }
  plane->assign(data + pos, data + bytes);
  *width = w;
  *height = h;
  return true;
}

std::string SizeOutOfRange() {
  return "out of range (1.." + std::to_string(tarvik::kMaxDimension) + " each, at most " +
         std::to_string(tarvik::kMaxPixels) + " pixels)";
}

}  // namespace files
