// Frames through source -> tarvik -> sink in the system's filter graph: the delivered bytes are
// the conversion core's, whatever the kind and settings; faulty samples; settings changed from
// another thread while frames stream; one-push notices to a client window; throughput.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "harness.h"
// After the platform headers harness.h brings.
#include <dvdmedia.h>

namespace wt {
namespace {

// Compares sizes first, so that the loop may index both vectors with one bound. It stops at the
// first differing byte; i / 3 turns its index into a pixel index counted from the start of the
// buffer, at three bytes per RGB24 pixel.
testing::AssertionResult SameBytes(const std::vector<uint8_t>& got,
                                   const std::vector<uint8_t>& want) {
  if (got.size() != want.size())
    return testing::AssertionFailure() << "size " << got.size() << ", wanted " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i])
      return testing::AssertionFailure()
             << "first difference at byte " << i << " (row " << i / 3
             << " pixels in): " << int(got[i]) << ", wanted " << int(want[i]);
  }
  return testing::AssertionSuccess();
}

// ---- every kind, compared with the core ----

struct ConvCase {
  int kind;
  long w, h;
  Settings settings;
  // Ends up in the test's name through CaseName, so it may hold letters, digits and underscores,
  // and has to differ between cases of the same kind and size, because gtest wants unique
  // parameter names.
  const char* label;
};

// gtest finds this overload by argument-dependent lookup and uses it in failure messages; without
// it a case would be shown as raw bytes. It must stay in the namespace of ConvCase.
void PrintTo(const ConvCase& c, std::ostream* os) {
  *os << KindName(c.kind) << " " << c.w << "x" << c.h << " " << c.label;
}

// Joins kind, size and label with underscores, as in KindName's text followed by
// "_36x10_bayer3x3_GBRG". The text of KindName has to obey the same character rule as the label.
std::string CaseName(const testing::TestParamInfo<ConvCase>& info) {
  return std::string(KindName(info.param.kind)) + "_" + std::to_string(info.param.w) + "x" +
         std::to_string(info.param.h) + "_" + info.param.label;
}

// Settings with the Bayer conversion switched on. The one-push and notice fields keep the defaults
// of Settings; the one-push tests fill them in afterwards. bits defaults to 10 and is passed
// explicitly for the 12 and 16 bit cases.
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
    // Counts through the integer values of the kinds, so a kind numbered outside kY411 to kRGB24
    // gets no plain case until this range is changed.
    for (int kind = kY411; kind <= kRGB24; ++kind)
      cases.push_back({kind, size.first, size.second, Settings(), "plain"});
    for (int kind : {kY800, kY160}) {
      cases.push_back({kind, size.first, size.second, Bayer(0, 1, 100, 100, 100), "bayer3x3_GBRG"});
      cases.push_back(
          {kind, size.first, size.second, Bayer(3, 2, 150, 90, 120), "bayer5x5_GRBG_gains"});
    }
  }
  cases.push_back({kY160, 640, 480,
                   [] {
                     Settings s;
                     s.nDataBits = 12;
                     return s;
                   }(),
                   "bits12"});
  cases.push_back({kY160, 640, 480, Bayer(1, 2, 100, 100, 100, 16), "bits16_bayer5x5_BGGR"});
  // The expected bytes come from the core here as well, so the case holds the filter to whatever
  // the core does with algorithm 4 and does not spell out a result of its own.
  cases.push_back({kY800, 640, 480, Bayer(2, 4, 100, 100, 100), "unknown_algorithm"});
  // 2 MP and more: the filter converts these on several threads.
  cases.push_back({kY800, 1928, 1040, Bayer(1, 2, 150, 90, 120), "threads_bayer5x5_BGGR"});
  // 2000 x 1000 is exactly 2,000,000 pixels, the lower edge of the range named above. The
  // neighbouring cases lie just over it, with 1928 x 1040 = 2,005,120 and 2048 x 1000 = 2,048,000
  // pixels.
  cases.push_back({kY160, 2000, 1000, Bayer(2, 1, 100, 100, 100, 12), "threads_bits12_bayer3x3"});
  cases.push_back({kY422, 2048, 1000, Settings(), "threads_plain"});
  return cases;
}

class Conversion : public testing::TestWithParam<ConvCase> {};

