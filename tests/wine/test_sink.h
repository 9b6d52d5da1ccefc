// A renderer: one input pin with IMemInputPin that accepts RGB24 VideoInfo (or, for harness
// checks, any type), captures what each delivered sample holds, signals end of stream through
// its own event and EC_COMPLETE to the graph. It can offer an allocator of its own that records
// the ALLOCATOR_PROPERTIES asked of it and can cap the buffer size it grants.
#pragma once

#include "filter_base.h"

#include <functional>

namespace wt {

class TestSink;

// Wraps the system's CLSID_MemoryAllocator.
class RecordingAllocator final : public IMemAllocator {
 public:
  static HRESULT Create(long capBytes, RecordingAllocator** out);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                             ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd,
                         DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

  std::vector<ALLOCATOR_PROPERTIES> Requests();
  // What the system's allocator granted for each request.
  std::vector<ALLOCATOR_PROPERTIES> Grants();
  // The flags of every GetBuffer call (AM_GBF_PREVFRAMESKIPPED, ...).
  std::vector<DWORD> BufferFlags();
  // Commit fails with hr from now on (S_OK: commits again).
  void FailCommit(HRESULT hr);
  // GetBuffer fails with hr from now on (S_OK: hands out buffers again).
  void FailGetBuffer(HRESULT hr);

 private:
  explicit RecordingAllocator(long capBytes) : cap_(capBytes) {}
  std::atomic<ULONG> refs_{1};
  long cap_;
  ComPtr<IMemAllocator> inner_;
  std::mutex lock_;
  std::vector<ALLOCATOR_PROPERTIES> requests_;
  std::vector<ALLOCATOR_PROPERTIES> grants_;
  std::vector<DWORD> bufferFlags_;
  std::atomic<HRESULT> commitFault_{S_OK};
  std::atomic<HRESULT> getBufferFault_{S_OK};
};

struct CapturedSample {
  long length = 0;      // GetActualDataLength
  long bufferSize = 0;  // GetSize
  uint64_t hash = 0;    // FNV-1a of the data
  bool timed = false;   // GetTime succeeded: start and stop hold the times
  REFERENCE_TIME start = 0, stop = 0;
  bool discontinuity = false;
  std::vector<uint8_t> data;  // empty unless the sink keeps data
  bool typed = false;         // the sample carried a media type (which the sink then took)
  MediaType type;
};

uint64_t Fnv1a(const uint8_t* p, size_t n);

class SinkPin : public TestPin, public IMemInputPin {
 public:
  explicit SinkPin(TestSink* sink);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return TestPin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestPin::Release(); }

  // IPin
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nProcessed) override;
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

  ComPtr<IMemAllocator> Notified();
  // A type that came on a sample becomes the connection's, as a renderer takes it.
  void TakeType(const MediaType& mt);

  struct Segment {
    REFERENCE_TIME start, stop;
    double rate;
  };
  std::vector<Segment> Segments();
  // BeginFlush and EndFlush calls so far.
  int BeginFlushes();
  int EndFlushes();

 private:
  TestSink* sink_;
  ComPtr<IMemAllocator> notified_;
  bool flushing_ = false;
  int beginFlushes_ = 0;
  int endFlushes_ = 0;
  std::vector<Segment> segments_;
};

class TestSink : public OnePinFilter {
 public:
  // kRgb24SameSize: RGB24 as kRgb24, but QueryAccept refuses another frame size than the
  // connected one.
  enum class Accept { kRgb24, kRgb24SameSize, kAnything };
  // allocatorCap: 0 = offer no allocator (the upstream pin brings one); > 0 = offer a
  // RecordingAllocator that grants at most this many bytes per buffer (LONG_MAX: no cap).
  static ComPtr<TestSink> Create(Accept accept = Accept::kRgb24, long allocatorCap = 0,
                                 bool keepData = true);

  TestPin* Pin() override { return &pin_; }
  SinkPin& In() { return pin_; }
  RecordingAllocator* OwnAllocator() { return own_.Get(); }
  bool Accepts(const AM_MEDIA_TYPE& mt) const;
  bool KeepsSize() const { return accept_ == Accept::kRgb24SameSize; }

  std::vector<CapturedSample> Samples();
  size_t SampleCount();
  void ClearSamples();
  // While on, the sink keeps each sample it receives until it stops, as a renderer keeps the
  // frame it shows: upstream runs out of buffers once it has delivered all it has.
  void HoldSamples(bool hold);
  // While hr is not S_OK, Receive answers every sample with hr and captures nothing.
  void RefuseSamples(HRESULT hr) { refusal_ = hr; }
  HRESULT Refusal() const { return refusal_; }
  // Each Receive takes this much longer (a downstream too slow for the stream); 0: none.
  void SlowDown(DWORD ms) { receiveDelay_ = ms; }
  DWORD ReceiveDelay() const { return receiveDelay_; }
  // Called at the start of every Disconnect on the caller's thread.
  void OnDisconnect(std::function<void()> hook);
  void RunDisconnectHook();
  // Waits for EndOfStream (true) or until the wait runs out; ResetEndOfStream re-arms it.
  bool WaitEndOfStream(DWORD ms);
  void ResetEndOfStream();
  int EndOfStreamCount();

  // Called on the streaming thread for every sample, after it was captured.
  void Capture(IMediaSample* sample);
  void SignalEndOfStream();

 protected:
  HRESULT OnPause(FILTER_STATE from) override;
  void OnStop() override;

 private:
  TestSink(Accept accept, long allocatorCap, bool keepData);
  ~TestSink() override;

  SinkPin pin_;
  Accept accept_;
  bool keepData_;
  ComPtr<RecordingAllocator> own_;
  std::mutex samplesLock_;
  std::vector<CapturedSample> samples_;
  bool hold_ = false;
  std::vector<ComPtr<IMediaSample>> held_;
  int eosCount_ = 0;
  HANDLE eosEvent_;
  std::atomic<HRESULT> refusal_{S_OK};
  std::atomic<DWORD> receiveDelay_{0};
  std::mutex hookLock_;
  std::function<void()> disconnectHook_;
};

}  // namespace wt
