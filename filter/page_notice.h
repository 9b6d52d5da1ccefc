// Where the filters' one-push notices go to their property pages. Each filter sends its notices
// to the page window it was last applied from (a page tells the filter that it is the caller
// for the length of its SetSettings call), so a filter never takes or cuts off another filter's
// page. The gains a notice points at sit in a slot of the page window, module-wide, so that a
// notice never points into a filter that may be gone when the page reads it. Portable: the
// filter module posts the messages.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "converter.h"

namespace tarvik {

class PageNotices {
 public:
  // A page window takes notices from now on (again and again: once is enough), or no longer.
  void OpenPage(WindowHandle page);
  void ClosePage(WindowHandle page);
  // Stores the gains (red, green, blue) in the page's slot and returns the notice's token, the
  // slot's address; 0 (nothing stored) when the page window is not open.
  uintptr_t Store(WindowHandle page, const int32_t gains[3]);
  // Copies the gains of the notice with this token when it is the page's own; false (nothing
  // read) for any other token.
  bool Read(WindowHandle page, uintptr_t token, int32_t gains[3]) const;

 private:
  struct Slot {
    WindowHandle page = nullptr;  // null: free for the next page
    int32_t gains[3] = {0, 0, 0};
  };
  Slot* FindLocked(WindowHandle page);

  mutable std::mutex m_lock;
  std::deque<Slot> m_slots;  // guarded by m_lock; only grows, so a token stays an address
};

// The module's notices.
PageNotices& ModulePageNotices();

// The page window whose call is in progress on this thread: a page holds one of these around
// its SetSettings call, and the filter that receives the call takes the page as its own.
class CallingPage {
 public:
  explicit CallingPage(WindowHandle page);
  ~CallingPage();
  CallingPage(const CallingPage&) = delete;
  CallingPage& operator=(const CallingPage&) = delete;

  // Null when no page is calling on this thread.
  static WindowHandle Current();

 private:
  WindowHandle m_previous;
};

}  // namespace tarvik
