/*
 * Wraps the Win32 calls on dialog controls, each addressed by dialog window and control id, and
 * keeps no state of its own.
 */
#include "page_controls.h"

#include "msgbox.h"

namespace campages {

void ShowPageMessage(const char* text) {
  if (!text) return;
  // Each char is widened by itself, without a code page, so only ASCII text is sure to arrive
  // unchanged.
  const std::wstring wide(text, text + std::char_traits<char>::length(text));
  PageMessageBox(wide.c_str(), MB_OK);
}

void EnableControl(HWND hwnd, int id, bool enabled) {
  EnableWindow(GetDlgItem(hwnd, id), enabled ? TRUE : FALSE);
}

std::string ControlText(HWND hwnd, int id) {
  char text[128] = "";
  GetDlgItemTextA(hwnd, id, text, int(sizeof text));
  return text;
}

void SetControlText(HWND hwnd, int id, const std::string& text) {
  SetDlgItemTextA(hwnd, id, text.c_str());
}

bool IsControlChecked(HWND hwnd, int id) { return IsDlgButtonChecked(hwnd, id) == BST_CHECKED; }

void SetControlChecked(HWND hwnd, int id, bool checked) {
  CheckDlgButton(hwnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

int ListSelection(HWND hwnd, int id) {
  // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected.
  return int(SendDlgItemMessageA(hwnd, id, CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so a caller that selects from code must itself refresh
// whatever depends on the entry.
void SelectListEntry(HWND hwnd, int id, int selection) {
  SendDlgItemMessageA(hwnd, id, CB_SETCURSEL, WPARAM(selection), 0);
}

void FillList(HWND hwnd, int id, const std::vector<std::string>& labels, int selection) {
  SendDlgItemMessageA(hwnd, id, CB_RESETCONTENT, 0, 0);
  for (const std::string& label : labels)
    SendDlgItemMessageA(hwnd, id, CB_ADDSTRING, 0, LPARAM(label.c_str()));
  if (labels.empty()) return;
  SelectListEntry(hwnd, id, selection >= 0 ? selection : 0);
}

}  // namespace campages
