/*
 * Sends a page's message box text to one global handler when one is set, otherwise to a modal
 * MessageBoxW.
 */
#include "msgbox.h"

namespace {
MessageBoxHandler g_pHandler = nullptr;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler pHandler) {
  MessageBoxHandler pOld = g_pHandler;
  g_pHandler = pHandler;
  return pOld;
}

int PageMessageBox(const WCHAR* pszText, UINT uType) {
  if (g_pHandler) return g_pHandler(pszText, uType);
  return MessageBoxW(nullptr, pszText, nullptr, uType);
}
