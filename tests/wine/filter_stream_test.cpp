// Frames through source -> tarvik -> sink in the system's filter graph: the delivered bytes are
// the conversion core's, whatever the kind and settings; faulty samples; settings changed from
// another thread while frames stream; one-push notices to a client window; throughput.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "harness.h"

namespace wt {
namespace {

testing::AssertionResult SameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size())
    return testing::AssertionFailure() << "size " << got.size() << ", wanted " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i])
      return testing::AssertionFailure() << "first difference at byte " << i << " (row "
                                         << i / 3 << " pixels in): " << int(got[i]) << ", wanted "
                                         << int(want[i]);
  }
  return testing::AssertionSuccess();
}

// A running graph source -> tarvik -> sink for frames of one kind and size.
struct Chain {
  Graph g;
  ComPtr<IYuvCodecSettings> settings;
  int kind;
  long w, h;

  // The source's buffers hold a frame and some more, for oversized samples.
  testing::AssertionResult Make(int kind_, long w_, long h_, bool keepData = true,
                                long sinkAllocatorCap = 0) {
    kind = kind_;
    w = w_;
    h = h_;
    ComPtr<IBaseFilter> codec;
    HRESULT hr = CreateTarvik(&codec);
    if (FAILED(hr)) return testing::AssertionFailure() << "create: " << HrString(hr);
    settings = SettingsOf(codec.Get());
    if (!settings) return testing::AssertionFailure() << "no IYuvCodecSettings";
    hr = g.Build(TestSource::Create(InputType(kind, w, h), InputBytes(kind, w, h) + 256), codec,
                 TestSink::Create(TestSink::Accept::kRgb24, sinkAllocatorCap, keepData));
    if (FAILED(hr)) return testing::AssertionFailure() << "graph: " << HrString(hr);
    hr = g.ConnectInput();
    if (FAILED(hr)) return testing::AssertionFailure() << "input connection: " << HrString(hr);
    hr = g.ConnectOutput();
    if (FAILED(hr)) return testing::AssertionFailure() << "output connection: " << HrString(hr);
    return testing::AssertionSuccess();
  }
  long OutBytes() const { return 3 * w * h; }
};

// ---- every kind, compared with the core ----

struct ConvCase {
  int kind;
  long w, h;
  Settings settings;
  const char* label;
};

void PrintTo(const ConvCase& c, std::ostream* os) {
  *os << KindName(c.kind) << " " << c.w << "x" << c.h << " " << c.label;
}

std::string CaseName(const testing::TestParamInfo<ConvCase>& info) {
  return std::string(KindName(info.param.kind)) + "_" + std::to_string(info.param.w) + "x" +
         std::to_string(info.param.h) + "_" + info.param.label;
}

Settings Bayer(int pattern, int algorithm, int r, int g, int b, int bits = 10) {
  Settings s;
  s.nDataBits = bits;
  s.bConvert = 1;
  s.nPattern = pattern;
  s.nAlgorithm = algorithm;
  s.nRGain = r;
  s.nGGain = g;
  s.nBGain = b;
  return s;
}

std::vector<ConvCase> ConversionCases() {
  std::vector<ConvCase> cases;
  for (auto size : {std::pair<long, long>{640, 480}, std::pair<long, long>{36, 10}}) {
    for (int kind = kY411; kind <= kRGB24; ++kind)
      cases.push_back({kind, size.first, size.second, Settings(), "plain"});
    for (int kind : {kY800, kY160}) {
      cases.push_back({kind, size.first, size.second, Bayer(0, 1, 100, 100, 100), "bayer3x3_GBRG"});
      cases.push_back({kind, size.first, size.second, Bayer(3, 2, 150, 90, 120), "bayer5x5_GRBG_gains"});
    }
  }
  cases.push_back({kY160, 640, 480, [] { Settings s; s.nDataBits = 12; return s; }(), "bits12"});
  cases.push_back({kY160, 640, 480, Bayer(1, 2, 100, 100, 100, 16), "bits16_bayer5x5_BGGR"});
  cases.push_back({kY800, 640, 480, Bayer(2, 3, 100, 100, 100), "unknown_algorithm"});
  return cases;
}

