// The one error type of the tool: a one-line message for standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvik {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tarvik
