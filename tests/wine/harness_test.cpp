// The test source and sink against each other in the system's filter graph: what the tarvik
// tests rely on (frames arrive byte for byte, empty samples are really sent, the sink refuses
// what it should, end of stream reaches the graph, the recording allocator sees the request).
#include <gtest/gtest.h>

#include "harness.h"

namespace wt {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed | 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23 of each step, because the lowest bits of such a generator repeat after
    // very few steps.
    b = uint8_t(x >> 16);
  }
  return v;
}

TEST(Harness, FramesArriveUnchangedAcrossTwoRuns) {
  const long w = 64, h = 48, frameBytes = w * h * 3;
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kRGB24, w, h), frameBytes), nullptr,
                          TestSink::Create()));
  ASSERT_EQ(S_OK, g.ConnectDirect());

  for (int run = 0; run < 2; ++run) {
    std::vector<std::vector<uint8_t>> frames;
    // The first run sends three frames and the second four, so a result left over from the first
    // run would show in the count.
    for (int i = 0; i < 3 + run; ++i) frames.push_back(Bytes(frameBytes, 100 * run + i));
    // RunFrames resets the end of stream but does not clear the samples itself, so that is done
    // here for each run.
    g.sink->ClearSamples();
    ASSERT_TRUE(g.RunFrames(frames)) << "run " << run;
    EXPECT_EQ(S_OK, g.source->LastReceiveResult());
    auto got = g.sink->Samples();
    ASSERT_EQ(frames.size(), got.size()) << "run " << run;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frameBytes, got[i].length);
      EXPECT_GE(got[i].bufferSize, frameBytes);
      EXPECT_TRUE(got[i].data == frames[i]) << "run " << run << " frame " << i;
    }
  }
  // The reset in RunFrames concerns the waiting, not this counter, which is expected to add up
  // over both runs.
  EXPECT_EQ(2, g.sink->EndOfStreamCount());
}

TEST(Harness, EndOfStreamReachesTheApplicationAsEcComplete) {
  const long w = 16, h = 8;
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kRGB24, w, h), w * h * 3), nullptr,
                          TestSink::Create()));
  ASSERT_EQ(S_OK, g.ConnectDirect());
  g.source->QueueFrames({Bytes(w * h * 3, 1)});
  // Driven by hand instead of through RunFrames, because the graph's completion event is to be
  // read before Stop. Run may return S_FALSE while the change of state is still under way, so only
  // failure is ruled out.
  ASSERT_FALSE(FAILED(g.control->Run()));
  LONG code = 0;
  EXPECT_EQ(S_OK, g.events->WaitForCompletion(20000, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  g.control->Stop();
  EXPECT_EQ(1u, g.sink->SampleCount());
}

TEST(Harness, EmptyAndShortSamplesAreSentAsSuch) {
  const long w = 16, h = 8, frameBytes = w * h * 3;
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kRGB24, w, h), frameBytes), nullptr,
                          TestSink::Create()));
  ASSERT_EQ(S_OK, g.ConnectDirect());
  // A frame has 16 * 8 * 3 = 384 bytes, so this one has 192. The empty frame sent before it must
  // arrive as a sample of length 0 and not be dropped.
  std::vector<uint8_t> shortFrame = Bytes(frameBytes / 2, 7);
  ASSERT_TRUE(g.RunFrames({{}, shortFrame}));
  auto got = g.sink->Samples();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(0, got[0].length);
  EXPECT_EQ(frameBytes / 2, got[1].length);
  EXPECT_TRUE(got[1].data == shortFrame);
}

