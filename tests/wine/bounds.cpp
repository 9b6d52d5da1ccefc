#include "bounds.h"

#include <psapi.h>

#include <cstdio>

#include "converter.h"
#include "harness.h"

namespace wt {

// Wine answers GetProcessHandleCount with 0 and leaves PrivateUsage 0, so the handles are
// counted by asking after each possible value below 0x8000, and PagefileUsage (the same commit
// charge) stands for the private bytes.
Usage Usage::Now() {
  Usage u;
  for (ULONG_PTR value = 4; value < 0x8000; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++u.handles;
  }
  PROCESS_MEMORY_COUNTERS pmc = {};
  pmc.cb = sizeof(pmc);
  if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc)))
    u.privateBytes = pmc.PagefileUsage;
  return u;
}

namespace {

// Growth allowed between a warmed-up start and the end of a run of cycles. Generous, yet below
// what one leaked handle or one leaked 640x480 frame buffer per cycle adds up to.
constexpr DWORD kHandleSlack = 32;
constexpr SIZE_T kPrivateBytesSlack = SIZE_T(24) << 20;

// Handles the system's filter graph manager keeps for each graph made and released (Wine 8 keeps
// one), measured with graphs of no filter; the bounds allow for them.
DWORD HandlesKeptPerGraph() {
  static const DWORD kept = [] {
    auto makeGraph = [] {
      Graph g;
      g.Build(nullptr, nullptr, nullptr);
    };
    makeGraph();
    const int count = 8;
    Usage before = Usage::Now();
    for (int i = 0; i < count; ++i) makeGraph();
    Usage after = Usage::Now();
    return after.handles > before.handles ? (after.handles - before.handles) / count : 0;
  }();
  return kept;
}

}  // namespace

testing::AssertionResult StayedBounded(const Usage& before, const Usage& after, const char* what,
                                       int cycles, int graphsMade) {
  const DWORD allowed = kHandleSlack + DWORD(graphsMade) * HandlesKeptPerGraph();
  std::printf(
      "[ usage ] %s, %d cycles: handles %lu -> %lu (%lu allowed), private bytes %.1f -> "
      "%.1f MB\n",
      what, cycles, static_cast<unsigned long>(before.handles),
      static_cast<unsigned long>(after.handles), static_cast<unsigned long>(allowed),
      before.privateBytes / 1048576.0, after.privateBytes / 1048576.0);
  if (before.handles == 0 || before.privateBytes == 0)
    return testing::AssertionFailure() << "the process's usage could not be read";
  if (after.handles > before.handles + allowed)
    return testing::AssertionFailure()
           << "handles grew from " << before.handles << " to " << after.handles;
  if (after.privateBytes > before.privateBytes + kPrivateBytesSlack)
    return testing::AssertionFailure()
           << "private bytes grew from " << before.privateBytes << " to " << after.privateBytes;
  return testing::AssertionSuccess();
}

testing::AssertionResult OneFrame(const CapturedSample& s, long w, long h) {
  const long frame = long(tarvik::OutputFrameBytes(w, h));
  if (s.length != frame)
    return testing::AssertionFailure()
           << "length " << s.length << ", a " << w << "x" << h << " frame is " << frame;
  if (s.length > s.bufferSize)
    return testing::AssertionFailure()
           << "length " << s.length << " in a buffer of " << s.bufferSize;
  return testing::AssertionSuccess();
}

}  // namespace wt
