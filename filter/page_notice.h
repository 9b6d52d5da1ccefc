// The filter property page's side of the one-push notice: which page window is open, and the
// gains buffer a notice to it points at. Module-wide, so a notice never points into a filter.
#pragma once

#include <windows.h>

#include <cstdint>

// The open property page's window, module-wide (null: none).
void SetPageWindow(HWND hwnd);
void ForgetPageWindow(HWND hwnd);  // clears only while it is still this window
HWND PageWindow();

// Stores red, green, blue in a module-lifetime buffer and posts WM_ONEPUSH_RESULT to the page
// window (if any) with wParam = that buffer's address, lParam 0.
void PostPageNotice(int32_t red, int32_t green, int32_t blue);

// Copies the gains of a notice when wParam is the address of our buffer; false (nothing read)
// for any other wParam.
bool ReadPageNotice(WPARAM wParam, int32_t gains[3]);