class Conversion : public testing::TestWithParam<ConvCase> {};

TEST_P(Conversion, DeliversTheCoresOutputAcrossTwoRuns) {
  const ConvCase& c = GetParam();
  Chain ch;
  ASSERT_TRUE(ch.Make(c.kind, c.w, c.h));
  ASSERT_EQ(S_OK, Apply(ch.settings.Get(), c.settings));
  for (int run = 0; run < 2; ++run) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 2; ++i) frames.push_back(MakeFrame(c.kind, c.w, c.h, 10 * run + i, c.settings.nDataBits));
    ch.g.sink->ClearSamples();
    ASSERT_TRUE(ch.g.RunFrames(frames)) << "no end of stream, run " << run;
    EXPECT_EQ(S_OK, ch.g.source->LastReceiveResult()) << HrString(ch.g.source->LastReceiveResult());
    auto got = ch.g.sink->Samples();
    ASSERT_EQ(frames.size(), got.size()) << "run " << run;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(ch.OutBytes(), got[i].length) << "run " << run << " frame " << i;
      EXPECT_GE(got[i].bufferSize, ch.OutBytes());
      std::vector<uint8_t> want = Expected(c.kind, c.w, c.h, frames[i], c.settings);
      ASSERT_EQ(size_t(ch.OutBytes()), want.size()) << "the core's own byte count";
      EXPECT_TRUE(SameBytes(got[i].data, want)) << "run " << run << " frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Conversion, testing::ValuesIn(ConversionCases()), CaseName);

