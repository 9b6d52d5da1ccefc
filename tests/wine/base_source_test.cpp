// CSource and CSourceStream through a tiny source that numbers its frames, connected to the test
// sink in the system's filter graph: samples and their times, start/stop cycles, a stop while the
// streaming thread waits for a buffer, failures of the hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>

#include "harness.h"
#include "streams.h"

namespace wt {
namespace {

// {3D51A6E2-94C7-4B0E-A6F8-5C2E17B9D402}
const CLSID CLSID_CountingSource = {
    0x3d51a6e2, 0x94c7, 0x4b0e, {0xa6, 0xf8, 0x5c, 0x2e, 0x17, 0xb9, 0xd4, 0x02}};

// Three bytes a pixel for RGB24: 16 * 8 * 3 = 384. A row takes 48 bytes, already a multiple of
// four, so no row padding has to be added.
constexpr long kW = 16, kH = 8, kFrameBytes = kW * kH * 3;
constexpr REFERENCE_TIME kFrameTime = 333333;  // what InputType puts in AvgTimePerFrame
// The tests compare with this exact code, so the base class has to hand a hook's failure on
// unchanged.
constexpr HRESULT kFault = E_ABORT;

// Frame n is filled with the byte n.
class CountingStream : public CSourceStream {
 public:
  CountingStream(HRESULT* phr, CSource* pFilter)
      : CSourceStream(L"counting stream", phr, pFilter, L"Out") {}

  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    AM_MEDIA_TYPE view = m_type.View();
    return pmt->Set(view);
  }
  // A refusal is S_FALSE, which counts as a success code, so a caller has to compare with S_OK.
  // The three GUIDs are compared; the dimensions in the format block are not.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return *pmt->Type() == m_type.majortype && *pmt->Subtype() == m_type.subtype &&
                   *pmt->FormatType() == m_type.formattype
               ? S_OK
               : S_FALSE;
  }
  // The count of two matters to the test that blocks the thread: a sink holding two samples leaves
  // no buffer for the third frame.
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
    return SetBuffers(pAlloc, pProps, 2, kFrameBytes);
  }

  HRESULT FillBuffer(IMediaSample* pSample) override {
    // Counts calls, not delivered frames: the call that ends or fails the stream is included. With
    // m_nEndAt = 5, calls 0 to 4 fill a buffer and the sixth returns S_FALSE, leaving the counter
    // at 6.
    int n = m_cFilled++;
    if (m_nEndAt >= 0 && n == m_nEndAt) return S_FALSE;
    if (m_nFailAt >= 0 && n == m_nFailAt) return kFault;
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    std::memset(p, n & 0xFF, kFrameBytes);
    pSample->SetActualDataLength(kFrameBytes);
    // A live source paces itself; a stop ends the wait.
    if (m_bPaced) WaitForStop(2);
    return S_OK;
  }
  // Restarting the count here makes each start number its frames from 0 again. m_cCreates goes up
  // before the fault is returned, so a failed start is counted too.
  HRESULT OnThreadCreate() override {
    ++m_cCreates;
    m_cFilled = 0;
    return m_hrCreateFault;
  }
  void OnThreadDestroy() override { ++m_cDestroys; }

  // -1: never.
  int m_nEndAt = -1;
  int m_nFailAt = -1;
  bool m_bPaced = false;
  std::atomic<HRESULT> m_hrCreateFault{S_OK};
  // Atomic because the streaming thread may change them while the test reads them. The plain
  // settings above are written before a start, while no streaming thread runs.
  std::atomic<int> m_cFilled{0}, m_cCreates{0}, m_cDestroys{0};

 private:
  MediaType m_type = InputType(kRGB24, kW, kH, TRUE);
};

class CountingSource : public CSource {
 public:
  explicit CountingSource(HRESULT* phr)
      : CSource(L"counting source", nullptr, CLSID_CountingSource) {
    m_pStream = new (std::nothrow) CountingStream(phr, this);
    if (!m_pStream) *phr = E_OUTOFMEMORY;
  }
  CountingStream* m_pStream;
};

// counting source -> sink in the system's graph.
struct SourceChain {
  Graph g;
  CountingStream* stream = nullptr;  // owned by the source, which g.codec holds