TEST(Harness, SinkRefusesWhatIsNotRgb24VideoInfo) {
  struct Case {
    const char* what;
    MediaType type;
  };
  MediaType shortFormat = InputType(kRGB24, 16, 8);
  // A VIDEOINFOHEADER has 88 bytes and its bitmap header starts at byte 48, so a block of 40 bytes
  // ends before the size and bit count.
  shortFormat.format.resize(40);
  MediaType videoInfo2 = InputType(kRGB24, 16, 8);
  // Only the format type differs from an acceptable type here, so the refusal hangs on that field
  // alone.
  videoInfo2.formattype = FORMAT_VideoInfo2;
  const Case cases[] = {
      {"Y800", InputType(kY800, 16, 8)},
      {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 16, 8, 16, MEDIASUBTYPE_YUY2.Data1, -1, FALSE)},
      {"short format block", shortFormat},
      {"VideoInfo2", videoInfo2},
  };
  for (const Case& c : cases) {
    Graph g;
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(c.type, 4096), nullptr, TestSink::Create()));
    AM_MEDIA_TYPE view = c.type.View();
    // QueryAccept says no with S_FALSE, which is a success code; a FAILED test would miss it. The
    // connection itself must then fail with a real error.
    EXPECT_EQ(S_FALSE, g.sink->In().QueryAccept(&view)) << c.what;
    EXPECT_TRUE(FAILED(g.ConnectDirect())) << c.what;
    EXPECT_FALSE(g.sink->In().IsConnected()) << c.what;
  }
}

TEST(Harness, RecordingAllocatorSeesTheRequestAndCapsTheGrant) {
  const long w = 32, h = 16, frameBytes = w * h * 3;
  {
    Graph g;
    // A cap of LONG_MAX gives the sink an allocator that records requests without cutting them
    // down.
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kRGB24, w, h), frameBytes), nullptr,
                            TestSink::Create(TestSink::Accept::kRgb24, LONG_MAX)));
    ASSERT_EQ(S_OK, g.ConnectDirect());
    auto req = g.sink->OwnAllocator()->Requests();
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ(frameBytes, req[0].cbBuffer);
    EXPECT_EQ(static_cast<IMemAllocator*>(g.sink->OwnAllocator()), g.sink->In().Notified().Get());
    ASSERT_TRUE(g.RunFrames({Bytes(frameBytes, 3)}));
    ASSERT_EQ(1u, g.sink->SampleCount());
  }
  {
    // The source refuses a grant smaller than it asked for, as a filter should.
    Graph g;
    // The frame needs 32 * 16 * 3 = 1536 bytes and the cap allows 768.
    ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kRGB24, w, h), frameBytes), nullptr,
                            TestSink::Create(TestSink::Accept::kRgb24, frameBytes / 2)));
    EXPECT_EQ(E_FAIL, g.ConnectDirect());
    EXPECT_FALSE(g.sink->In().IsConnected());
  }
}

TEST(Harness, RepeatingSourceRunsUntilAskedToStop) {
  const long w = 8, h = 4, frameBytes = w * h * 3;
  Graph g;
  // The last argument turns off keeping the data, since a repeating source may deliver many
  // samples; the comparison below uses their hashes.
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kRGB24, w, h), frameBytes), nullptr,
                          TestSink::Create(TestSink::Accept::kRgb24, 0, false)));
  ASSERT_EQ(S_OK, g.ConnectDirect());
  g.source->QueueFrames({Bytes(frameBytes, 1), Bytes(frameBytes, 2)}, true);
  ASSERT_FALSE(FAILED(g.control->Run()));
  for (DWORD start = GetTickCount(); g.sink->SampleCount() < 50 && GetTickCount() - start < 30000;)
    Sleep(1);
  // The source is asked to end first, and WaitPushed shows that it did so by itself, before Stop
  // could force it.
  g.source->RequestStop();
  EXPECT_TRUE(g.source->WaitPushed(20000));
  g.control->Stop();
  auto got = g.sink->Samples();
  ASSERT_GE(got.size(), 50u);
  std::vector<uint8_t> a = Bytes(frameBytes, 1), b = Bytes(frameBytes, 2);
  // The two queued frames alternate, so even positions must match the first and odd ones the
  // second.
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(Fnv1a((i % 2 ? b : a).data(), frameBytes), got[i].hash) << i;
}

TEST(Harness, NoticeWindowReceivesPostedNotices) {
  NoticeWindow win;
  ASSERT_NE(nullptr, win.Handle());
  // Posting from another thread puts the notice in the window's queue, where it stays until
  // PumpUntil handles it.
  std::thread poster([h = win.Handle()] { PostMessageW(h, WM_ONEPUSH_RESULT, 0, 42); });
  EXPECT_TRUE(win.PumpUntil(1, 20000));
  poster.join();
  ASSERT_EQ(1u, win.Notices().size());
  EXPECT_EQ(0u, win.Notices()[0].wParam);
  EXPECT_EQ(42, win.Notices()[0].lParam);
}

}  // namespace
}  // namespace wt