TEST(Stream, EndOfStreamReachesTheApplication) {
  Chain ch;
  ASSERT_TRUE(ch.Make(kY422, 64, 48));
  ch.g.source->QueueFrames({MakeFrame(kY422, 64, 48, 1)});
  ASSERT_FALSE(FAILED(ch.g.control->Run()));
  LONG code = 0;
  EXPECT_EQ(S_OK, ch.g.events->WaitForCompletion(30000, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  ch.g.control->Stop();
  EXPECT_EQ(1u, ch.g.sink->SampleCount());
}

// ---- faulty samples ----

TEST(Stream, EmptySampleProducesNoOutputSample) {
  const int kind = kY800;
  const long w = 64, h = 48;
  Chain ch;
  ASSERT_TRUE(ch.Make(kind, w, h));
  auto f0 = MakeFrame(kind, w, h, 1), f1 = MakeFrame(kind, w, h, 2);
  ASSERT_TRUE(ch.g.RunFrames({f0, {}, f1}));
  EXPECT_EQ(3, ch.g.source->Pushed()) << "the source got " << HrString(ch.g.source->LastReceiveResult());
  auto got = ch.g.sink->Samples();
  ASSERT_EQ(2u, got.size());
  EXPECT_TRUE(SameBytes(got[0].data, Expected(kind, w, h, f0, Settings())));
  EXPECT_TRUE(SameBytes(got[1].data, Expected(kind, w, h, f1, Settings())));
}

// A sample of another length than the frame: the filter converts what the sample holds and
// never reads past its data (the source fills the rest of each buffer with other bytes).
TEST(Stream, SamplesOfOtherLengthsConvertWhatTheyHold) {
  struct Case {
    const char* what;
    int kind;
    long delta;  // added to the frame size; 1 - size gives a one-byte sample
  };
  const long w = 64, h = 48;
  const Case cases[] = {
      {"Y800 half", kY800, -(w * h / 2)},  {"Y800 one byte short", kY800, -1},
      {"Y800 one byte", kY800, 1 - w * h}, {"Y800 longer", kY800, 200},
      {"Y422 half", kY422, -(w * h)},      {"Y411 one byte short", kY411, -1},
      {"Y160 odd length", kY160, -(w * 2 * 5) - 1},
      {"RGB24 half", kRGB24, -(w * h * 3 / 2)},
  };
  for (const Case& c : cases) {
    Chain ch;
    ASSERT_TRUE(ch.Make(c.kind, w, h)) << c.what;
    std::vector<uint8_t> full = MakeFrame(c.kind, w, h, 5);
    std::vector<uint8_t> sample = full;
    sample.resize(size_t(long(full.size()) + c.delta), 0x77);
    ASSERT_TRUE(ch.g.RunFrames({sample})) << c.what;
    auto got = ch.g.sink->Samples();
    ASSERT_EQ(1u, got.size()) << c.what;
    EXPECT_EQ(ch.OutBytes(), got[0].length) << c.what;
    std::vector<uint8_t> want =
        Expected(c.kind, w, h, sample, Settings(), std::min(sample.size(), full.size()));
    EXPECT_TRUE(SameBytes(got[0].data, want)) << c.what;
  }
}

TEST(Stream, DownstreamBuffersSmallerThanAFrameAreRefusedOrSkipped) {
  const long w = 160, h = 120;
  for (int kind : {kY800, kY422, kRGB24}) {
    for (long cap : {3 * w * h / 2, 3 * w * h - 4096}) {
      Chain ch;
      ComPtr<IBaseFilter> codec;
      ASSERT_EQ(S_OK, CreateTarvik(&codec));
      ASSERT_EQ(S_OK, ch.g.Build(TestSource::Create(InputType(kind, w, h, TRUE), InputBytes(kind, w, h)),
                                 codec, TestSink::Create(TestSink::Accept::kRgb24, cap)));
      ASSERT_EQ(S_OK, ch.g.ConnectInput());
      HRESULT hr = ch.g.ConnectOutput();
      if (FAILED(hr)) {
        EXPECT_EQ(E_FAIL, hr) << KindName(kind) << " cap " << cap << ": " << HrString(hr);
        continue;
      }
      std::vector<std::vector<uint8_t>> frames = {MakeFrame(kind, w, h, 1), MakeFrame(kind, w, h, 2)};
      ASSERT_TRUE(ch.g.RunFrames(frames));
      auto got = ch.g.sink->Samples();
      bool small = ch.g.sink->In().Notified().Get() ==
                   static_cast<IMemAllocator*>(ch.g.sink->OwnAllocator());
      // Into small buffers frames may only be skipped; into buffers of the filter's own
      // allocator they arrive whole.
      if (!small) {
        EXPECT_EQ(frames.size(), got.size()) << KindName(kind);
      }
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_LE(got[i].length, got[i].bufferSize);
        if (!small) {
          EXPECT_EQ(Fnv1a(Expected(kind, w, h, frames[i], Settings()).data(), 3 * w * h),
                    got[i].hash);
        }
      }
    }
  }
}

// ---- settings from another thread ----

TEST(Stream, SettingsChangedWhileStreamingNeverMixWithinAFrame) {
  const int kind = kY800;
  const long w = 640, h = 480;
  Chain ch;
  ASSERT_TRUE(ch.Make(kind, w, h, false));
  const Settings states[] = {Bayer(0, 1, 100, 100, 100), Bayer(2, 1, 180, 60, 140),
                             Bayer(1, 2, 40, 250, 90)};
  const std::vector<uint8_t> frames[] = {MakeFrame(kind, w, h, 21), MakeFrame(kind, w, h, 22)};
  // Hashes of every (frame, settings state) output; a mixed frame matches none of them.
  uint64_t want[2][3];
  for (int f = 0; f < 2; ++f)
    for (int s = 0; s < 3; ++s) {
      auto e = Expected(kind, w, h, frames[f], states[s]);
      want[f][s] = Fnv1a(e.data(), e.size());
    }
  ASSERT_EQ(S_OK, Apply(ch.settings.Get(), states[0]));

  const int frameCount = 60;
  std::atomic<bool> done{false};
  std::atomic<int> changes{0};
  // The client thread uses its own reference, as a client of the interface would.
  ComPtr<IYuvCodecSettings> clientRef = ch.settings;
  std::thread client([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 1; !done.load(); ++i) {
      Apply(clientRef.Get(), states[i % 3]);
      changes.fetch_add(1);
      if (i % 64 == 0) Sleep(0);
    }
    CoUninitialize();
  });
  bool ended = ch.g.RunFrames({frames[0], frames[1]}, 60000, frameCount);
  done = true;
  client.join();
  ASSERT_TRUE(ended);

  auto got = ch.g.sink->Samples();
  ASSERT_EQ(size_t(frameCount), got.size());
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < frameCount; ++i) {
    EXPECT_EQ(ch.OutBytes(), got[i].length);
    int match = -1;
    for (int s = 0; s < 3; ++s)
      if (got[i].hash == want[i % 2][s]) match = s;
    EXPECT_NE(-1, match) << "frame " << i << " matches no settings state";
    if (match >= 0) ++seen[match];
  }
  std::printf("[ info ] %d settings changes during %d frames; frames per state: %d %d %d\n",
              changes.load(), frameCount, seen[0], seen[1], seen[2]);
}

