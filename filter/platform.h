// The conversion core's clock and notice sink on Windows: GetTickCount and PostMessage.
#pragma once

#include "converter.h"

class CTickClock : public tarvik::Clock {
 public:
  uint32_t TickMs() override;
};

class CPostNoticeSink : public tarvik::NoticeSink {
 public:
  void Post(tarvik::WindowHandle window, uint32_t message, uintptr_t wParam,
            intptr_t lParam) override;
};
