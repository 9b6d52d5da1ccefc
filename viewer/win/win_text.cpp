#include "win_text.h"

#include <dshow.h>

#include <cstdio>

#include "status.h"
#include "utf.h"

namespace viewer {

std::wstring Wide(const std::string& text) { return files::Wide(text); }

std::string Narrow(const std::wstring& text) { return files::Narrow(text); }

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
