// Hostile graphs around tarvik.ax, each repeated until a leak would show: reconnections to other
// kinds and sizes while a client changes settings, filters released while their one-push notices
// are still queued, a source sending samples of every wrong length and type changes mid-stream,
// a downstream that refuses samples or fails its allocator. Nothing may crash, the process's
// handles and private bytes stay bounded, and no sample is delivered longer than its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>
#include <thread>

#include "bounds.h"
#include "harness.h"
#include "tool_expect.h"

namespace wt {
namespace {

using tool_expect::Bayer;
using tool_expect::WithDataBits;
using tool_expect::WithGains;

uint64_t ExpectedHash(int kind, long w, long h, const std::vector<uint8_t>& sample,
                      const Settings& settings) {
  std::vector<uint8_t> e = Expected(kind, w, h, sample, settings, sample.size());
  return Fnv1a(e.data(), e.size());
}

struct Format {
  int kind;
  long w, h;
};

std::ostream& operator<<(std::ostream& os, const Format& f) {
  return os << KindName(f.kind) << " " << f.w << "x" << f.h;
}

void DisconnectCodec(Graph& g) {
  for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
    ComPtr<IPin> pin = g.CodecPin(dir), peer;
    if (pin && SUCCEEDED(pin->ConnectedTo(peer.Put()))) {
      g.graph->Disconnect(peer.Get());
      g.graph->Disconnect(pin.Get());
    }
  }
}

// ---- reconnections ----

// Each cycle stops the graph, reconnects both sides of the filter to the next kind and size and
// runs two frames, while a client thread keeps changing the settings. Every frame is the core's
// conversion under one of the client's settings, one frame long.
TEST(Cycles, ReconnectedToAnotherKindAndSizeWhileAClientChangesSettings) {
  const Format formats[] = {{kY422, 64, 48},   {kY800, 320, 240}, {kY160, 96, 64},
                            {kY411, 160, 120}, {kY444, 50, 30},   {kRGB24, 64, 48},
                            {kY800, 640, 480}, {kY160, 36, 10}};
  const Settings states[] = {
      Settings(), Bayer(tarvik::kGB_RG, tarvik::kKernel3x3),
      WithDataBits(WithGains(Bayer(tarvik::kGR_BG, tarvik::kKernel5x5), 150, 90, 120), 12)};
  long largest = 0;
  for (const Format& f : formats) largest = std::max(largest, InputBytes(f.kind, f.w, f.h));

  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(S_OK, CreateTarvik(&codec));
  ComPtr<IYuvCodecSettings> settings = SettingsOf(codec.Get());
  ASSERT_TRUE(settings);
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, 64, 48), largest), codec,
                          TestSink::Create(TestSink::Accept::kRgb24, 0, false)));

  std::atomic<bool> done{false};
  std::atomic<int> changes{0};
  std::thread client([&, ref = settings] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; !done.load(); ++i) {
      Apply(ref.Get(), states[i % 3]);
      changes.fetch_add(1);
      Sleep(i % 16 == 0 ? 1 : 0);
    }
    CoUninitialize();
  });

  const int cycles = 120, warmUp = 10;
  Usage before;
  for (int c = 0; c < cycles && !testing::Test::HasFatalFailure(); ++c) {
    const Format& f = formats[c % std::size(formats)];
    if (c == warmUp) before = Usage::Now();
    DisconnectCodec(g);
    MediaType type = InputType(f.kind, f.w, f.h);
    AM_MEDIA_TYPE view = type.View();
    ComPtr<IPin> in = g.CodecPin(PINDIR_INPUT);
    ASSERT_EQ(S_OK, g.graph->ConnectDirect(&g.source->Out(), in.Get(), &view)) << f;
    ASSERT_EQ(S_OK, g.ConnectOutput()) << f;

    std::vector<std::vector<uint8_t>> frames = {MakeFrame(f.kind, f.w, f.h, 2 * c),
                                                MakeFrame(f.kind, f.w, f.h, 2 * c + 1)};
    g.sink->ClearSamples();
    ASSERT_TRUE(g.RunFrames(frames, 30000)) << "no end of stream, cycle " << c << ", " << f;
    auto got = g.sink->Samples();
    ASSERT_EQ(frames.size(), got.size()) << "cycle " << c << ", " << f;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(OneFrame(got[i], f.w, f.h)) << "cycle " << c << ", " << f;
      bool matched = false;
      for (const Settings& s : states)
        matched = matched || got[i].hash == ExpectedHash(f.kind, f.w, f.h, frames[i], s);
      EXPECT_TRUE(matched) << "cycle " << c << ", " << f << ", frame " << i
                           << " is the conversion under none of the settings";
    }
  }
  done = true;
  client.join();
  EXPECT_TRUE(StayedBounded(before, Usage::Now(), "reconnections", cycles - warmUp, 0));
  std::printf("[ info  ] %d settings changes during %d cycles\n", changes.load(), cycles);
}

