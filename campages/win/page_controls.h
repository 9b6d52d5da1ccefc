// What the camera pages do with their dialog's controls, written once for the three pages and
// their feature rows, and the pages' message box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace campages {

// The pages' message box (no owner, no caption, OK only); null shows nothing.
void ShowPageMessage(const char* text);

void EnableControl(HWND hwnd, int id, bool enabled);
// At most 127 characters.
std::string ControlText(HWND hwnd, int id);
void SetControlText(HWND hwnd, int id, const std::string& text);
bool IsControlChecked(HWND hwnd, int id);
void SetControlChecked(HWND hwnd, int id, bool checked);

// Drop-down lists: the selected entry (-1: none), and the list filled anew with an entry
// selected (the first when selection is negative; none in an empty list).
int ListSelection(HWND hwnd, int id);
void SelectListEntry(HWND hwnd, int id, int selection);
void FillList(HWND hwnd, int id, const std::vector<std::string>& labels, int selection);

}  // namespace campages
