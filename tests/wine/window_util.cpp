// Windows of the page tests: the host window, message pumps and control search.
#include "harness.h"

namespace wt {

HostWindow::HostWindow() {
  // The static initialiser runs once per process, so later host windows reuse the registered
  // class.
  static ATOM atom = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"TarvikTestPageHost";
    return RegisterClassW(&wc);
  }();
  (void)atom;
  hwnd_ = CreateWindowExW(0, L"TarvikTestPageHost", L"page host", WS_OVERLAPPEDWINDOW, 20, 20, 700,
                          700, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HostWindow::~HostWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

namespace {

struct WindowSearch {
  DWORD process;
  const wchar_t* className;
  HWND found;
};

// Returning TRUE continues the enumeration and FALSE ends it at the first match. Visibility counts
// only when no class name is given, so a search by class can also find a hidden window.
BOOL CALLBACK TakeProcessWindow(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner != s->process) return TRUE;
  if (s->className) {
    wchar_t cls[64] = L"";
    GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) != s->className) return TRUE;
  } else if (!IsWindowVisible(hwnd)) {
    return TRUE;
  }
  s->found = hwnd;
  return FALSE;
}

}  // namespace

HWND ProcessWindow(DWORD process, const wchar_t* className) {
  WindowSearch search = {process, className, nullptr};
  EnumWindows(TakeProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Empties the message queue before each test of done, and tests done before the time limit, so
// even guardMs = 0 gives one full pass.
bool PumpUntil(const std::function<bool()>& done, DWORD guardMs) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (done()) return true;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= guardMs) return false;
    // Wakes for new input or after 50 ms, so done is still polled when no messages arrive.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

void PumpPending() {
  PumpUntil([] { return true; }, 0);
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

std::wstring WindowText(HWND hwnd) {
  // Holds 255 characters and the null; longer text is cut, which also affects the comparison in
  // TestControl.
  wchar_t text[256] = L"";
  GetWindowTextW(hwnd, text, 256);
  return text;
}

namespace {

struct ControlSearch {
  int id;
  const wchar_t* text;
  HWND found;
};

// An id of 0 or a null text matches any control; when both are given, both must match.
BOOL CALLBACK TestControl(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<ControlSearch*>(lp);
  if ((s->id == 0 || GetDlgCtrlID(hwnd) == s->id) && (!s->text || WindowText(hwnd) == s->text)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindControl(HWND root, int id, const wchar_t* text) {
  ControlSearch search = {id, text, nullptr};
  // The root itself is tested first, and a match there returns FALSE and skips its descendants.
  if (TestControl(root, LPARAM(&search))) EnumChildWindows(root, TestControl, LPARAM(&search));
  return search.found;
}

}  // namespace wt