// ---- one-push notices ----

// A Bayer frame whose sites of one row parity and column parity are darker than the rest.
std::vector<uint8_t> TintedMosaic(long w, long h) {
  std::vector<uint8_t> f(size_t(w * h), 120);
  for (long y = 1; y < h; y += 2)
    for (long x = 0; x < w; x += 2) f[size_t(y * w + x)] = 70;
  return f;
}

TEST(OnePush, NoticeReachesTheClientWindowAndClearsTheRequest) {
  struct Case {
    const char* what;
    bool grey;  // grey frame: balanced at once; otherwise a tinted mosaic
  };
  for (const Case& c : {Case{"grey", true}, Case{"tinted", false}}) {
    const long w = 64, h = 48;
    Chain ch;
    ASSERT_TRUE(ch.Make(kY800, w, h, false)) << c.what;
    NoticeWindow win;
    ASSERT_NE(nullptr, win.Handle());
    Settings s = Bayer(0, 1, 100, 100, 100);
    s.bOnePush = 1;
    s.nNotifyTag = 4711;
    s.hNotifyWnd = win.Handle();
    std::vector<uint8_t> frame = c.grey ? Uniform(size_t(w * h), 128) : TintedMosaic(w, h);
    ch.g.source->QueueFrames({frame}, true);
    ASSERT_FALSE(FAILED(ch.g.control->Run()));
    ASSERT_EQ(S_OK, Apply(ch.settings.Get(), s));
    bool arrived = win.PumpUntil(1, 30000);
    ch.g.source->RequestStop();
    ch.g.source->WaitPushed(30000);
    ch.g.control->Stop();
    ASSERT_TRUE(arrived) << c.what << ": no WM_ONEPUSH_RESULT";
    EXPECT_EQ(0u, win.Notices()[0].wParam) << c.what;
    EXPECT_EQ(4711, win.Notices()[0].lParam) << c.what;

    INT32 bits = 0;
    CodecSettings cs = {};
    ASSERT_EQ(S_OK, ch.settings->GetSettings(&bits, &cs));
    EXPECT_EQ(0, cs.bOnePush) << c.what;
    EXPECT_EQ(100, cs.nGGain) << c.what;
    if (c.grey) {
      EXPECT_EQ(100, cs.nRGain);
      EXPECT_EQ(100, cs.nBGain);
    } else {
      EXPECT_TRUE(cs.nRGain > 100 || cs.nBGain > 100)
          << "gains " << cs.nRGain << " " << cs.nBGain << " did not move towards balance";
    }
  }
}

