// CTransformFilter through a small transform that copies its input, between the test source and
// the test sink in the system's filter graph: flushing and new segments on their way through,
// state changes undone when a hook fails, Stop while Receive waits for a downstream buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "debug_output.h"
#include "harness.h"
#include "streams.h"
#include "trace.h"

namespace wt {
namespace {

// {0B7C5E41-6A2D-4C8F-8E13-2F9D41A7C601}
const CLSID CLSID_CopyTransform = {
    0x0b7c5e41, 0x6a2d, 0x4c8f, {0x8e, 0x13, 0x2f, 0x9d, 0x41, 0xa7, 0xc6, 0x01}};

constexpr long kW = 32, kH = 16, kFrameBytes = kW * kH * 3;
constexpr HRESULT kFault = E_ABORT;

// Output = input, one output buffer; counts what the base class calls, can fail StartStreaming
// and can hold Transform until the test lets it go.
class CopyTransform : public CTransformFilter {
 public:
  CopyTransform() : CTransformFilter(L"copy transform", nullptr, CLSID_CopyTransform) {
    for (HANDLE* p : {&m_hSecondRequest, &m_hInTransform, &m_hLetTransformGo, &m_hStopStreaming})
      *p = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~CopyTransform() override {
    for (HANDLE h : {m_hSecondRequest, m_hInTransform, m_hLetTransformGo, m_hStopStreaming})
      CloseHandle(h);
  }

  HRESULT CheckInputType(const CMediaType* pmt) override {
    return *pmt->Type() == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType* pmtIn, CMediaType* pmtOut) override {
    return *pmtOut->Type() == *pmtIn->Type() && *pmtOut->Subtype() == *pmtIn->Subtype()
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_pInput->CurrentMediaType());
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
    return SetBuffers(pAlloc, pProps, 1, kFrameBytes);
  }
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override {
    SetEvent(m_hInTransform);
    if (m_cSkips > 0) {
      --m_cSkips;
      return S_FALSE;
    }
    if (m_bHoldTransform) WaitForSingleObject(m_hLetTransformGo, INFINITE);
    BYTE* pSrc = nullptr;
    BYTE* pDst = nullptr;
    pIn->GetPointer(&pSrc);
    pOut->GetPointer(&pDst);
    long cb = pIn->GetActualDataLength();
    if (cb > pOut->GetSize()) return E_FAIL;
    if (cb > 0) std::memcpy(pDst, pSrc, size_t(cb));
    pOut->SetActualDataLength(cb);
    ++m_cTransforms;
    return S_OK;
  }

  HRESULT StartStreaming() override {
    ++m_cStarts;
    return m_hrStartFault;
  }
  HRESULT StopStreaming() override {
    ++m_cStops;
    if (m_cInReceive > 0) ++m_cStopsDuringReceive;
    SetEvent(m_hStopStreaming);
    return S_OK;
  }
  HRESULT Receive(IMediaSample* pSample) override {
    ++m_cInReceive;
    HRESULT hr = CTransformFilter::Receive(pSample);
    --m_cInReceive;
    return hr;
  }

  std::atomic<HRESULT> m_hrStartFault{S_OK};
  std::atomic<int> m_cStarts{0}, m_cStops{0}, m_cTransforms{0};
  std::atomic<int> m_cInReceive{0}, m_cStopsDuringReceive{0};
  std::atomic<bool> m_bHoldTransform{false};
  std::atomic<int> m_cSkips{0};  // the next this many frames are dropped
  // Set when a second output buffer is asked for, when Transform is entered, by the test to let
  // a held Transform go on, and by StopStreaming.
  HANDLE m_hSecondRequest, m_hInTransform, m_hLetTransformGo, m_hStopStreaming;

 protected:
  HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOut) override {
    if (++m_cRequests == 2) SetEvent(m_hSecondRequest);
    return CTransformFilter::InitializeOutputSample(pSample, ppOut);
  }

