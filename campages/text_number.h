// Numbers in the pages' edit controls and labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace campages {

// Decimal as atoi reads it: leading white space, an optional sign, digits up to the first
// other character; 0 without digits. Out-of-range numbers saturate instead of overflowing.
int32_t ParseDecimal(const std::string& text);

// One to eight hexadecimal digits (either case) and nothing else; anything else is refused.
std::optional<uint32_t> ParseRegisterHex(const std::string& text);

// "%d", "%08x". (Rates are iidc::FormatRate.)
std::string FormatDecimal(int32_t value);
std::string FormatRegisterHex(uint32_t value);

}  // namespace campages