// Runs the same graph twice without rebuilding it, so state left over from the first run shows up
// as wrong bytes, a wrong count or a missing end of stream in the second.
TEST_P(Conversion, DeliversTheCoresOutputAcrossTwoRuns) {
  const ConvCase& c = GetParam();
  Chain ch;
  ASSERT_TRUE(ch.Make(c.kind, c.w, c.h));
  ASSERT_EQ(S_OK, Apply(ch.settings.Get(), c.settings));
  for (int run = 0; run < 2; ++run) {
    std::vector<std::vector<uint8_t>> frames;
    // The number given to MakeFrame is 0 and 1 in the first run and 10 and 11 in the second. No
    // number repeats, so that a frame delivered late or twice can be told from the wanted one.
    for (int i = 0; i < 2; ++i)
      frames.push_back(MakeFrame(c.kind, c.w, c.h, 10 * run + i, c.settings.nDataBits));
    // Drops the samples of the previous run; the count and the indexes below refer to the frames
    // of this run alone.
    ch.g.sink->ClearSamples();
    ASSERT_TRUE(ch.g.RunFrames(frames)) << "no end of stream, run " << run;
    EXPECT_EQ(S_OK, ch.g.source->LastReceiveResult()) << HrString(ch.g.source->LastReceiveResult());
    auto got = ch.g.sink->Samples();
    ASSERT_EQ(frames.size(), got.size()) << "run " << run;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(ch.OutBytes(), got[i].length) << "run " << run << " frame " << i;
      // The buffer may be larger than a frame, as the allocator decides its size, whereas the
      // length set on the sample has to be exact.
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
  // Run may return S_FALSE while filters are still changing state. That is a success code, hence
  // the test with FAILED instead of a comparison with S_OK.
  ASSERT_FALSE(FAILED(ch.g.control->Run()));
  LONG code = 0;
  // Waits on the graph's own event interface, as an application would. EC_COMPLETE gets there only
  // if the end of stream has passed through the codec and the sink has reported it to the graph.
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
  // The empty sample sits between two good ones. Three pushed and two delivered shows that it
  // neither stops the source nor yields a frame, and the second picture must still match f1
  // afterwards.
  ASSERT_TRUE(ch.g.RunFrames({f0, {}, f1}));
  EXPECT_EQ(3, ch.g.source->Pushed())
      << "the source got " << HrString(ch.g.source->LastReceiveResult());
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
    // With w * h = 3072, "Y800 half" leaves 1536 bytes and "Y800 one byte" leaves 3072 + 1 - 3072
    // = 1. The Y160 case takes away five rows of 128 bytes and one byte more, 641 in all, so that
    // the sample ends in the middle of a pixel.
    long delta;  // added to the frame size; 1 - size gives a one-byte sample
  };
  const long w = 64, h = 48;
  const Case cases[] = {
      {"Y800 half", kY800, -(w * h / 2)},
      {"Y800 one byte short", kY800, -1},
      {"Y800 one byte", kY800, 1 - w * h},
      {"Y800 longer", kY800, 200},
      {"Y422 half", kY422, -(w * h)},
      {"Y411 one byte short", kY411, -1},
      {"Y160 odd length", kY160, -(w * 2 * 5) - 1},
      {"RGB24 half", kRGB24, -(w * h * 3 / 2)},
  };
  for (const Case& c : cases) {
    Chain ch;
    ASSERT_TRUE(ch.Make(c.kind, w, h)) << c.what;
    std::vector<uint8_t> full = MakeFrame(c.kind, w, h, 5);
    std::vector<uint8_t> sample = full;
    // A negative delta cuts the frame off; a positive one appends bytes of 0x77, which must not
    // show in the output.
    sample.resize(size_t(long(full.size()) + c.delta), 0x77);
    ASSERT_TRUE(ch.g.RunFrames({sample})) << c.what;
    auto got = ch.g.sink->Samples();
    ASSERT_EQ(1u, got.size()) << c.what;
    EXPECT_EQ(ch.OutBytes(), got[0].length) << c.what;
    // The last argument is the number of bytes the core may use. For the longer Y800 sample that
    // is min(3272, 3072) = 3072, for the half one 1536. The output keeps the full frame length
    // either way.
    std::vector<uint8_t> want =
        Expected(c.kind, w, h, sample, Settings(), std::min(sample.size(), full.size()));
    EXPECT_TRUE(SameBytes(got[0].data, want)) << c.what;
  }
}

