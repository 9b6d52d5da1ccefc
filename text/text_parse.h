// Text as the command lines, sessions and file names need it: strict numbers and
// case-insensitive comparison, written once for every module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace text {

// Strict number parsing: the whole text, optional leading '-', within int32.
bool ParseInt(const std::string& text, int32_t* value);

// The text with ASCII letters in upper case.
std::string Upper(std::string text);

// True when text ends with end, ASCII letters compared in either case (".PNG" ends ".png").
bool EndsWithNoCase(const std::string& text, const std::string& end);

// Choices as messages name them: "a, b or c" ("a" alone, "" for none).
std::string ChoiceList(const std::vector<std::string>& choices);

}  // namespace text
