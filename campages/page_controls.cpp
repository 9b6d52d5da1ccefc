/*
 * Small wrappers over the Win32 dialog calls, so page code can name a control by dialog handle and
 * id. They keep no state: each read or write goes straight to the control, and FillList reuses
 * SelectListEntry for its final selection.
 */
#include "page_controls.h"

#include "msgbox.h"

namespace campages {

void ShowPageMessage(const char* pszText) {
  if (!pszText) return;
  // Each char is widened on its own with no code page conversion, so the text must be plain ASCII,
  // as the messages in messages.h are.
  const std::wstring wide(pszText, pszText + std::char_traits<char>::length(pszText));
  PageMessageBox(wide.c_str(), MB_OK);
}

void EnableControl(HWND hwnd, int nId, bool bEnabled) {
  EnableWindow(GetDlgItem(hwnd, nId), bEnabled ? TRUE : FALSE);
}

std::string ControlText(HWND hwnd, int nId) {
  char text[128] = "";
  GetDlgItemTextA(hwnd, nId, text, int(sizeof text));
  return text;
}

void SetControlText(HWND hwnd, int nId, const std::string& text) {
  SetDlgItemTextA(hwnd, nId, text.c_str());
}

bool IsControlChecked(HWND hwnd, int nId) { return IsDlgButtonChecked(hwnd, nId) == BST_CHECKED; }

void SetControlChecked(HWND hwnd, int nId, bool bChecked) {
  CheckDlgButton(hwnd, nId, bChecked ? BST_CHECKED : BST_UNCHECKED);
}

int ListSelection(HWND hwnd, int nId) {
  return int(SendDlgItemMessageA(hwnd, nId, CB_GETCURSEL, 0, 0));
}

void SelectListEntry(HWND hwnd, int nId, int nSelection) {
  SendDlgItemMessageA(hwnd, nId, CB_SETCURSEL, WPARAM(nSelection), 0);
}

void FillList(HWND hwnd, int nId, const std::vector<std::string>& labels, int nSelection) {
  // Clearing also drops the old selection. Neither this nor CB_SETCURSEL raises CBN_SELCHANGE, so
  // a caller must refresh dependent controls itself.
  SendDlgItemMessageA(hwnd, nId, CB_RESETCONTENT, 0, 0);
  for (const std::string& label : labels)
    SendDlgItemMessageA(hwnd, nId, CB_ADDSTRING, 0, LPARAM(label.c_str()));
  if (labels.empty()) return;
  SelectListEntry(hwnd, nId, nSelection >= 0 ? nSelection : 0);
}

}  // namespace campages
