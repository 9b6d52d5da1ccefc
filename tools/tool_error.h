// The one error type of the tool, a one-line message for standard error, and what the
// messages share.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvik {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// The text on one line: control characters (a line feed in a file name, say) written as
// \n, \r, \t or \xNN.
std::string OneLine(const std::string& text);

// A value from the command line as a message quotes it: at most 32 bytes of it, then
// "... (N bytes)".
std::string Shortened(const std::string& value);

}  // namespace tarvik
