#include "page_notice.h"

#include <mutex>

#include "tarvik_settings.h"

namespace {

std::mutex g_lock;  // guards both below
HWND g_hPageWnd = nullptr;
int32_t g_nGains[3] = {0, 0, 0};  // red, green, blue of the last page notice

}  // namespace

void SetPageWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_hPageWnd = hwnd;
}

void ForgetPageWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_hPageWnd == hwnd) g_hPageWnd = nullptr;
}

HWND PageWindow() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_hPageWnd;
}

void PostPageNotice(int32_t red, int32_t green, int32_t blue) {
  HWND page;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    page = g_hPageWnd;
    if (!page) return;
    g_nGains[0] = red;
    g_nGains[1] = green;
    g_nGains[2] = blue;
  }
  PostMessageW(page, WM_ONEPUSH_RESULT, reinterpret_cast<WPARAM>(g_nGains), 0);
}

bool ReadPageNotice(WPARAM wParam, int32_t gains[3]) {
  if (wParam != reinterpret_cast<WPARAM>(g_nGains)) return false;
  std::lock_guard<std::mutex> lock(g_lock);
  for (int k = 0; k < 3; ++k) gains[k] = g_nGains[k];
  return true;
}
