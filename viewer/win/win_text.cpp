#include "win_text.h"

#include <dshow.h>

#include <cstdio>

#include "utf.h"

namespace viewer {

std::wstring Wide(const std::string& text) { return files::Wide(text); }

std::string Narrow(const std::wstring& text) { return files::Narrow(text); }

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
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L'.'))
    text[--n] = 0;
  return n > 0 ? Narrow(text) + " (" + code + ")" : std::string("error ") + code;
}

}  // namespace viewer