TEST(Stream, DownstreamBuffersSmallerThanAFrameAreRefusedOrSkipped) {
  const long w = 160, h = 120;
  for (int kind : {kY800, kY422, kRGB24}) {
    // A whole output frame takes 3 * 160 * 120 = 57600 bytes; the two caps are 28800 and 53504, so
    // one buffer is far too small and the other falls short by 4096 bytes.
    for (long cap : {3 * w * h / 2, 3 * w * h - 4096}) {
      Chain ch;
      ComPtr<IBaseFilter> codec;
      ASSERT_EQ(S_OK, CreateTarvik(&codec));
      ASSERT_EQ(S_OK,
                ch.g.Build(TestSource::Create(InputType(kind, w, h, TRUE), InputBytes(kind, w, h)),
                           codec, TestSink::Create(TestSink::Accept::kRgb24, cap)));
      ASSERT_EQ(S_OK, ch.g.ConnectInput());
      HRESULT hr = ch.g.ConnectOutput();
      // Refusing the connection is one permitted outcome, but then with E_FAIL. If the connection
      // is made, the checks below depend on whose allocator was agreed on.
      if (FAILED(hr)) {
        EXPECT_EQ(E_FAIL, hr) << KindName(kind) << " cap " << cap << ": " << HrString(hr);
        continue;
      }
      std::vector<std::vector<uint8_t>> frames = {MakeFrame(kind, w, h, 1),
                                                  MakeFrame(kind, w, h, 2)};
      ASSERT_TRUE(ch.g.RunFrames(frames));
      auto got = ch.g.sink->Samples();
      bool small = ch.g.sink->In().Notified().Get() ==
                   static_cast<IMemAllocator*>(ch.g.sink->OwnAllocator());
      // Into small buffers frames may only be skipped; into buffers of the filter's own
      // allocator they arrive whole.
      if (!small) {
        EXPECT_EQ(frames.size(), got.size()) << KindName(kind);
      }
      // Contents are compared only when the buffers are not the sink's own. Frames may be skipped
      // in small buffers, and got[i] would then no longer belong to frames[i].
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

// 16-bit frames with data bits the conversion cannot use: the frame that comes out is black,
// never what the output buffer (or the scratch plane behind the demosaic) held from before. One
// buffer from the system's allocator, so a stale frame would be the previous one.
TEST(Stream, Y160WithUnusableDataBitsIsDeliveredBlack) {
  const long w = 64, h = 48;
  const INT32 unusable[] = {0, 8, 9, 15, 17, 32, -1, INT_MIN, INT_MAX};
  for (bool bayer : {false, true}) {
    for (INT32 bits : unusable) {
      std::string what = std::string(bayer ? "Bayer, " : "") + "data bits " + std::to_string(bits);
      Chain ch;
      ASSERT_TRUE(ch.Make(kY160, w, h)) << what;
      // The usable settings for the first picture. bad is a copy that differs in nDataBits alone,
      // so a change in the output can be put down to that field.
      Settings good = bayer ? Bayer(0, 1, 100, 100, 100) : Settings();
      Settings bad = good;
      bad.nDataBits = bits;
      ASSERT_EQ(S_OK, Apply(ch.settings.Get(), good)) << what;
      std::vector<uint8_t> picture = MakeFrame(kY160, w, h, 31);

      ch.g.sink->ResetEndOfStream();
      ASSERT_FALSE(FAILED(ch.g.control->Run())) << what;
      EXPECT_EQ(S_OK, ch.g.source->PushNow({picture}, false)) << what;
      ASSERT_EQ(S_OK, Apply(ch.settings.Get(), bad)) << what;
      // The settings change between two pushes into the running graph, so the second frame meets
      // whatever the first left in the buffers. Passing true marks the last push, after which the
      // end of stream is awaited.
      EXPECT_EQ(S_OK, ch.g.source->PushNow({Uniform(size_t(InputBytes(kY160, w, h)), 0)}, true))
          << what;
      EXPECT_TRUE(ch.g.sink->WaitEndOfStream(30000)) << what;
      ch.g.control->Stop();

      auto got = ch.g.sink->Samples();
      ASSERT_EQ(2u, got.size()) << what;
      std::vector<uint8_t> first = Expected(kY160, w, h, picture, good);
      // If the first picture were black itself, its leftover bytes could not be told from the
      // black frame wanted next, and the test would prove nothing.
      ASSERT_NE(Uniform(first.size(), 0), first) << what << ": the first picture must not be black";
      EXPECT_TRUE(SameBytes(got[0].data, first)) << what;
      EXPECT_EQ(ch.OutBytes(), got[1].length) << what;
      EXPECT_TRUE(SameBytes(got[1].data, Uniform(size_t(ch.OutBytes()), 0))) << what;

      INT32 readBits = 0;
      CodecSettings cs = {};
      // The value must come back as it was set, INT_MIN and INT_MAX included: unusable data bits
      // are dealt with during conversion, not by clamping or refusing the setting.
      ASSERT_EQ(S_OK, ch.settings->GetSettings(&readBits, &cs)) << what;
      EXPECT_EQ(bits, readBits) << what << ": the setting reads back as set";
    }
  }
}

// ---- a media type carried by a sample ----

testing::AssertionResult IsVideo(const MediaType& t, const GUID& subtype, long w, long h) {
  if (!t.Vih()) return testing::AssertionFailure() << "no VIDEOINFOHEADER";
  if (t.subtype != subtype)
    return testing::AssertionFailure()
           << "subtype " << GuidString(t.subtype) << ", wanted " << GuidString(subtype);
  // Width and height are compared with their signs. A top-down bitmap, whose biHeight is negative,
  // does not match a positive h.
  const BITMAPINFOHEADER& bmi = t.Vih()->bmiHeader;
  if (bmi.biWidth != w || bmi.biHeight != h)
    return testing::AssertionFailure()
           << bmi.biWidth << "x" << bmi.biHeight << ", wanted " << w << "x" << h;
  return testing::AssertionSuccess();
}

// A sample announces another kind or size. One the filter can follow changes the conversion,
// the input pin's type and, with another size, the output's type, which the first frame made in
// it carries downstream; one it cannot follow is refused by QueryAccept and by Receive and
// changes nothing: the stream goes on as before once restarted.
TEST(Stream, ATypeOnASampleIsFollowedEverywhereOrRefusedWhole) {
  struct Case {
    const char* what;
    int kind;
    long w, h;
    int newKind;
    long newW, newH;
    // Makes the sink insist on the connected size. 128x96 needs 36864 output bytes and would fit
    // the buffers, so in that case the refusal comes from the sink's choice and not from lack of
    // room.
    bool sinkKeepsSize;
    bool followed;
    bool videoInfo2 = false;  // the new type's format block is a VIDEOINFOHEADER2's
  };
  // The output buffers hold one frame of the connected size (at least 100000 bytes, as the
  // source's samples vary in size).
  const Case cases[] = {
      {"Y800 640x480 to 1280x960: larger than the buffers", kY800, 640, 480, kY800, 1280, 960,
       false, false},
      {"Y800 640x480 to Y422 1280x960", kY800, 640, 480, kY422, 1280, 960, false, false},
      {"Y800 64x48 to 128x96, the renderer keeps its size", kY800, 64, 48, kY800, 128, 96, true,
       false},
      {"Y800 640x480 to 320x240", kY800, 640, 480, kY800, 320, 240, false, true},
      {"Y800 64x48 to 128x96 within the buffers", kY800, 64, 48, kY800, 128, 96, false, true},
      {"Y422 64x48 to Y160 96x64", kY422, 64, 48, kY160, 96, 64, false, true},
      {"Y800 640x480 to Y422 640x480", kY800, 640, 480, kY422, 640, 480, false, true},
      {"Y800 640x480 to Y422 640x480, the renderer keeps its size", kY800, 640, 480, kY422, 640,
       480, true, true},
      {"Y800 640x480 to Y800 320x240 in VideoInfo2", kY800, 640, 480, kY800, 320, 240, false,
       false, true},
  };
  for (const Case& c : cases) {
    ComPtr<IBaseFilter> codec;
    ASSERT_EQ(S_OK, CreateTarvik(&codec));
    Graph g;
    // The source's buffers must hold a frame of either type, otherwise the push itself would fail
    // before the filter saw the new type. From Y800 640x480 to 1280x960 that means 1228800 bytes
    // instead of 307200.
    long sourceBytes =
        std::max(InputBytes(c.kind, c.w, c.h), InputBytes(c.newKind, c.newW, c.newH));
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(c.kind, c.w, c.h), sourceBytes), codec,
                            TestSink::Create(c.sinkKeepsSize ? TestSink::Accept::kRgb24SameSize
                                                             : TestSink::Accept::kRgb24)))
        << c.what;
    ASSERT_EQ(S_OK, g.ConnectInput()) << c.what;
    ASSERT_EQ(S_OK, g.ConnectOutput()) << c.what;
    ComPtr<IPin> in = g.CodecPin(PINDIR_INPUT), out = g.CodecPin(PINDIR_OUTPUT);

    MediaType newType = InputType(c.newKind, c.newW, c.newH);
    if (c.videoInfo2) {
      newType.formattype = FORMAT_VideoInfo2;
      // resize keeps the bytes already there and fills the rest with zeros. It has to come before
      // View(), whose result is valid only while newType stays unchanged.
      newType.format.resize(sizeof(VIDEOINFOHEADER2));
    }
    AM_MEDIA_TYPE view = newType.View();
    // S_FALSE is how QueryAccept says no, yet it counts as a success code. Comparing the exact
    // value is what tells the two answers apart.
    EXPECT_EQ(c.followed ? S_OK : S_FALSE, in->QueryAccept(&view)) << c.what;
    // Asking changes nothing.
    EXPECT_TRUE(IsVideo(PinType(in.Get()), KindSubtype(c.kind), c.w, c.h)) << c.what;
    EXPECT_TRUE(IsVideo(PinType(out.Get()), MEDIASUBTYPE_RGB24, c.w, c.h)) << c.what;

    std::vector<uint8_t> changed = MakeFrame(c.newKind, c.newW, c.newH, 3);
    std::vector<uint8_t> next = MakeFrame(c.newKind, c.newW, c.newH, 4);
    g.sink->ResetEndOfStream();
    ASSERT_FALSE(FAILED(g.control->Run())) << c.what;
    // Only this sample carries the new type. The later push of next passes none, so it also checks
    // that the type stays in force for the samples after it.
    HRESULT hr = g.source->PushNow({changed}, false, &newType);
    if (!c.followed) {
      g.control->Stop();
      EXPECT_TRUE(FAILED(hr)) << c.what << ": " << HrString(hr);
      EXPECT_EQ(0u, g.sink->SampleCount()) << c.what;
      EXPECT_TRUE(IsVideo(PinType(in.Get()), KindSubtype(c.kind), c.w, c.h)) << c.what;
      EXPECT_TRUE(IsVideo(PinType(out.Get()), MEDIASUBTYPE_RGB24, c.w, c.h)) << c.what;
      // Restarted, frames of the connected type convert as before.
      std::vector<uint8_t> old = MakeFrame(c.kind, c.w, c.h, 5);
      // Runs the graph again after the refusal. No sample had arrived before, so the single one
      // found now stems from this run and must have the old size and contents.
      ASSERT_TRUE(g.RunFrames({old})) << c.what;
      auto got = g.sink->Samples();
      ASSERT_EQ(1u, got.size()) << c.what;
      EXPECT_EQ(3 * c.w * c.h, got[0].length) << c.what;
      EXPECT_TRUE(SameBytes(got[0].data, Expected(c.kind, c.w, c.h, old, Settings()))) << c.what;
      continue;
    }
    EXPECT_EQ(S_OK, hr) << c.what << ": " << HrString(hr);
    EXPECT_EQ(S_OK, g.source->PushNow({next}, true)) << c.what;
    EXPECT_TRUE(g.sink->WaitEndOfStream(30000)) << c.what;
    g.control->Stop();

    auto got = g.sink->Samples();
    ASSERT_EQ(2u, got.size()) << c.what;
    // A change of kind alone, such as Y800 to Y422 at 640x480, leaves the RGB24 output type as it
    // was, so no type is expected on the frame. With a new size the first frame carries one and
    // the second does not.
    const bool resized = c.newW != c.w || c.newH != c.h;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(3 * c.newW * c.newH, got[i].length) << c.what << " frame " << i;
      EXPECT_TRUE(SameBytes(got[i].data,
                            Expected(c.newKind, c.newW, c.newH, i ? next : changed, Settings())))
          << c.what << " frame " << i;
    }
    EXPECT_EQ(resized, got[0].typed) << c.what << ": the first frame of a new size says so";
    if (got[0].typed) {
      EXPECT_TRUE(IsVideo(got[0].type, MEDIASUBTYPE_RGB24, c.newW, c.newH)) << c.what;
    }
    EXPECT_FALSE(got[1].typed) << c.what;
    EXPECT_TRUE(IsVideo(PinType(in.Get()), KindSubtype(c.newKind), c.newW, c.newH)) << c.what;
    EXPECT_TRUE(IsVideo(PinType(out.Get()), MEDIASUBTYPE_RGB24, c.newW, c.newH)) << c.what;
    EXPECT_TRUE(IsVideo(g.sink->In().ConnectedType(), MEDIASUBTYPE_RGB24, c.newW, c.newH))
        << c.what;
  }
}

