// The conversion core's clock and notice sink on Windows: GetTickCount and PostMessage.
#pragma once

#include "converter.h"

class CTickClock : public tarvik::Clock {
 public:
  uint32_t TickMs() override;
};

// Posts WM_ONEPUSH_RESULT to the client window (wParam 0, lParam the tag), then to the open
// property page (wParam the address of the gains).
class CPostNoticeSink : public tarvik::NoticeSink {
 public:
  void OnePushFinished(tarvik::WindowHandle clientWnd, int32_t nNotifyTag, int32_t red,
                       int32_t green, int32_t blue) override;
};
