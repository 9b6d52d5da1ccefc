/*
 * Passes gains from a streaming thread to a property page by token. OpenPage claims a slot, Store
 * fills it and returns its address, and Read copies it out for the page that owns it. A second
 * Store for a page overwrites the first under the same token, so a late reader gets the newest
 * gains.
 */
#include "page_notice.h"

namespace tarvik {
namespace {

thread_local WindowHandle t_callingPage = nullptr;

}  // namespace

// Call with m_lock held. Null finds a free slot, which is why the public methods turn a null page
// away first.
PageNotices::Slot* PageNotices::FindLocked(WindowHandle page) {
  for (Slot& slot : m_slots)
    if (slot.page == page) return &slot;
  return nullptr;
}

void PageNotices::OpenPage(WindowHandle page) {
  if (!page) return;
  std::lock_guard<std::mutex> hold(m_lock);
  if (FindLocked(page)) return;
  Slot* slot = FindLocked(nullptr);
  if (!slot) slot = &m_slots.emplace_back();
  *slot = Slot{page, {0, 0, 0}};
}

void PageNotices::ClosePage(WindowHandle page) {
  if (!page) return;
  std::lock_guard<std::mutex> hold(m_lock);
  if (Slot* slot = FindLocked(page)) slot->page = nullptr;
}

uintptr_t PageNotices::Store(WindowHandle page, const int32_t gains[3]) {
  if (!page) return 0;
  std::lock_guard<std::mutex> hold(m_lock);
  Slot* slot = FindLocked(page);
  if (!slot) return 0;
  for (int k = 0; k < 3; ++k) slot->gains[k] = gains[k];
  return reinterpret_cast<uintptr_t>(slot->gains);
}

bool PageNotices::Read(WindowHandle page, uintptr_t token, int32_t gains[3]) const {
  if (!page || !token) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  for (const Slot& slot : m_slots) {
    // The token is only compared with slot addresses, never dereferenced.
    if (reinterpret_cast<uintptr_t>(slot.gains) != token) continue;
    if (slot.page != page) return false;  // another page's notice, or one for a closed page
    for (int k = 0; k < 3; ++k) gains[k] = slot.gains[k];
    return true;
  }
  return false;
}

PageNotices& ModulePageNotices() {
  static PageNotices notices;
  return notices;
}

// Keeping the previous page lets calls nest on one thread; destroy in reverse order.
CallingPage::CallingPage(WindowHandle page) : m_previous(t_callingPage) { t_callingPage = page; }

CallingPage::~CallingPage() { t_callingPage = m_previous; }

WindowHandle CallingPage::Current() { return t_callingPage; }

}  // namespace tarvik