 private:
  std::atomic<int> m_cRequests{0};
};

std::vector<uint8_t> Frame(uint8_t seed) {
  std::vector<uint8_t> v(kFrameBytes);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

// source -> copy transform -> sink, connected.
struct CopyChain {
  Graph g;
  CopyTransform* copy = nullptr;  // owned by g.codec

  testing::AssertionResult Make(ComPtr<TestSink> sink) {
    copy = new CopyTransform;
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(copy));
    HRESULT hr = g.Build(TestSource::Create(InputType(kRGB24, kW, kH), kFrameBytes), filter,
                         std::move(sink));
    if (SUCCEEDED(hr)) hr = g.ConnectInput();
    if (SUCCEEDED(hr)) hr = g.ConnectOutput();
    if (FAILED(hr)) return testing::AssertionFailure() << "graph: " << HrString(hr);
    return testing::AssertionSuccess();
  }
};

TEST(BaseTransform, FlushHoldsSamplesBackAndReachesDownstreamWithTheNewSegment) {
  CopyChain c;
  ASSERT_TRUE(c.Make(TestSink::Create()));
  ComPtr<IPin> in = c.g.CodecPin(PINDIR_INPUT);
  ASSERT_FALSE(FAILED(c.g.control->Pause()));

  ASSERT_EQ(S_OK, c.g.source->PushNow({Frame(1)}, false));
  ASSERT_EQ(1u, c.g.sink->SampleCount());

  ASSERT_EQ(S_OK, in->BeginFlush());
  EXPECT_EQ(1, c.g.sink->In().BeginFlushes());
  EXPECT_EQ(0, c.g.sink->In().EndFlushes());
  EXPECT_EQ(S_FALSE, c.g.source->PushNow({Frame(2)}, false)) << "a flushing input refuses samples";
  EXPECT_EQ(1u, c.g.sink->SampleCount());
  EXPECT_EQ(1, c.copy->m_cTransforms.load()) << "nothing is transformed while flushing";

  ASSERT_EQ(S_OK, in->EndFlush());
  EXPECT_EQ(1, c.g.sink->In().EndFlushes());
  ASSERT_EQ(S_OK, in->NewSegment(1000, 5000, 2.0));
  auto segments = c.g.sink->In().Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(1000, segments[0].start);
  EXPECT_EQ(5000, segments[0].stop);
  EXPECT_EQ(2.0, segments[0].rate);

  ASSERT_EQ(S_OK, c.g.source->PushNow({Frame(3)}, false)) << "samples flow again after EndFlush";
  auto got = c.g.sink->Samples();
  ASSERT_EQ(2u, got.size());
  EXPECT_TRUE(got[1].data == Frame(3));
  EXPECT_EQ(S_OK, c.g.control->Stop());
}

TEST(BaseTransform, FlushWithoutADownstreamPeerIsRefusedAndNewSegmentGoesNowhere) {
  auto* copy = new CopyTransform;
  ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(copy));
  Graph g;
  ASSERT_EQ(S_OK,
            g.Build(TestSource::Create(InputType(kRGB24, kW, kH), kFrameBytes), filter, nullptr));
  ASSERT_EQ(S_OK, g.ConnectInput());
  ComPtr<IPin> in = g.CodecPin(PINDIR_INPUT);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, in->BeginFlush());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, in->EndFlush());
  EXPECT_EQ(S_OK, in->NewSegment(0, 10, 1.0));
}

// Which hook fails, and through which state change.
struct RollbackCase {
  const char* name;
  bool viaRun;
  bool failCommit;        // else StartStreaming fails
  int stopsAfterFailure;  // StopStreaming undoes a StartStreaming that succeeded
};

void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class BaseTransformRollback : public testing::TestWithParam<RollbackCase> {};

