// What the camera pages do with their dialog's controls, written once for the three pages and
// their feature rows, and the pages' message box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace campages {

// The pages' message box (no owner, no caption, OK only); null shows nothing.
void ShowPageMessage(const char* pszText);

void EnableControl(HWND hwnd, int nId, bool bEnabled);
// At most 127 characters.
std::string ControlText(HWND hwnd, int nId);
void SetControlText(HWND hwnd, int nId, const std::string& text);
bool IsControlChecked(HWND hwnd, int nId);
void SetControlChecked(HWND hwnd, int nId, bool bChecked);

// Drop-down lists: the selected entry (-1: none), and the list filled anew with an entry
// selected (the first when nSelection is negative; none in an empty list).
int ListSelection(HWND hwnd, int nId);
void SelectListEntry(HWND hwnd, int nId, int nSelection);
void FillList(HWND hwnd, int nId, const std::vector<std::string>& labels, int nSelection);

}  // namespace campages
