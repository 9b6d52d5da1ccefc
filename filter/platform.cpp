/*
 * Supplies a millisecond tick count, which wraps after about 49.7 days, and queues window messages
 * without waiting for them to be handled.
 */
#include "platform.h"

#include <windows.h>

uint32_t CTickClock::TickMs() { return GetTickCount(); }

void CPostNoticeSink::Post(tarvik::WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
  PostMessageW(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam),
               static_cast<LPARAM>(lParam));
}