  testing::AssertionResult Make(ComPtr<TestSink> sink) {
    HRESULT hr = S_OK;
    auto* source = new CountingSource(&hr);
    // Takes hold of the source before hr is examined, so the early return below releases it as
    // well.
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(source));
    if (FAILED(hr)) return testing::AssertionFailure() << "source: " << HrString(hr);
    stream = source->m_pStream;
    // There is no upstream filter: the counting source takes the codec's place, so g.codec and
    // CodecState() refer to it and just the output needs connecting.
    hr = g.Build(nullptr, filter, std::move(sink));
    if (SUCCEEDED(hr)) hr = g.ConnectOutput();
    if (FAILED(hr)) return testing::AssertionFailure() << "graph: " << HrString(hr);
    return testing::AssertionSuccess();
  }
  // Waits until the sink holds at least n samples.
  bool WaitSamples(size_t n, DWORD guardMs = 20000) {
    // The guard adds up the nominal 5 ms sleeps, 4000 of them for 20000 ms; real time can run
    // longer because Sleep may overshoot.
    for (DWORD waited = 0; g.sink->SampleCount() < n; waited += 5) {
      if (waited >= guardMs) return false;
      Sleep(5);
    }
    return true;
  }
};

TEST(BaseSource, DeliversNumberedSamplesWithFrameTimesThenEndOfStream) {
  SourceChain c;
  ASSERT_TRUE(c.Make(TestSink::Create()));
  c.stream->m_nEndAt = 5;
  // Run may return S_FALSE while the graph is still changing state, so the check is for failure
  // and not for S_OK.
  ASSERT_FALSE(FAILED(c.g.control->Run()));
  ASSERT_TRUE(c.g.sink->WaitEndOfStream(20000));
  EXPECT_EQ(S_OK, c.g.control->Stop());

  auto got = c.g.sink->Samples();
  ASSERT_EQ(5u, got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(kFrameBytes, got[i].length) << i;
    EXPECT_TRUE(got[i].data == std::vector<uint8_t>(kFrameBytes, uint8_t(i))) << i;
    ASSERT_TRUE(got[i].timed) << i;
    // Frames follow one another without gaps: frame 2 runs from 666666 to 999999, where frame 3
    // starts.
    EXPECT_EQ(REFERENCE_TIME(i) * kFrameTime, got[i].start) << i;
    EXPECT_EQ(REFERENCE_TIME(i + 1) * kFrameTime, got[i].stop) << i;
    EXPECT_EQ(i == 0, got[i].discontinuity) << i;
  }
  EXPECT_EQ(1, c.g.sink->EndOfStreamCount());
  EXPECT_EQ(1, c.stream->m_cCreates.load());
  EXPECT_EQ(1, c.stream->m_cDestroys.load());
}

TEST(BaseSource, EveryStartStreamsAfreshAndEveryStopEndsTheThread) {
  SourceChain c;
  ASSERT_TRUE(c.Make(TestSink::Create(TestSink::Accept::kRgb24, 0, false)));
  c.stream->m_bPaced = true;
  for (int cycle = 1; cycle <= 4; ++cycle) {
    // Without this, samples of the previous cycle would satisfy WaitSamples at once and got[0]
    // would be an old frame.
    c.g.sink->ClearSamples();
    ASSERT_FALSE(FAILED(c.g.control->Run())) << "cycle " << cycle;
    ASSERT_TRUE(c.WaitSamples(3)) << "cycle " << cycle;
    // Starts as a failure, so that the check below passes only if Stop really returned S_OK.
    HRESULT hrStop = E_UNEXPECTED;
    FinishWithin(30000, "IMediaControl::Stop", [&] { hrStop = c.g.control->Stop(); });
    EXPECT_EQ(S_OK, hrStop) << "cycle " << cycle;
    EXPECT_EQ(State_Stopped, c.g.CodecState());
    EXPECT_EQ(cycle, c.stream->m_cCreates.load());
    // Read straight after Stop with no waiting, so the thread must have finished before Stop
    // returns.
    EXPECT_EQ(cycle, c.stream->m_cDestroys.load())
        << "the thread of cycle " << cycle << " lives on";
    auto got = c.g.sink->Samples();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(0, got[0].start) << "stream times start again at each start";
    EXPECT_TRUE(got[0].discontinuity);
  }
  EXPECT_EQ(0, c.g.sink->EndOfStreamCount()) << "a stop is no end of stream";
}