// ---- settings from another thread ----

TEST(Stream, SettingsChangedWhileStreamingNeverMixWithinAFrame) {
  const int kind = kY800;
  const long w = 640, h = 480;
  Chain ch;
  ASSERT_TRUE(ch.Make(kind, w, h, false));
  // The three states differ in pattern and gains, so their results for one frame can be told apart
  // by hash, and a frame converted with parts of two states matches neither.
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
  // Starts at i = 1 because states[0] is in force already, then cycles through 1, 2, 0. COM is
  // initialised per thread, so this thread does it for itself and undoes it before it ends.
  std::thread client([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 1; !done.load(); ++i) {
      Apply(clientRef.Get(), states[i % 3]);
      changes.fetch_add(1);
      if (i % 64 == 0) Sleep(0);
    }
    CoUninitialize();
  });
  // The result is kept and asserted after the join. An ASSERT here would return with the thread
  // still joinable, and the destructor of std::thread would end the whole process.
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
    // The two frames alternate over the 60 pushes, so output i belongs to frames[i % 2]. It may
    // match any of the three states, since the moment of a change is up to the scheduler.
    for (int s = 0; s < 3; ++s)
      if (got[i].hash == want[i % 2][s]) match = s;
    EXPECT_NE(-1, match) << "frame " << i << " matches no settings state";
    if (match >= 0) ++seen[match];
  }
  // Printed and not asserted, because how the frames spread over the states depends on timing.
  std::printf("[ info ] %d settings changes during %d frames; frames per state: %d %d %d\n",
              changes.load(), frameCount, seen[0], seen[1], seen[2]);
}

