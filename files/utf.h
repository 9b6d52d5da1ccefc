// Text is UTF-8 inside the programs; Windows takes paths and window text as UTF-16. One pair of
// conversions for both directions, portable so that it is tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace files {

// Malformed input (a stray or missing continuation byte, an overlong form, a surrogate coded
// in UTF-8, a lone surrogate in UTF-16, a value past U+10FFFF) becomes U+FFFD, one for each
// ill-formed prefix and each byte that starts none.
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);

#ifdef _WIN32
// The same over wchar_t, which is UTF-16 on Windows.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
#endif

}  // namespace files
