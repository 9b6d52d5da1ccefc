/*
 * Receives media samples at the downstream end of a DirectShow connection and keeps copies of what
 * they held, so that a test can look at them later. SinkPin::Receive checks connection, flush and
 * filter state, then hands the sample to TestSink::Capture, which stores a CapturedSample and may
 * pass a new media type back to the pin. The pin's lock_ guards connection and flush state,
 * samplesLock_ guards the captured samples; Capture takes both in turn, so neither may be held
 * around it. An optional RecordingAllocator stands in front of the system's allocator, notes what
 * upstream asks for and can inject failures.
 */
#include "test_sink.h"

#include <climits>

namespace wt {

namespace {
// {5E0B4D27-3C1A-4F60-9A77-0C4B1B9E2A02}
const CLSID CLSID_TestSink = {
    0x5e0b4d27, 0x3c1a, 0x4f60, {0x9a, 0x77, 0x0c, 0x4b, 0x1b, 0x9e, 0x2a, 0x02}};
}  // namespace

// Each byte is xored in before the multiply, and the product wraps at 64 bits. With n == 0 nothing
// is read, so p may be null and the starting value comes back unchanged.
uint64_t Fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// ---- RecordingAllocator ----

HRESULT RecordingAllocator::Create(long capBytes, RecordingAllocator** out) {
  // The count starts at 1: on failure the single Release below deletes the object, on success the
  // caller takes over that reference and has to release it.
  auto* a = new RecordingAllocator(capBytes);
  HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, a->inner_.PutVoid());
  if (FAILED(hr)) {
    a->Release();
    *out = nullptr;
    return hr;
  }
  *out = a;
  return S_OK;
}

STDMETHODIMP RecordingAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) RecordingAllocator::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) RecordingAllocator::Release() {
  ULONG n = --refs_;
  if (!n) delete this;
  return n;
}

STDMETHODIMP RecordingAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                               ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  {
    // Noted before the cap is applied, so Requests shows what upstream really asked for. The lock
    // is dropped again before the call into inner_.
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(*pRequest);
  }
  ALLOCATOR_PROPERTIES r = *pRequest;
  // With a cap of 1000, a wish for 3000 bytes goes on as 1000 and one for 500 stays 500. The cap
  // is applied to a copy, so the caller's struct keeps its own value.
  if (r.cbBuffer > cap_) r.cbBuffer = cap_;
  HRESULT hr = inner_->SetProperties(&r, pActual);
  std::lock_guard<std::mutex> g(lock_);
  // A failed request gets a zeroed entry, so for calls made one after another Grants()[i] belongs
  // to Requests()[i].
  grants_.push_back(SUCCEEDED(hr) ? *pActual : ALLOCATOR_PROPERTIES{});
  return hr;
}

STDMETHODIMP RecordingAllocator::GetProperties(ALLOCATOR_PROPERTIES* p) {
  return inner_->GetProperties(p);
}
STDMETHODIMP RecordingAllocator::Commit() {
  // Read once, because FailCommit may change the atomic from another thread between the test and
  // the return. Success codes such as S_FALSE do not count as a fault.
  HRESULT fault = commitFault_;
  return FAILED(fault) ? fault : inner_->Commit();
}
STDMETHODIMP RecordingAllocator::Decommit() { return inner_->Decommit(); }
STDMETHODIMP RecordingAllocator::GetBuffer(IMediaSample** pp, REFERENCE_TIME* s, REFERENCE_TIME* e,
                                           DWORD flags) {
  {
    // Flags are noted before the fault check, so refused calls show up as well. The lock must not
    // be held into inner_->GetBuffer, which can block until a buffer comes free and would block
    // BufferFlags with it.
    std::lock_guard<std::mutex> g(lock_);
    bufferFlags_.push_back(flags);
  }
  HRESULT fault = getBufferFault_;
  if (FAILED(fault)) {
    if (pp) *pp = nullptr;
    return fault;
  }
  return inner_->GetBuffer(pp, s, e, flags);
}
STDMETHODIMP RecordingAllocator::ReleaseBuffer(IMediaSample* p) { return inner_->ReleaseBuffer(p); }

