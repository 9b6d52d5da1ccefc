#include "window_parts.h"

#include <cstdlib>

#include "mtype.h"
#include "stream_lists.h"
#include "win_text.h"

namespace viewer {

void SetItems(HWND combo, const std::vector<std::wstring>& items, int selection) {
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& item : items)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageW(combo, CB_SETCURSEL, items.empty() ? WPARAM(-1) : WPARAM(selection), 0);
}

int Selection(HWND combo) { return int(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FormatRequest RequestOfType(const AM_MEDIA_TYPE& type) {
  FormatRequest request;
  if (const VIDEOINFOHEADER* vih = VideoHeaderOf(type)) {
    request.format = iidc::FormatNameOf(vih->bmiHeader.biCompression);
    request.width = vih->bmiHeader.biWidth;
    request.height = std::labs(vih->bmiHeader.biHeight);
    request.rate = vih->AvgTimePerFrame > 0 ? 1e7 / double(vih->AvgTimePerFrame) : 0;
  }
  return request;
}

}  // namespace viewer
