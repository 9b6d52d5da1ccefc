/*
 * Supplies the tick clock and posts a finished one-push result, first to the client window if
 * there is one, then to the property page if it is open.
 */
#include "platform.h"

#include "page_notice.h"
#include "tarvik_settings.h"

uint32_t CTickClock::TickMs() { return GetTickCount(); }

void CPostNoticeSink::OnePushFinished(tarvik::WindowHandle clientWnd, int32_t nNotifyTag,
                                      int32_t red, int32_t green, int32_t blue) {
  if (clientWnd) {
    PostMessageW(static_cast<HWND>(clientWnd), WM_ONEPUSH_RESULT, 0,
                 static_cast<LPARAM>(nNotifyTag));
  }
  // Loaded once, so the slot and the message go to the same window even if SetPage runs meanwhile.
  HWND page = m_hPageWnd.load();
  const int32_t gains[3] = {red, green, blue};
  if (uintptr_t token = tarvik::ModulePageNotices().Store(page, gains))
    PostMessageW(page, WM_ONEPUSH_RESULT, static_cast<WPARAM>(token), 0);
}
