/*
 * Checks and compares short pieces of text without regard to where they came from; the functions
 * share no state.
 */
#include "text_parse.h"

#include <cctype>
#include <cstdlib>

namespace text {

bool ParseInt(const std::string& text, int32_t* value) {
  size_t digits = (!text.empty() && text[0] == '-') ? 1 : 0;
  // A lone "-" has no digits and is refused. Ten digits are enough for any int32 and cannot
  // overflow strtoll, so the range check below sees the true value; eleven digits fail even when
  // they are leading zeros.
  if (text.size() == digits || text.size() - digits > 10) return false;
  for (size_t i = digits; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = int32_t(v);
  return true;
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Upper(text.substr(text.size() - end.size())) == Upper(end);
}

std::string ChoiceList(const std::vector<std::string>& choices) {
  std::string list;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) list += i + 1 == choices.size() ? " or " : ", ";
    list += choices[i];
  }
  return list;
}

}  // namespace text