TEST_P(BaseTransformRollback, FailedHookLeavesTheFilterStoppedAndReadyForTheNextStart) {
  const RollbackCase& rc = GetParam();
  CopyChain c;
  // The sink offers its allocator, so that the output's commit can be made to fail.
  ASSERT_TRUE(c.Make(TestSink::Create(TestSink::Accept::kRgb24, LONG_MAX)));
  IMediaFilter* f = c.g.codec.Get();
  auto start = [&] { return rc.viaRun ? f->Run(0) : f->Pause(); };

  if (rc.failCommit) {
    c.g.sink->OwnAllocator()->FailCommit(kFault);
  } else {
    c.copy->m_hrStartFault = kFault;
  }
  EXPECT_EQ(kFault, start());
  EXPECT_EQ(State_Stopped, c.g.CodecState());
  EXPECT_EQ(1, c.copy->m_cStarts.load());
  EXPECT_EQ(rc.stopsAfterFailure, c.copy->m_cStops.load());

  c.g.sink->OwnAllocator()->FailCommit(S_OK);
  c.copy->m_hrStartFault = S_OK;
  EXPECT_EQ(S_OK, start());
  EXPECT_EQ(rc.viaRun ? State_Running : State_Paused, c.g.CodecState());
  EXPECT_EQ(S_OK, f->Stop());
  EXPECT_EQ(State_Stopped, c.g.CodecState());
  EXPECT_EQ(2, c.copy->m_cStarts.load());
  EXPECT_EQ(rc.stopsAfterFailure + 1, c.copy->m_cStops.load());

  // And the graph streams through it.
  ASSERT_TRUE(c.g.RunFrames({Frame(4), Frame(5)}));
  auto got = c.g.sink->Samples();
  ASSERT_EQ(2u, got.size());
  EXPECT_TRUE(got[0].data == Frame(4));
  EXPECT_TRUE(got[1].data == Frame(5));
}