std::vector<ALLOCATOR_PROPERTIES> RecordingAllocator::Requests() {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

std::vector<ALLOCATOR_PROPERTIES> RecordingAllocator::Grants() {
  std::lock_guard<std::mutex> g(lock_);
  return grants_;
}

std::vector<DWORD> RecordingAllocator::BufferFlags() {
  std::lock_guard<std::mutex> g(lock_);
  return bufferFlags_;
}

void RecordingAllocator::FailCommit(HRESULT hr) { commitFault_ = hr; }
void RecordingAllocator::FailGetBuffer(HRESULT hr) { getBufferFault_ = hr; }

// ---- SinkPin ----

SinkPin::SinkPin(TestSink* sink) : TestPin(sink, PINDIR_INPUT, L"In"), sink_(sink) {}

STDMETHODIMP SinkPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IMemInputPin is the second base, so its pointer differs from the TestPin one and needs this
  // cast. Other interfaces, IUnknown included, are left to TestPin.
  if (riid == IID_IMemInputPin) {
    *ppv = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return TestPin::QueryInterface(riid, ppv);
}

STDMETHODIMP SinkPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  if (sink_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  std::lock_guard<std::mutex> g(lock_);
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (!sink_->Accepts(*pmt)) return VFW_E_TYPE_NOT_ACCEPTED;
  peer_ = ComPtr<IPin>(pConnector);
  mt_ = MediaType::From(*pmt);
  return S_OK;
}

STDMETHODIMP SinkPin::Disconnect() {
  // Runs before the state check and before lock_ is taken: the hook is called even if the
  // disconnect is then refused, and it may call pin methods that lock.
  sink_->RunDisconnectHook();
  if (sink_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  std::lock_guard<std::mutex> g(lock_);
  if (!peer_) return S_FALSE;
  peer_.Reset();
  notified_.Reset();
  mt_ = MediaType();
  return S_OK;
}

STDMETHODIMP SinkPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  if (!sink_->Accepts(*pmt)) return S_FALSE;
  // Width and height are compared as signed values, so 240 against -240 (the other row order) is
  // refused too. If either type has no video header, the size is not compared.
  if (sink_->KeepsSize()) {
    MediaType now = ConnectedType();
    MediaType asked = MediaType::From(*pmt);
    if (now.Vih() && asked.Vih() &&
        (now.Vih()->bmiHeader.biWidth != asked.Vih()->bmiHeader.biWidth ||
         now.Vih()->bmiHeader.biHeight != asked.Vih()->bmiHeader.biHeight))
      return S_FALSE;
  }
  return S_OK;
}

void SinkPin::TakeType(const MediaType& mt) {
  std::lock_guard<std::mutex> g(lock_);
  mt_ = mt;
}

STDMETHODIMP SinkPin::EndOfStream() {
  sink_->SignalEndOfStream();
  return S_OK;
}

// From here until EndFlush, Receive answers S_FALSE. Samples captured earlier stay, and a Receive
// already past its check still captures.
STDMETHODIMP SinkPin::BeginFlush() {
  std::lock_guard<std::mutex> g(lock_);
  flushing_ = true;
  ++beginFlushes_;
  return S_OK;
}

STDMETHODIMP SinkPin::EndFlush() {
  std::lock_guard<std::mutex> g(lock_);
  flushing_ = false;
  ++endFlushes_;
  return S_OK;
}

STDMETHODIMP SinkPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  std::lock_guard<std::mutex> g(lock_);
  segments_.push_back({tStart, tStop, dRate});
  return S_OK;
}

std::vector<SinkPin::Segment> SinkPin::Segments() {
  std::lock_guard<std::mutex> g(lock_);
  return segments_;
}