TEST(OnePush, RequestWithBayerOffIsAnsweredOnEveryFrameAndStaysPending) {
  const long w = 64, h = 48;
  Chain ch;
  ASSERT_TRUE(ch.Make(kY800, w, h, false));
  NoticeWindow win;
  Settings s;
  s.bOnePush = 1;
  s.nNotifyTag = 99;
  s.hNotifyWnd = win.Handle();
  ASSERT_EQ(S_OK, Apply(ch.settings.Get(), s));
  std::vector<std::vector<uint8_t>> frames(3, MakeFrame(kY800, w, h, 3));
  ASSERT_TRUE(ch.g.RunFrames(frames));
  EXPECT_TRUE(win.PumpUntil(3, 30000));
  win.PumpPending();
  ASSERT_EQ(3u, win.Notices().size());
  for (const auto& n : win.Notices()) {
    EXPECT_EQ(0u, n.wParam);
    EXPECT_EQ(99, n.lParam);
  }
  INT32 bits = 0;
  CodecSettings cs = {};
  ASSERT_EQ(S_OK, ch.settings->GetSettings(&bits, &cs));
  EXPECT_EQ(1, cs.bOnePush);
  // The frames themselves are plain grey conversions.
  auto got = ch.g.sink->Samples();
  ASSERT_EQ(3u, got.size());
  auto e = Expected(kY800, w, h, frames[0], s);
  EXPECT_EQ(Fnv1a(e.data(), e.size()), got[0].hash);
}

TEST(OnePush, ANullWindowKeepsTheWindowRegisteredBefore) {
  const long w = 64, h = 48;
  Chain ch;
  ASSERT_TRUE(ch.Make(kY800, w, h, false));
  NoticeWindow win;
  Settings first = Bayer(0, 1, 100, 100, 100);
  first.nNotifyTag = 5;
  first.hNotifyWnd = win.Handle();
  ASSERT_EQ(S_OK, Apply(ch.settings.Get(), first));
  Settings second = first;
  second.bOnePush = 1;
  second.nNotifyTag = 0;
  second.hNotifyWnd = nullptr;
  ASSERT_EQ(S_OK, Apply(ch.settings.Get(), second));
  ch.g.source->QueueFrames({Uniform(size_t(w * h), 90)}, true);
  ASSERT_FALSE(FAILED(ch.g.control->Run()));
  bool arrived = win.PumpUntil(1, 30000);
  ch.g.source->RequestStop();
  ch.g.source->WaitPushed(30000);
  ch.g.control->Stop();
  ASSERT_TRUE(arrived) << "the notice did not reach the window given first";
  EXPECT_EQ(0u, win.Notices()[0].wParam);
  EXPECT_EQ(0, win.Notices()[0].lParam) << "the tag is the one of the last call";
}

// ---- throughput (printed, not asserted) ----

TEST(Throughput, SeveralHundredVgaFrames) {
  struct Case {
    const char* what;
    int kind;
    Settings settings;
  };
  const Case cases[] = {{"Y422", kY422, Settings()},
                        {"Y800 + Bayer 5x5", kY800, Bayer(0, 2, 100, 100, 100)}};
  const long w = 640, h = 480;
  const int count = 300;
  for (const Case& c : cases) {
    Chain ch;
    ASSERT_TRUE(ch.Make(c.kind, w, h, false)) << c.what;
    ASSERT_EQ(S_OK, Apply(ch.settings.Get(), c.settings));
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(MakeFrame(c.kind, w, h, 100 + i));
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(ch.g.RunFrames(frames, 300000, count)) << c.what;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto got = ch.g.sink->Samples();
    ASSERT_EQ(size_t(count), got.size()) << c.what;
    for (int i = 0; i < 4; ++i) {
      auto e = Expected(c.kind, w, h, frames[i], c.settings);
      EXPECT_EQ(Fnv1a(e.data(), e.size()), got[i].hash) << c.what << " frame " << i;
    }
    for (const auto& g : got) EXPECT_EQ(3 * w * h, g.length);
    std::printf("[ fps  ] %s 640x480 through the graph: %d frames in %.2f s = %.1f frames/s\n",
                c.what, count, s, count / s);
  }
}

}  // namespace
}  // namespace wt
