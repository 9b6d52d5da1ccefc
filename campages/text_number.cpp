/*
 * Converts between the text of edit controls and 32-bit numbers, decimal or hexadecimal, without
 * locale or exceptions on bad input. The decimal parser accepts what it can; the hexadecimal one
 * refuses the whole text.
 */
#include "text_number.h"

#include <cstdio>
#include <limits>

namespace campages {

int32_t ParseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The negative limit is one larger, 2147483648, and is computed in 64 bits because it does not
  // fit an int32_t.
  const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                 : int64_t(std::numeric_limits<int32_t>::max());
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication well inside 64 bits, however long
    // the text: "9999999999" ends as 2147483647.
    if (value > limit) value = limit;
  }
  return int32_t(negative ? -value : value);
}

std::optional<uint32_t> ParseRegisterHex(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = uint32_t(c - 'A' + 10);
    else
      return std::nullopt;
    // Eight digits of four bits fill the value exactly, so nothing is shifted out. "1aF" gives
    // 0x1, 0x1A, then 0x1AF.
    value = value << 4 | digit;
  }
  return value;
}

std::string FormatDecimal(int32_t value) { return std::to_string(value); }

std::string FormatRegisterHex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", unsigned(value));
  return text;
}

}  // namespace campages
