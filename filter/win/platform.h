// The conversion core's clock and notice sink on Windows: GetTickCount and PostMessage.
#pragma once

#include <windows.h>

#include <atomic>

#include "converter.h"

class CTickClock : public tarvik::Clock {
 public:
  uint32_t TickMs() override;
};

// Posts WM_ONEPUSH_RESULT to the client window (wParam 0, lParam the tag), then to the filter's
// property page, while that is open (wParam the notice's token: the address of the gains).
class CPostNoticeSink : public tarvik::NoticeSink {
 public:
  // The page window the filter was last applied from; set on the page's thread, read on the
  // streaming thread.
  void SetPage(HWND hPageWnd) { m_hPageWnd.store(hPageWnd); }

  void OnePushFinished(tarvik::WindowHandle clientWnd, int32_t nNotifyTag, int32_t red,
                       int32_t green, int32_t blue) override;

 private:
  std::atomic<HWND> m_hPageWnd{nullptr};
};