// ---- filters released with notices in flight ----

// WM_ONEPUSH_RESULT notices a dialog received, counted by subclassing it.
std::atomic<int> g_pageNotices{0};
WNDPROC g_pageProc = nullptr;
LRESULT CALLBACK CountingPageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ONEPUSH_RESULT) ++g_pageNotices;
  return CallWindowProcW(g_pageProc, hwnd, msg, wp, lp);
}

bool ModuleCanUnload() {
  using CanUnloadFn = HRESULT(WINAPI*)();
  auto canUnload = reinterpret_cast<CanUnloadFn>(
      reinterpret_cast<void*>(GetProcAddress(TarvikModule(), "DllCanUnloadNow")));
  return canUnload && canUnload() == S_OK;
}

// A one-push request made on the filter's page with Bayer off is answered on every frame, to the
// page and to the client window. The frames run while this thread handles no message, so the
// notices queue up; then the page lets go of the filter (or closes first) and the filter goes.
// The queued notices arrive after it; nothing crashes, and in the end no object is left.
TEST(Release, FilterGoesWhileItsOnePushNoticesAreQueued) {
  const int rounds = 40, warmUp = 4;
  const long w = 64, h = 48;
  const int kOnePushButton = 1020;
  Usage before;
  for (int r = 0; r < rounds && !testing::Test::HasFatalFailure(); ++r) {
    if (r == warmUp) before = Usage::Now();
    const bool pageClosesFirst = r % 2 == 1;
    NoticeWindow client;
    HostWindow host;
    ComPtr<IPropertyPage> page;
    {
      auto ch = std::make_unique<Chain>();
      ASSERT_TRUE(ch->Make(kY800, w, h, false));
      ASSERT_EQ(S_OK,
                CreateTarvikObject(CLSID_YuvCodecPropertyPage, IID_IPropertyPage, page.PutVoid()));
      auto site = ComPtr<RecordingPageSite>::Adopt(new RecordingPageSite);
      ASSERT_EQ(S_OK, page->SetPageSite(site.Get()));
      IUnknown* object = ch->settings.Get();
      ASSERT_EQ(S_OK, page->SetObjects(1, &object));
      RECT rc = {10, 10, 600, 450};
      ASSERT_EQ(S_OK, page->Activate(host.Handle(), &rc, FALSE));
      HWND dlg = GetWindow(host.Handle(), GW_CHILD);
      ASSERT_NE(nullptr, dlg);
      g_pageProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingPageProc)));
      // The page asks first (which makes it the page notices go to), then the client, with the
      // window and tag its notices come with.
      SendMessageW(GetDlgItem(dlg, kOnePushButton), BM_CLICK, 0, 0);
      Settings s;
      s.bOnePush = 1;
      s.nNotifyTag = 100 + r;
      s.hNotifyWnd = client.Handle();
      ASSERT_EQ(S_OK, Apply(ch->settings.Get(), s));

      g_pageNotices = 0;
      ASSERT_TRUE(ch->g.RunFrames({MakeFrame(kY800, w, h, r), MakeFrame(kY800, w, h, r + 1)}));
      ASSERT_EQ(0, g_pageNotices.load()) << "no message was handled yet";
      ASSERT_NE(0u, HIWORD(GetQueueStatus(QS_POSTMESSAGE))) << "no notice is queued";

      if (pageClosesFirst) {
        EXPECT_EQ(S_OK, page->Deactivate());
      }
      EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
      // The graph and the test's references go: the filter with them.
    }
    PumpFor(20);
    EXPECT_EQ(2u, client.Notices().size()) << "round " << r;
    for (const auto& n : client.Notices()) {
      EXPECT_EQ(0u, n.wParam);
      EXPECT_EQ(100 + r, n.lParam);
    }
    EXPECT_EQ(pageClosesFirst ? 0 : 2, g_pageNotices.load()) << "round " << r;
    if (!pageClosesFirst) {
      EXPECT_EQ(S_OK, page->Deactivate());
    }
    page->SetPageSite(nullptr);
    page.Reset();
    EXPECT_TRUE(ModuleCanUnload()) << "an object of the module is left after round " << r;
  }
  EXPECT_TRUE(StayedBounded(before, Usage::Now(), "releases", rounds - warmUp, rounds - warmUp));
}