INSTANTIATE_TEST_SUITE_P(Hooks, BaseTransformRollback,
                         testing::Values(RollbackCase{"PauseStartStreamingFails", false, false, 0},
                                         RollbackCase{"PauseOutputCommitFails", false, true, 1},
                                         RollbackCase{"RunStartStreamingFails", true, false, 0},
                                         RollbackCase{"RunOutputCommitFails", true, true, 1}),
                         [](const testing::TestParamInfo<RollbackCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(BaseTransform, StopReturnsWhileReceiveWaitsForAFullDownstreamAllocator) {
  CopyChain c;
  ASSERT_TRUE(c.Make(TestSink::Create()));
  // The sink keeps the one output buffer, so the second frame waits for a buffer inside Receive.
  c.g.sink->HoldSamples(true);
  c.g.source->QueueFrames({Frame(6), Frame(7), Frame(8)});
  ASSERT_FALSE(FAILED(c.g.control->Run()));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(c.copy->m_hSecondRequest, 20000));
  EXPECT_EQ(1u, c.g.sink->SampleCount());

  HRESULT hrStop = E_UNEXPECTED;
  FinishWithin(30000, "IMediaControl::Stop", [&] { hrStop = c.g.control->Stop(); });
  EXPECT_EQ(S_OK, hrStop);
  EXPECT_EQ(State_Stopped, c.g.CodecState());
  EXPECT_TRUE(c.g.source->WaitPushed(20000)) << "the source's push thread is still in Receive";
  EXPECT_EQ(0, c.copy->m_cInReceive.load());
  EXPECT_EQ(0, c.copy->m_cStopsDuringReceive.load()) << "StopStreaming ran while Receive did";

  // A new run streams every frame.
  c.g.sink->HoldSamples(false);
  c.g.sink->ClearSamples();
  ASSERT_TRUE(c.g.RunFrames({Frame(9), Frame(10)}));
  auto got = c.g.sink->Samples();
  ASSERT_EQ(2u, got.size());
  EXPECT_TRUE(got[0].data == Frame(9));
  EXPECT_TRUE(got[1].data == Frame(10));
}

// Downstream learns of a dropped frame with the next one delivered, a pause in between or not;
// a new stream starts without the mark.
TEST(BaseTransform, ASkippedFrameIsMarkedOnTheNextBufferAcrossAPause) {
  CopyChain c;
  ASSERT_TRUE(c.Make(TestSink::Create(TestSink::Accept::kRgb24, LONG_MAX)));
  RecordingAllocator* alloc = c.g.sink->OwnAllocator();
  ASSERT_FALSE(FAILED(c.g.control->Pause()));
  c.copy->m_cSkips = 1;
  ASSERT_EQ(S_OK, c.g.source->PushNow({Frame(1)}, false));
  ASSERT_FALSE(FAILED(c.g.control->Run()));
  ASSERT_FALSE(FAILED(c.g.control->Pause()));
  ASSERT_EQ(S_OK, c.g.source->PushNow({Frame(2)}, false));
  std::vector<DWORD> flags = alloc->BufferFlags();
  ASSERT_EQ(2u, flags.size());
  EXPECT_EQ(0u, flags[0] & AM_GBF_PREVFRAMESKIPPED);
  EXPECT_NE(0u, flags[1] & AM_GBF_PREVFRAMESKIPPED) << "the pause lost the skipped frame";
  EXPECT_EQ(1u, c.g.sink->SampleCount());

  // Skipped last, then stopped: the next stream's first buffer carries no mark.
  c.copy->m_cSkips = 1;
  ASSERT_EQ(S_OK, c.g.source->PushNow({Frame(3)}, false));
  ASSERT_EQ(S_OK, c.g.control->Stop());
  ASSERT_TRUE(c.g.RunFrames({Frame(4)}));
  flags = alloc->BufferFlags();
  ASSERT_EQ(4u, flags.size());
  EXPECT_EQ(0u, flags[3] & AM_GBF_PREVFRAMESKIPPED);
}

// The end of stream that a filter without an input sends downstream on Pause is decided by the
// state changes alone: an end of stream on the streaming path does not stand in for it.
TEST(BaseTransform, PauseWithoutAnInputSendsEndOfStreamWhateverTheStreamingPathDid) {
  auto* copy = new CopyTransform;
  ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(copy));
  Graph g;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kRGB24, kW, kH), kFrameBytes), filter,
                          TestSink::Create()));
  // The output connects through the input, which is then taken away again.
  ASSERT_EQ(S_OK, g.ConnectInput());
  ASSERT_EQ(S_OK, g.ConnectOutput());
  ASSERT_EQ(S_OK, g.graph->Disconnect(&g.source->Out()));
  ASSERT_EQ(S_OK, g.graph->Disconnect(g.CodecPin(PINDIR_INPUT).Get()));

  copy->EndOfStream();  // the streaming path's entry, as an input would call it
  const int before = g.sink->EndOfStreamCount();
  ASSERT_EQ(S_OK, copy->Pause());
  EXPECT_EQ(before + 1, g.sink->EndOfStreamCount());
  ASSERT_EQ(S_OK, copy->Run(0));
  ASSERT_EQ(S_OK, copy->Pause());
  EXPECT_EQ(before + 1, g.sink->EndOfStreamCount()) << "sent again without a stop";
  ASSERT_EQ(S_OK, copy->Stop());
}

