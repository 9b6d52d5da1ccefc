/*
 * Prepares text for one-line messages: OneLine escapes control characters, Shortened cuts long
 * values.
 */
#include "tool_error.h"

#include <cstdio>

#include "converter.h"

namespace tarvik {

// Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      line += hex;
    }
  }
  return line;
}

std::string Shortened(const std::string& value) {
  const size_t kShown = 32;
  // Up to 48 bytes pass whole. A value of 49 becomes at most 32 plus the 14 of "... (49 bytes)",
  // so cutting never lengthens it.
  if (value.size() <= kShown + 16) return value;
  size_t end = kShown;
  // Not inside a UTF-8 sequence: back to the byte that starts one.
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  return value.substr(0, end) + "... (" + std::to_string(value.size()) + " bytes)";
}

}  // namespace tarvik
