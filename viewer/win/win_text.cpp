#include "win_text.h"

#include <dshow.h>

#include <cstdio>

#include "status.h"

namespace viewer {

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], n);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  const int n =
      WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), &narrow[0], n, nullptr, nullptr);
  return narrow;
}

namespace {

std::string ErrorTexts(HRESULT hr, const std::string& own) {
  WCHAR system[MAX_ERROR_TEXT_LEN] = L"";
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                      DWORD(hr), 0, system, MAX_ERROR_TEXT_LEN, nullptr))
    system[0] = 0;
  // DirectShow's own codes have texts in quartz.dll (where it has them).
  WCHAR directShow[MAX_ERROR_TEXT_LEN] = L"";
  if (!AMGetErrorTextW(hr, directShow, MAX_ERROR_TEXT_LEN)) directShow[0] = 0;
  return ErrorCodeText(uint32_t(hr), Narrow(system), Narrow(directShow), own);
}

}  // namespace

std::string HresultText(HRESULT hr) { return ErrorTexts(hr, ""); }

std::string ComErrorText(HRESULT hr) {
  std::string own;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) own = Narrow(description);
    SysFreeString(description);
    info->Release();
  }
  return ErrorTexts(hr, own);
}

}  // namespace viewer