int SinkPin::BeginFlushes() {
  std::lock_guard<std::mutex> g(lock_);
  return beginFlushes_;
}

int SinkPin::EndFlushes() {
  std::lock_guard<std::mutex> g(lock_);
  return endFlushes_;
}

STDMETHODIMP SinkPin::GetAllocator(IMemAllocator** pp) {
  if (!pp) return E_POINTER;
  RecordingAllocator* own = sink_->OwnAllocator();
  if (!own) {
    *pp = nullptr;
    return VFW_E_NO_ALLOCATOR;
  }
  *pp = own;
  own->AddRef();
  return S_OK;
}

// Whatever allocator upstream settled on is kept, be it ours or its own; OnPause later compares it
// with own_ to decide who commits.
STDMETHODIMP SinkPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
  if (!pAllocator) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  notified_ = ComPtr<IMemAllocator>(pAllocator);
  return S_OK;
}

ComPtr<IMemAllocator> SinkPin::Notified() {
  std::lock_guard<std::mutex> g(lock_);
  return notified_;
}

STDMETHODIMP SinkPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  {
    // The scope ends before Capture, which can come back through TakeType and lock the same
    // non-recursive mutex; holding it would deadlock.
    std::lock_guard<std::mutex> g(lock_);
    if (!peer_) return VFW_E_NOT_CONNECTED;
    if (flushing_) return S_FALSE;
  }
  if (sink_->State() == State_Stopped) return VFW_E_WRONG_STATE;
  // Success codes other than S_OK refuse the sample as well, so a test can inject S_FALSE.
  HRESULT refusal = sink_->Refusal();
  if (refusal != S_OK) return refusal;
  sink_->Capture(pSample);
  if (sink_->ReceiveDelay()) Sleep(sink_->ReceiveDelay());
  return S_OK;
}

// Stops at the first answer that is not S_OK and returns it, with done counting the samples taken
// before: if the second of three is refused, done is 1.
STDMETHODIMP SinkPin::ReceiveMultiple(IMediaSample** pSamples, long n, long* done) {
  if (!pSamples || !done) return E_POINTER;
  *done = 0;
  for (long i = 0; i < n; ++i) {
    HRESULT hr = Receive(pSamples[i]);
    if (hr != S_OK) return hr;
    ++*done;
  }
  return S_OK;
}

// ---- TestSink ----

TestSink::TestSink(Accept accept, long allocatorCap, bool keepData)
    : OnePinFilter(CLSID_TestSink, L"tarvik tests", true),
      pin_(this),
      accept_(accept),
      keepData_(keepData),
      eosEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  // If the allocator can't be created, own_ stays null and GetAllocator answers
  // VFW_E_NO_ALLOCATOR, as with a cap of 0.
  if (allocatorCap > 0) {
    RecordingAllocator* a = nullptr;
    if (SUCCEEDED(RecordingAllocator::Create(allocatorCap, &a)))
      own_ = ComPtr<RecordingAllocator>::Adopt(a);
  }
}

TestSink::~TestSink() { CloseHandle(eosEvent_); }

ComPtr<TestSink> TestSink::Create(Accept accept, long allocatorCap, bool keepData) {
  return ComPtr<TestSink>::Adopt(new TestSink(accept, allocatorCap, keepData));
}

void TestSink::OnDisconnect(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(hookLock_);
  disconnectHook_ = std::move(hook);
}

void TestSink::RunDisconnectHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(hookLock_);
    // The hook is copied and called outside hookLock_, so it may itself call OnDisconnect to
    // replace or clear the hook.
    hook = disconnectHook_;
  }
  if (hook) hook();
}

bool TestSink::Accepts(const AM_MEDIA_TYPE& mt) const {
  if (accept_ == Accept::kAnything) return true;
  // The size check comes last and guarantees that pbFormat holds a whole VIDEOINFOHEADER before
  // anyone reads it as one.
  return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_RGB24 &&
         mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER);
}