// ---- a hostile source ----

// One running graph. The source sends, over and over, empty samples, short ones, whole ones and
// longer ones than the frame, and changes the media type on a sample between these bursts: to
// sizes the filter's buffers hold and to other kinds, which it follows, and to a size they do
// not hold, which it refuses (the stream then restarts in the type it had). Every delivered
// sample is the core's conversion of what the sample held, one frame of the size in force.
TEST(HostileSource, WrongLengthsAndTypeChangesMidStream) {
  // Buffers of 100000 bytes (the smallest asked for variable-size samples) hold the first four.
  const Format followed[] = {
      {kY800, 160, 120}, {kY800, 176, 144}, {kY422, 160, 120}, {kY160, 120, 90}};
  const Format tooLarge = {kY800, 320, 240};
  const Settings settings = Bayer(tarvik::kRG_GB, tarvik::kKernel5x5);
  long sourceBytes = 0;
  for (const Format& f : followed)
    sourceBytes = std::max(sourceBytes, 4 * InputBytes(f.kind, f.w, f.h));

  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(S_OK, CreateTarvik(&codec));
  Graph g;
  const Format& first = followed[0];
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(first.kind, first.w, first.h), sourceBytes),
                          codec, TestSink::Create(TestSink::Accept::kRgb24, 0, false)));
  ASSERT_EQ(S_OK, g.ConnectInput());
  ASSERT_EQ(S_OK, g.ConnectOutput());
  ASSERT_EQ(S_OK, Apply(SettingsOf(codec.Get()).Get(), settings));

  struct Pushed {
    Format f;
    size_t bytes;
    uint64_t hash;  // of the core's conversion
  };
  std::vector<Pushed> pushed;  // what should come out, in order
  auto push = [&](const Format& f, const std::vector<uint8_t>& sample, const MediaType* type) {
    HRESULT hr = g.source->PushNow({sample}, false, type);
    if (!sample.empty())
      pushed.push_back({f, sample.size(), ExpectedHash(f.kind, f.w, f.h, sample, settings)});
    return hr;
  };

  const int rounds = 24, warmUp = 4;
  Usage before;
  ASSERT_FALSE(FAILED(g.control->Run()));
  for (int r = 0; r < rounds && !testing::Test::HasFatalFailure(); ++r) {
    if (r == warmUp) before = Usage::Now();
    const Format& f = followed[r % std::size(followed)];
    const long frame = InputBytes(f.kind, f.w, f.h);
    if (r > 0) {
      MediaType type = InputType(f.kind, f.w, f.h);
      ASSERT_EQ(S_OK, push(f, MakeFrame(f.kind, f.w, f.h, 1000 + r), &type)) << f;
    }
    for (long length : {0L, 1L, frame / 2, frame - 1, frame, frame + 1, 2 * frame, 4 * frame}) {
      std::vector<uint8_t> sample = MakeFrame(f.kind, f.w, f.h, r * 16 + length % 13);
      sample.resize(size_t(length), uint8_t(length));
      ASSERT_EQ(S_OK, push(f, sample, nullptr)) << f << ", " << length << " bytes";
    }
    if (r % 4 == 3) {
      MediaType type = InputType(tooLarge.kind, tooLarge.w, tooLarge.h);
      size_t sent = g.sink->SampleCount();
      HRESULT hr =
          g.source->PushNow({MakeFrame(tooLarge.kind, tooLarge.w, tooLarge.h, r)}, false, &type);
      EXPECT_TRUE(FAILED(hr)) << "a type the buffers cannot hold: " << HrString(hr);
      EXPECT_EQ(sent, g.sink->SampleCount());
      g.control->Stop();
      ASSERT_FALSE(FAILED(g.control->Run()));
    }
  }
  g.control->Stop();

  auto got = g.sink->Samples();
  ASSERT_EQ(pushed.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const Format& f = pushed[i].f;
    EXPECT_TRUE(OneFrame(got[i], f.w, f.h)) << "sample " << i << ", " << f;
    EXPECT_EQ(pushed[i].hash, got[i].hash)
        << "sample " << i << ", " << f << ", " << pushed[i].bytes << " bytes";
  }
  EXPECT_TRUE(StayedBounded(before, Usage::Now(), "hostile samples", rounds - warmUp, 0));
}

