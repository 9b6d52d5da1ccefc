// The one way a page shows a message box. Tests install a handler that records the text
// instead of opening a modal box.
#pragma once

#include <windows.h>

// Called with the box's text and MB_ flags; returns what MessageBox would (IDOK, ...).
typedef int (*MessageBoxHandler)(const WCHAR* pszText, UINT uType);

// Replaces the handler; null restores the real message box. Returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler pHandler);

// A box with no owner window and no caption, as the pages report failures.
int PageMessageBox(const WCHAR* pszText, UINT uType = MB_OK);