// ---- one-push notices ----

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
    // The request is made while the graph is already running, so it has to take effect on a stream
    // in progress.
    ASSERT_EQ(S_OK, Apply(ch.settings.Get(), s));
    // The window belongs to this thread, so its messages arrive only while this thread pumps them;
    // simply sleeping here would never see the notice.
    bool arrived = win.PumpUntil(1, 30000);
    // The source is told to stop and waited for before the graph stops. The check of arrived comes
    // after that, so a missing notice does not leave the graph streaming when the test returns.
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
      // Which colour is lifted depends on the tint, so one of the two gains above 100 is enough.
      // Green must stay at 100 in both cases.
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
  // Picks up whatever is still waiting after the third notice, so that a surplus one makes the
  // exact count below fail.
  win.PumpPending();
  ASSERT_EQ(3u, win.Notices().size());
  for (const auto& n : win.Notices()) {
    EXPECT_EQ(0u, n.wParam);
    EXPECT_EQ(99, n.lParam);
  }
  INT32 bits = 0;
  CodecSettings cs = {};
  ASSERT_EQ(S_OK, ch.settings->GetSettings(&bits, &cs));
  // Unlike in the test above, where the request is cleared once answered, it stays set here
  // because no Bayer conversion is on to balance.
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
  // Tag and window are treated differently: the notice must carry 0 and not the 5 of the first
  // call, while the null window leaves the earlier one in place.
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
    // The input frames are made before the clock starts and the expected ones after it stops, so
    // the time covers the run of the graph, its start and end included.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(ch.g.RunFrames(frames, 300000, count)) << c.what;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto got = ch.g.sink->Samples();
    ASSERT_EQ(size_t(count), got.size()) << c.what;
    // Checks one pass through the four frames by hash; they repeat 75 times in 300 pushes. The
    // loop below checks the length of all samples.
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