// ---- a hostile downstream ----

// The renderer refuses every sample or its allocator fails; the filter passes the refusal
// upstream, stops cleanly, and streams whole frames again once the fault is gone.
TEST(HostileDownstream, RefusedSamplesAndFailingAllocatorLeaveTheGraphUsable) {
  struct Fault {
    const char* what;
    HRESULT refusal;    // Receive's answer
    HRESULT getBuffer;  // the allocator's GetBuffer
    HRESULT commit;     // the allocator's Commit
  };
  const Fault faults[] = {
      {"Receive says S_FALSE", S_FALSE, S_OK, S_OK},
      {"Receive fails", E_FAIL, S_OK, S_OK},
      {"Receive: wrong state", VFW_E_WRONG_STATE, S_OK, S_OK},
      {"GetBuffer out of memory", S_OK, E_OUTOFMEMORY, S_OK},
      {"GetBuffer not committed", S_OK, VFW_E_NOT_COMMITTED, S_OK},
      {"Commit out of memory", S_OK, S_OK, E_OUTOFMEMORY},
  };
  const long w = 320, h = 240;
  const int rounds = 8, warmUp = 1;
  Usage before;
  int round = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const Fault& fault : faults) {
      if (round++ == warmUp) before = Usage::Now();
      Chain ch;
      // The sink offers its allocator, which can be made to fail.
      ASSERT_TRUE(ch.Make(kY422, w, h, false, LONG_MAX)) << fault.what;
      ASSERT_EQ(static_cast<IMemAllocator*>(ch.g.sink->OwnAllocator()),
                ch.g.sink->In().Notified().Get());
      RecordingAllocator* alloc = ch.g.sink->OwnAllocator();
      std::vector<std::vector<uint8_t>> frames = {MakeFrame(kY422, w, h, r),
                                                  MakeFrame(kY422, w, h, r + 1)};

      ch.g.sink->RefuseSamples(fault.refusal);
      alloc->FailGetBuffer(fault.getBuffer);
      alloc->FailCommit(fault.commit);
      if (FAILED(fault.commit)) {
        EXPECT_TRUE(FAILED(ch.g.control->Run())) << fault.what;
        ch.g.control->Stop();
      } else {
        // The source stops at the first answer that is not S_OK and ends the stream.
        EXPECT_TRUE(ch.g.RunFrames(frames, 30000)) << fault.what;
        EXPECT_EQ(0, ch.g.source->Pushed()) << fault.what;
        HRESULT expected = fault.refusal != S_OK ? fault.refusal : fault.getBuffer;
        EXPECT_EQ(expected, ch.g.source->LastReceiveResult())
            << fault.what << ": " << HrString(ch.g.source->LastReceiveResult());
      }
      EXPECT_EQ(0u, ch.g.sink->SampleCount()) << fault.what;

      ch.g.sink->RefuseSamples(S_OK);
      alloc->FailGetBuffer(S_OK);
      alloc->FailCommit(S_OK);
      ASSERT_TRUE(ch.g.RunFrames(frames, 30000)) << fault.what << ": the graph did not run again";
      auto got = ch.g.sink->Samples();
      ASSERT_EQ(frames.size(), got.size()) << fault.what;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(OneFrame(got[i], w, h)) << fault.what;
        EXPECT_EQ(ExpectedHash(kY422, w, h, frames[i], Settings()), got[i].hash) << fault.what;
      }
    }
  }
  EXPECT_TRUE(
      StayedBounded(before, Usage::Now(), "downstream faults", round - warmUp, round - warmUp));
}

}  // namespace
}  // namespace wt