TEST(BaseTransform, StopWaitsForTheSampleBeingTransformed) {
  CopyChain c;
  ASSERT_TRUE(c.Make(TestSink::Create()));
  c.copy->m_bHoldTransform = true;
  c.g.source->QueueFrames({Frame(11)});
  ASSERT_FALSE(FAILED(c.g.control->Run()));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(c.copy->m_hInTransform, 20000));

  HRESULT hrStop = E_UNEXPECTED;
  std::thread stopper([&] { hrStop = c.g.codec->Stop(); });
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(c.copy->m_hStopStreaming, 200))
      << "streaming stopped under a sample being transformed";
  SetEvent(c.copy->m_hLetTransformGo);
  stopper.join();
  EXPECT_EQ(S_OK, hrStop);
  EXPECT_EQ(0, c.copy->m_cStopsDuringReceive.load());
  EXPECT_EQ(1u, c.g.sink->SampleCount()) << "the sample in hand is still delivered";
  EXPECT_EQ(S_OK, c.g.control->Stop());
}

// How the trace of failures is switched: not at all, by the environment, by the registry.
enum class TraceSwitch { kOff, kEnvironment, kRegistry };

void SetTraceRegistryValue(bool on) {
  if (on) {
    const DWORD one = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Tarvik", L"Trace", REG_DWORD, &one,
                    sizeof one);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tarvik", L"Trace");
  }
}

class BaseTrace : public testing::TestWithParam<TraceSwitch> {
 protected:
  void SetUp() override {
    SetTraceVariable(GetParam() == TraceSwitch::kEnvironment);
    SetTraceRegistryValue(GetParam() == TraceSwitch::kRegistry);
    ReloadTraceSwitch();
  }
  void TearDown() override {
    SetTraceVariable(false);
    SetTraceRegistryValue(false);
    ReloadTraceSwitch();
  }
  bool On() const { return GetParam() != TraceSwitch::kOff; }
};

TEST_P(BaseTrace, ARefusedTypeAndAFailedConnectionLeaveALineEachWhenSwitchedOn) {
  DebugOutput output;
  auto* copy = new CopyTransform;
  ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(copy));
  Graph g;
  // Not video: the input refuses it.
  MediaType audio = InputType(kRGB24, kW, kH);
  audio.majortype = MEDIATYPE_Audio;
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(audio, kFrameBytes), filter, nullptr));
  EXPECT_TRUE(FAILED(g.ConnectInput()));
  EXPECT_EQ(TraceEnabled(), On());

  const auto refused = output.LinesWith("pin \"XForm In\" refused media type");
  const auto failed = output.LinesWith("pin \"XForm In\" did not connect: 0x8004022A");
  if (!On()) {
    EXPECT_TRUE(output.Lines().empty()) << output.Lines()[0];
    return;
  }
  ASSERT_EQ(1u, refused.size());
  // The module (here this program), the type with its major type as a GUID, the refusal code.
  EXPECT_EQ("wine_base_test.exe: pin \"XForm In\" refused media type "
            "{73647561-0000-0010-8000-00AA00389B71} RGB24 VideoInfo 32x16: 0x8004022A",
            refused[0]);
  EXPECT_EQ(1u, failed.size());
}

TEST_P(BaseTrace, AnOutputThatFindsNoTypeDownstreamSaysSo) {
  DebugOutput output;
  auto* copy = new CopyTransform;
  ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(copy));
  Graph g;
  // The copy offers Y800 downstream, which the sink does not take.
  ASSERT_EQ(S_OK, g.Build(TestSource::Create(InputType(kY800, kW, kH), kW * kH), filter,
                          TestSink::Create(TestSink::Accept::kRgb24)));
  ASSERT_EQ(S_OK, g.ConnectInput());
  EXPECT_TRUE(FAILED(g.ConnectOutput()));
  EXPECT_EQ(On() ? 1u : 0u, output.LinesWith("pin \"XForm Out\" did not connect").size());
  EXPECT_EQ(On(), !output.Lines().empty());
}

std::string SwitchName(const testing::TestParamInfo<TraceSwitch>& info) {
  const char* const names[] = {"Off", "Environment", "Registry"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Switches, BaseTrace,
                         testing::Values(TraceSwitch::kOff, TraceSwitch::kEnvironment,
                                         TraceSwitch::kRegistry),
                         SwitchName);

}  // namespace
}  // namespace wt
