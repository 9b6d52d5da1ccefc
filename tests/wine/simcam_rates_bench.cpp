// Whether every mode of every profile of simcam.ax keeps its fastest listed rate in the
// system's graph on this build (x64 or x86): per capability, the rate listed, the rate the
// samples' times show over about a second and the process's CPU time per second of it.
// Printed, not asserted (scripts/bench.sh rates runs it for both builds).
#include <gtest/gtest.h>

#include <cstdio>

#include "pixel_kinds.h"
#include "simcam_util.h"

namespace wt {
namespace {

const char* Build() { return sizeof(void*) == 8 ? "x64" : "x86"; }

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

const char* KindOf(const GUID& subtype) {
  const tarvik::PixelKind* k = tarvik::PixelKindOfSubtype(subtype);
  return k ? k->name : "?";
}

TEST(SimcamRates, EveryModeOfEveryProfile) {
  EnsureRegistered();
  std::printf("\nsimcam.ax %s: each capability at its fastest listed rate for about 1 s\n",
              Build());
  std::printf("%-11s %-6s %-10s %-8s %9s %11s %7s\n", "profile", "kind", "size", "mode",
              "listed/s", "delivered/s", "CPU %");
  for (const wchar_t* profile : {L"1.31", L"1.30", L"no-trigger", L"many-modes"}) {
    Capture c;
    ASSERT_TRUE(c.Make());
    ASSERT_EQ(c.sim->SelectProfile(profile), S_OK);
    ASSERT_TRUE(c.Render(TestSink::Create(TestSink::Accept::kAnything, 0, false)));
    int count = 0, size = 0;
    ASSERT_EQ(c.config->GetNumberOfCapabilities(&count, &size), S_OK);
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* pmt = nullptr;
      VIDEO_STREAM_CONFIG_CAPS caps;
      ASSERT_EQ(c.config->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)), S_OK);
      MediaType mt = MediaType::From(*pmt);
      DeleteMediaType(pmt);
      const bool f7 = caps.MinCroppingSize.cx != caps.MaxCroppingSize.cx;
      // A Format_7 capability's range spans all its regions; its own type names no rate, so the
      // camera streams the region at the fastest rate the bus carries for it.
      mt.Vih()->AvgTimePerFrame = f7 ? 0 : caps.MinFrameInterval;
      AM_MEDIA_TYPE view = mt.View();
      ASSERT_EQ(c.config->SetFormat(&view), S_OK) << i;
      AM_MEDIA_TYPE* set = nullptr;
      ASSERT_EQ(c.config->GetFormat(&set), S_OK);
      const REFERENCE_TIME interval = MediaType::From(*set).Vih()->AvgTimePerFrame;
      DeleteMediaType(set);
      ASSERT_GT(interval, 0) << i;
      const double cpu0 = ProcessCpuSeconds();
      const DWORD t0 = GetTickCount();
      const std::vector<CapturedSample> got = c.RunFor(1000);
      const double wall = (GetTickCount() - t0) / 1000.0;
      const double cpu = ProcessCpuSeconds() - cpu0;
      double delivered = 0;
      if (got.size() > 1)
        delivered = double(got.size() - 1) * 1e7 / double(got.back().start - got.front().start);
      char dims[16];
      std::snprintf(dims, sizeof dims, "%ldx%ld", long(mt.Vih()->bmiHeader.biWidth),
                    long(mt.Vih()->bmiHeader.biHeight));
      std::printf("%-11ls %-6s %-10s %-8s %9.2f %11.2f %6.1f%%\n", profile, KindOf(mt.subtype),
                  dims, f7 ? "Format_7" : "fixed", 1e7 / double(interval), delivered,
                  100 * cpu / wall);
    }
  }
}

}  // namespace
}  // namespace wt