HRESULT TestSink::OnPause(FILTER_STATE from) {
  // Only leaving Stopped starts a new stream. Going from Running to Paused keeps a signalled end
  // of stream and commits nothing.
  if (from == State_Stopped) {
    ResetEndOfStream();
    ComPtr<IMemAllocator> alloc = pin_.Notified();
    // The upstream pin commits an allocator it brought itself; ours we commit.
    if (alloc && own_ && alloc.Get() == static_cast<IMemAllocator*>(own_.Get()))
      return alloc->Commit();
  }
  return S_OK;
}

void TestSink::Capture(IMediaSample* sample) {
  CapturedSample c;
  BYTE* p = nullptr;
  sample->GetPointer(&p);
  c.length = sample->GetActualDataLength();
  c.bufferSize = sample->GetSize();
  if (p && c.length > 0) {
    // Hash and data are taken now, because upstream may refill the buffer once the sample is
    // released.
    c.hash = Fnv1a(p, size_t(c.length));
    if (keepData_) c.data.assign(p, p + c.length);
  } else {
    c.hash = Fnv1a(nullptr, 0);
  }
  c.timed = SUCCEEDED(sample->GetTime(&c.start, &c.stop));
  // S_FALSE means no here but passes SUCCEEDED, hence the comparison with S_OK; the same goes for
  // GetMediaType below.
  c.discontinuity = sample->IsDiscontinuity() == S_OK;
  AM_MEDIA_TYPE* pmt = nullptr;
  if (sample->GetMediaType(&pmt) == S_OK && pmt) {
    c.typed = true;
    // Must come before DeleteMediaType, which frees the block that GetMediaType allocated for us.
    c.type = MediaType::From(*pmt);
    DeleteMediaType(pmt);
    pin_.TakeType(c.type);
  }
  std::lock_guard<std::mutex> g(samplesLock_);
  samples_.push_back(std::move(c));
  // The extra reference keeps the buffer out of the allocator's free list until OnStop.
  if (hold_) held_.push_back(ComPtr<IMediaSample>(sample));
}

void TestSink::SignalEndOfStream() {
  {
    std::lock_guard<std::mutex> g(samplesLock_);
    ++eosCount_;
  }
  ComPtr<IMediaEventSink> events = EventSink();
  if (events) events->Notify(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(this)));
  // Set last, so a thread woken by WaitEndOfStream finds the count raised and EC_COMPLETE already
  // sent.
  SetEvent(eosEvent_);
}

std::vector<CapturedSample> TestSink::Samples() {
  std::lock_guard<std::mutex> g(samplesLock_);
  return samples_;
}

size_t TestSink::SampleCount() {
  std::lock_guard<std::mutex> g(samplesLock_);
  return samples_.size();
}

void TestSink::ClearSamples() {
  std::lock_guard<std::mutex> g(samplesLock_);
  samples_.clear();
}

// Turning this off affects later samples only; those already held are released by OnStop.
void TestSink::HoldSamples(bool hold) {
  std::lock_guard<std::mutex> g(samplesLock_);
  hold_ = hold;
}

void TestSink::OnStop() {
  // Declared outside the locked scope, so the samples are released after samplesLock_ is free: a
  // release calls into the allocator and can wake an upstream thread waiting for a buffer.
  std::vector<ComPtr<IMediaSample>> held;
  {
    std::lock_guard<std::mutex> g(samplesLock_);
    held.swap(held_);
  }
}

// The event is manual-reset, so it stays signalled and repeated waits succeed until
// ResetEndOfStream.
bool TestSink::WaitEndOfStream(DWORD ms) {
  return WaitForSingleObject(eosEvent_, ms) == WAIT_OBJECT_0;
}

void TestSink::ResetEndOfStream() { ResetEvent(eosEvent_); }

int TestSink::EndOfStreamCount() {
  std::lock_guard<std::mutex> g(samplesLock_);
  return eosCount_;
}

}  // namespace wt
