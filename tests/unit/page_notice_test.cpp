// Which page window hears a filter's one-push notices, and the gains a notice points at: read
// by the page it was made for only, never through a closed or reused slot; and, under
// ThreadSanitizer (linux-tsan), stored and read from two threads without a race.
#include "page_notice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace tarvik;

WindowHandle Window(uintptr_t n) { return reinterpret_cast<WindowHandle>(n); }

TEST(PageNotices, ANoticeIsReadByItsOwnOpenPageOnly) {
  PageNotices notices;
  const WindowHandle a = Window(0x10), b = Window(0x20);
  const int32_t gains[3] = {120, 100, 80};
  EXPECT_EQ(notices.Store(a, gains), 0u) << "a page that never opened";
  notices.OpenPage(a);
  notices.OpenPage(a);  // once is enough
  notices.OpenPage(b);
  const uintptr_t token = notices.Store(a, gains);
  ASSERT_NE(token, 0u);

  int32_t got[3] = {-1, -1, -1};
  EXPECT_FALSE(notices.Read(b, token, got)) << "another page's notice";
  EXPECT_FALSE(notices.Read(a, token + 4, got));
  EXPECT_FALSE(notices.Read(a, 0, got));
  EXPECT_EQ(got[0], -1);
  ASSERT_TRUE(notices.Read(a, token, got));
  EXPECT_EQ(got[0], 120);
  EXPECT_EQ(got[1], 100);
  EXPECT_EQ(got[2], 80);

  // Each page has a slot of its own.
  const int32_t other[3] = {1, 2, 3};
  const uintptr_t tokenB = notices.Store(b, other);
  EXPECT_NE(tokenB, token);
  ASSERT_TRUE(notices.Read(a, token, got));
  EXPECT_EQ(got[0], 120);
  EXPECT_EQ(notices.Store(nullptr, gains), 0u);
}

TEST(PageNotices, AClosedPageGetsNoNoticeAndItsSlotServesTheNextPageAlone) {
  PageNotices notices;
  const WindowHandle a = Window(0x10), c = Window(0x30);
  const int32_t gains[3] = {120, 100, 80};
  notices.OpenPage(a);
  const uintptr_t late = notices.Store(a, gains);  // still queued when the page closes
  notices.ClosePage(a);
  int32_t got[3] = {};
  EXPECT_FALSE(notices.Read(a, late, got));
  EXPECT_EQ(notices.Store(a, gains), 0u);

  notices.OpenPage(c);
  const int32_t fresh[3] = {7, 8, 9};
  EXPECT_EQ(notices.Store(c, fresh), late) << "the free slot is taken again";
  EXPECT_FALSE(notices.Read(a, late, got)) << "the closed page's late notice";
  ASSERT_TRUE(notices.Read(c, late, got));
  EXPECT_EQ(got[2], 9);
}

TEST(PageNotices, TheCallingPageHoldsForTheCallOnItsThreadOnly) {
  EXPECT_EQ(CallingPage::Current(), nullptr);
  {
    CallingPage outer(Window(0x10));
    EXPECT_EQ(CallingPage::Current(), Window(0x10));
    WindowHandle seen = Window(1);
    std::thread([&] { seen = CallingPage::Current(); }).join();
    EXPECT_EQ(seen, nullptr);
    {
      CallingPage inner(Window(0x20));
      EXPECT_EQ(CallingPage::Current(), Window(0x20));
    }
    EXPECT_EQ(CallingPage::Current(), Window(0x10));
  }
  EXPECT_EQ(CallingPage::Current(), nullptr);
}

// The streaming thread stores while the page's thread reads: every notice read holds the three
// gains of one store.
TEST(PageNoticesUnderThreads, StoredAndReadWholeFromTwoThreads) {
  PageNotices notices;
  const WindowHandle page = Window(0x10);
  notices.OpenPage(page);
  const int32_t first[3] = {0, 0, 0};
  const uintptr_t token = notices.Store(page, first);
  std::atomic<bool> done{false};
  std::thread streaming([&] {
    for (int32_t i = 1; i <= 20000; ++i) {
      const int32_t gains[3] = {i, i, i};
      notices.Store(page, gains);
    }
    done = true;
  });
  int mixed = 0;
  while (!done) {
    int32_t got[3];
    if (notices.Read(page, token, got) && (got[0] != got[1] || got[1] != got[2])) ++mixed;
  }
  streaming.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