TEST(BaseSource, StopReturnsWhileTheThreadWaitsForAFreeBuffer) {
  SourceChain c;
  ASSERT_TRUE(c.Make(TestSink::Create()));
  // The sink keeps both buffers: the third frame waits for one until the stop.
  c.g.sink->HoldSamples(true);
  ASSERT_FALSE(FAILED(c.g.control->Run()));
  ASSERT_TRUE(c.WaitSamples(2));
  HRESULT hrStop = E_UNEXPECTED;
  // Stops the filter itself, not the graph: the sink still holds both buffers, so the source's own
  // Stop has to end the wait.
  FinishWithin(30000, "CSource::Stop", [&] { hrStop = c.g.codec->Stop(); });
  EXPECT_EQ(S_OK, hrStop);
  EXPECT_EQ(1, c.stream->m_cDestroys.load());
  // The number is taken inside FillBuffer, which needs a buffer first, so the blocked third frame
  // has not been counted.
  EXPECT_EQ(2, c.stream->m_cFilled.load()) << "no buffer was filled beyond the two the sink holds";
  EXPECT_EQ(0, c.g.sink->EndOfStreamCount()) << "a stop is no end of stream";
  EXPECT_EQ(S_OK, c.g.control->Stop());
}

TEST(BaseSource, FailedFillEndsTheStreamWithAnErrorEvent) {
  SourceChain c;
  ASSERT_TRUE(c.Make(TestSink::Create()));
  // Calls 0 and 1 deliver frames and the third fails, hence the two samples expected at the end.
  c.stream->m_nFailAt = 2;
  ASSERT_FALSE(FAILED(c.g.control->Run()));
  ASSERT_TRUE(c.g.sink->WaitEndOfStream(20000));
  bool aborted = false;
  // Other events may come first; they are freed and passed over, for at most 20 tries of up to a
  // second each.
  for (int i = 0; i < 20 && !aborted; ++i) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (c.g.events->GetEvent(&code, &p1, &p2, 1000) != S_OK) continue;
    if (code == EC_ERRORABORT) {
      aborted = true;
      // The event's first parameter carries the HRESULT, widened to LONG_PTR, so it is narrowed
      // before comparing.
      EXPECT_EQ(kFault, HRESULT(p1));
    }
    c.g.events->FreeEventParams(code, p1, p2);
  }
  EXPECT_TRUE(aborted) << "no EC_ERRORABORT reached the application";
  EXPECT_EQ(S_OK, c.g.control->Stop());
  EXPECT_EQ(2u, c.g.sink->SampleCount());
}

class BaseSourceRollback : public testing::TestWithParam<bool> {};

TEST_P(BaseSourceRollback, FailedThreadStartLeavesTheSourceStoppedAndDecommitted) {
  const bool viaRun = GetParam();
  SourceChain c;
  ASSERT_TRUE(c.Make(TestSink::Create()));
  c.stream->m_nEndAt = 1;
  IMediaFilter* f = c.g.codec.Get();
  // Calls the filter directly, so the result is the filter's own and not one the graph made from
  // several filters.
  auto start = [&] { return viaRun ? f->Run(0) : f->Pause(); };

  c.stream->m_hrCreateFault = kFault;
  EXPECT_EQ(kFault, start());
  EXPECT_EQ(State_Stopped, c.g.CodecState());
  ComPtr<IMemAllocator> alloc = c.g.sink->In().Notified();
  ASSERT_TRUE(alloc);
  ComPtr<IMediaSample> sample;
  // AM_GBF_NOWAIT keeps this from blocking should the allocator still be committed with no buffer
  // free.
  EXPECT_EQ(VFW_E_NOT_COMMITTED, alloc->GetBuffer(sample.Put(), nullptr, nullptr, AM_GBF_NOWAIT))
      << "the allocator was left committed";

  // The same filter and connection are started again, which shows that the failed start left
  // nothing behind that prevents a new one.
  c.stream->m_hrCreateFault = S_OK;
  EXPECT_EQ(S_OK, start());
  EXPECT_EQ(viaRun ? State_Running : State_Paused, c.g.CodecState());
  EXPECT_EQ(S_OK, f->Stop());
  // Two because the failed start also reached OnThreadCreate.
  EXPECT_EQ(2, c.stream->m_cCreates.load());
}

INSTANTIATE_TEST_SUITE_P(PauseAndRun, BaseSourceRollback, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           // Gives the cases readable suffixes, Pause for false and Run for true,
                           // in place of index numbers.
                           return std::string(info.param ? "Run" : "Pause");
                         });

}  // namespace
}  // namespace wt
