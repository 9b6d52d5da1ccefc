/*
 * Both conversions ask the system for the length, then fill a string of that size; error texts are
 * fetched as UTF-16 and leave through Narrow.
 */
#include "win_text.h"

#include <dshow.h>

#include <cstdio>

namespace viewer {

std::wstring Wide(const std::string& text) {
  // The size is passed explicitly, so n counts no terminator; empty text gives 0 and an empty
  // result.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], n);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  // Characters the code page lacks become a substitute, so a round trip can change the text.
  const int n =
      WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), &narrow[0], n, nullptr, nullptr);
  return narrow;
}

std::string HresultText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  // DirectShow's own codes have texts in quartz.dll; the system knows the rest.
  WCHAR text[MAX_ERROR_TEXT_LEN] = L"";
  DWORD n = AMGetErrorTextW(hr, text, MAX_ERROR_TEXT_LEN);
  if (n == 0) {
    n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       DWORD(hr), 0, text, MAX_ERROR_TEXT_LEN, nullptr);
  }
  // Narrow reads up to the first zero, so "Access is denied.\r\n" loses three characters and the
  // code follows directly.
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L'.'))
    text[--n] = 0;
  return n > 0 ? Narrow(text) + " (" + code + ")" : std::string("error ") + code;
}

}  // namespace viewer
