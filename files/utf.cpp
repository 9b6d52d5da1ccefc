/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Utf16 feeds what NextUtf8 reads to
 * PutUtf16, while Utf8 joins surrogate pairs itself and passes the result to PutUtf8. Neither
 * direction reports an error: malformed input becomes U+FFFD, so damaged text does not survive a
 * round trip unchanged.
 */
#include "utf.h"

#include <cstdint>

namespace files {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void PutUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

void PutUtf16(char32_t c, std::u16string* out) {
  if (c < 0x10000) {
    out->push_back(char16_t(c));
  } else {
    // The 20 bits left are split in two halves: U+1F600 leaves 0xF600, which gives D83D DE00.
    c -= 0x10000;
    out->push_back(char16_t(0xD800 + (c >> 10)));
    out->push_back(char16_t(0xDC00 + (c & 0x3FF)));
  }
}

// The code point starting at text[*at], moving *at past it; a malformed sequence gives
// kReplacement and moves past its longest well-formed prefix (at least its first byte).
char32_t NextUtf8(std::string_view text, size_t* at) {
  const uint8_t lead = uint8_t(text[*at]);
  ++*at;
  if (lead < 0x80) return lead;
  int more;
  char32_t c, least;
  // C0 and C1 could only begin overlong forms, F5 and above only values past U+10FFFF, and 80 to
  // BF never begin a sequence.
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF
  // before they are read: each ill-formed prefix is one replacement (as browsers count them).
  uint8_t lo = 0x80, hi = 0xBF;
  if (lead == 0xE0) lo = 0xA0;
  if (lead == 0xED) hi = 0x9F;
  if (lead == 0xF0) lo = 0x90;
  if (lead == 0xF4) hi = 0x8F;
  for (int i = 0; i < more; ++i) {
    // Past the end b is 0, which fails both tests below, so a cut-off sequence gives one
    // replacement.
    const uint8_t b = *at < text.size() ? uint8_t(text[*at]) : 0;
    // The offending byte is not consumed and starts the next call: E2 82 41 gives U+FFFD and then
    // "A".
    if (i == 0 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (b & 0x3F);
    ++*at;
  }
  if (c < least || c > 0x10FFFF || IsSurrogate(c)) return kReplacement;
  return c;
}

}  // namespace

std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no sequence gives more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) PutUtf16(NextUtf8(utf8, &at), &out);
  return out;
}

std::string Utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // Only a high surrogate directly followed by a low one is a pair; either of them alone is
    // replaced.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(c)) {
      c = kReplacement;
    }
    PutUtf8(c, &out);
  }
  return out;
}

#ifdef _WIN32
// wchar_t is 16 bits wide on Windows, so the units are copied one for one.
std::wstring Wide(std::string_view utf8) {
  const std::u16string u = Utf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(std::wstring_view wide) {
  return Utf8(std::u16string(wide.begin(), wide.end()));
}
#endif

}  // namespace files
