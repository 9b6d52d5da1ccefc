/*
 * Feeds prepared frames into a downstream input pin, either from a thread of its own or on the
 * caller's. Connect settles type, transport and allocator with the peer and stores them in the
 * pin; PushFrames later picks them up and does the sending for both ways of pushing. Leaving
 * Stopped commits the allocator, which has to precede any GetBuffer, and stopping decommits it
 * before joining the thread. queueLock_ guards the queue, the stop request and the results that
 * tests read while a push may still be running.
 */
#include "test_source.h"

#include <chrono>
#include <cstring>

namespace wt {

namespace {
// {5E0B4D27-3C1A-4F60-9A77-0C4B1B9E2A01}
const CLSID CLSID_TestSource = {
    0x5e0b4d27, 0x3c1a, 0x4f60, {0x9a, 0x77, 0x0c, 0x4b, 0x1b, 0x9e, 0x2a, 0x01}};

// A type with any of the three GUIDs left null is only a partial wish; Connect then ignores it and
// proposes the offered type.
bool IsComplete(const AM_MEDIA_TYPE* pmt) {
  return pmt && pmt->majortype != GUID_NULL && pmt->subtype != GUID_NULL &&
         pmt->formattype != GUID_NULL;
}

// What a buffer holds past the data of a short sample: a reader that ignores the data length
// sees this instead of the frame.
constexpr uint8_t kBeyondData = 0x5A;
}  // namespace

// ---- SourcePin ----

SourcePin::SourcePin(TestSource* source)
    : TestPin(source, PINDIR_OUTPUT, L"Out"), source_(source) {}

STDMETHODIMP SourcePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (source_->State() != State_Stopped) return VFW_E_NOT_STOPPED;

  MediaType mt = IsComplete(pmt) ? MediaType::From(*pmt) : source_->Offered();
  AM_MEDIA_TYPE view = mt.View();
  // Called without lock_ held, since the peer may call back into this pin. Once it succeeds, the
  // peer counts as connected, so each later failure must undo that with pReceivePin->Disconnect().
  HRESULT hr = pReceivePin->ReceiveConnection(this, &view);
  if (FAILED(hr)) return hr;

  ComPtr<IMemInputPin> input;
  hr = pReceivePin->QueryInterface(IID_IMemInputPin, input.PutVoid());
  if (FAILED(hr)) {
    pReceivePin->Disconnect();
    return VFW_E_NO_TRANSPORT;
  }

  ALLOCATOR_PROPERTIES want = {};
  input->GetAllocatorRequirements(&want);  // optional; keeps alignment and prefix wishes
  // The result of GetAllocatorRequirements is ignored: if it fills in nothing, the zeros become 2
  // buffers and alignment 1 here. A peer asking for 5 buffers gets its 5.
  want.cBuffers = want.cBuffers > 2 ? want.cBuffers : 2;
  want.cbBuffer = source_->BufferBytes();
  if (want.cbAlign < 1) want.cbAlign = 1;

  ComPtr<IMemAllocator> alloc;
  hr = input->GetAllocator(alloc.Put());
  // A peer without an allocator of its own is normal, so this error is replaced by the result of
  // creating the system's.
  if (FAILED(hr) || !alloc) {
    hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          alloc.PutVoid());
  }
  ALLOCATOR_PROPERTIES got = {};
  if (SUCCEEDED(hr)) hr = alloc->SetProperties(&want, &got);
  // SetProperties may succeed and still grant less than asked, as a capped allocator does. Frames
  // would then be cut short, so the connection fails instead.
  if (SUCCEEDED(hr) && (got.cbBuffer < want.cbBuffer || got.cBuffers < 1)) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = input->NotifyAllocator(alloc.Get(), FALSE);
  if (FAILED(hr)) {
    pReceivePin->Disconnect();
    return hr;
  }

  // The pin's own state is written only after every step has succeeded, so a failed Connect leaves
  // it unconnected.
  std::lock_guard<std::mutex> g(lock_);
  peer_ = ComPtr<IPin>(pReceivePin);
  mt_ = mt;
  input_ = input;
  alloc_ = alloc;
  granted_ = got;
  return S_OK;
}

STDMETHODIMP SourcePin::Disconnect() {
  if (source_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  std::lock_guard<std::mutex> g(lock_);
  if (!peer_) return S_FALSE;
  peer_.Reset();
  input_.Reset();
  alloc_.Reset();
  mt_ = MediaType();
  return S_OK;
}

// Compares the three GUIDs but not the format block, so a type with another frame size is
// accepted.
STDMETHODIMP SourcePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  const MediaType& mine = source_->Offered();
  return pmt->majortype == mine.majortype && pmt->subtype == mine.subtype &&
                 pmt->formattype == mine.formattype
             ? S_OK
             : S_FALSE;
}

ComPtr<IMemAllocator> SourcePin::Allocator() {
  std::lock_guard<std::mutex> g(lock_);
  return alloc_;
}

ComPtr<IMemInputPin> SourcePin::Input() {
  std::lock_guard<std::mutex> g(lock_);
  return input_;
}

// Disconnect doesn't clear this, so it describes the last successful connection, or is zeroed if
// there was none.
ALLOCATOR_PROPERTIES SourcePin::Granted() {
  std::lock_guard<std::mutex> g(lock_);
  return granted_;
}

// ---- TestSource ----

TestSource::TestSource(const MediaType& type, long bufferBytes)
    : OnePinFilter(CLSID_TestSource, L"tarvik tests", false),
      pin_(this),
      type_(type),
      bufferBytes_(bufferBytes) {
  pin_.SetOfferedTypes({type});
}

ComPtr<TestSource> TestSource::Create(const MediaType& type, long bufferBytes) {
  return ComPtr<TestSource>::Adopt(new TestSource(type, bufferBytes));
}

// Replaces the queue. A running push thread works on its own copy and is not affected; the new
// frames go out with the next StartPushing.
void TestSource::QueueFrames(std::vector<std::vector<uint8_t>> frames, bool repeat, int limit) {
  std::lock_guard<std::mutex> g(queueLock_);
  queued_ = std::move(frames);
  repeat_ = repeat;
  limit_ = limit;
}

// Takes effect between two frames. It doesn't wake a thread blocked in GetBuffer, which is why
// OnStop decommits as well.
void TestSource::RequestStop() {
  std::lock_guard<std::mutex> g(queueLock_);
  stopRequested_ = true;
}

HRESULT TestSource::OnPause(FILTER_STATE from) {
  if (from == State_Stopped) {
    ComPtr<IMemAllocator> alloc = pin_.Allocator();
    if (alloc) {
      // Must precede StartPushing, because GetBuffer fails on an allocator that is not committed.
      HRESULT hr = alloc->Commit();
      if (FAILED(hr)) return hr;
    }
    if (startOnPause_) StartPushing();
  }
  return S_OK;
}

HRESULT TestSource::OnRun() {
  if (!startOnPause_) StartPushing();
  return S_OK;
}

void TestSource::StartPushing() {
  // Assigning to a thread that is still joinable would terminate the process. The join has to
  // happen before queueLock_ is taken, since the old thread needs that lock to finish.
  JoinThread();
  std::vector<std::vector<uint8_t>> frames;
  bool repeat;
  int limit;
  {
    std::lock_guard<std::mutex> g(queueLock_);
    frames = queued_;
    repeat = repeat_;
    limit = limit_;
    stopRequested_ = false;
    // Returning here leaves threadDone_ true, so WaitPushed doesn't wait for a thread that was
    // never started. An empty queue with repeat does start one, which just signals end of stream.
    if (frames.empty() && !repeat) return;
    // Cleared before the thread exists; otherwise WaitPushed could return true before the push had
    // begun.
    threadDone_ = false;
  }
  thread_ = std::thread([this, frames = std::move(frames), repeat, limit] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PushFrames(frames, repeat, limit, true);
    CoUninitialize();
    std::lock_guard<std::mutex> g(queueLock_);
    threadDone_ = true;
    cv_.notify_all();
  });
}

void TestSource::OnStop() {
  // The flag comes first, then Decommit to free a blocked GetBuffer, then the join; joining
  // earlier could wait forever.
  RequestStop();
  // Decommitting releases a push thread that waits for a buffer.
  ComPtr<IMemAllocator> alloc = pin_.Allocator();
  if (alloc) alloc->Decommit();
  JoinThread();
}

void TestSource::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

bool TestSource::WaitPushed(DWORD ms) {
  std::unique_lock<std::mutex> g(queueLock_);
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return threadDone_; });
}

int TestSource::Pushed() {
  std::lock_guard<std::mutex> g(queueLock_);
  return pushed_;
}

HRESULT TestSource::LastReceiveResult() {
  std::lock_guard<std::mutex> g(queueLock_);
  return lastHr_;
}

std::vector<double> TestSource::ReceiveSeconds() {
  std::lock_guard<std::mutex> g(queueLock_);
  return receiveSeconds_;
}

HRESULT TestSource::PushNow(const std::vector<std::vector<uint8_t>>& frames, bool endOfStream,
                            const MediaType* firstType) {
  return PushFrames(frames, false, 0, endOfStream, firstType);
}

HRESULT TestSource::PushFrames(const std::vector<std::vector<uint8_t>>& frames, bool repeat,
                               int limit, bool eos, const MediaType* firstType) {
  // Local references keep allocator and peer alive for the whole push, even if the pin is
  // disconnected meanwhile.
  ComPtr<IMemAllocator> alloc = pin_.Allocator();
  ComPtr<IMemInputPin> input = pin_.Input();
  ComPtr<IPin> peer = pin_.Peer();
  {
    std::lock_guard<std::mutex> g(queueLock_);
    pushed_ = 0;
    lastHr_ = S_OK;
    receiveSeconds_.clear();
  }
  if (!alloc || !input || !peer) return VFW_E_NOT_CONNECTED;

  HRESULT result = S_OK;
  bool stopped = false;
  REFERENCE_TIME t = 0;
  // i walks the list and sent counts samples over all rounds. Two frames with repeat and limit 5
  // go out as 0, 1, 0, 1, 0. The empty() test keeps a repeated empty list from reading frames[0].
  for (size_t i = 0, sent = 0; !frames.empty(); ++i, ++sent) {
    if (limit > 0 && sent == size_t(limit)) break;
    if (i == frames.size()) {
      if (!repeat) break;
      i = 0;
    }
    {
      std::lock_guard<std::mutex> g(queueLock_);
      stopped = stopRequested_;
    }
    if (stopped) break;
    const std::vector<uint8_t>& frame = frames[i];
    ComPtr<IMediaSample> sample;
    HRESULT hr = alloc->GetBuffer(sample.Put(), nullptr, nullptr, 0);
    if (FAILED(hr) || !sample) {
      result = FAILED(hr) ? hr : E_POINTER;
      break;
    }
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    long size = sample->GetSize();
    // A frame longer than the buffer is cut to fit. A 10-byte frame in a 16-byte buffer gives 10
    // bytes of data, 6 of filler and a data length of 10.
    long n = long(frame.size()) < size ? long(frame.size()) : size;
    if (n > 0) std::memcpy(p, frame.data(), size_t(n));
    if (size > n) std::memset(p + n, kBeyondData, size_t(size - n));
    sample->SetActualDataLength(n);
    // In units of 100 ns, about 33.3 ms per frame. Each sample starts where the last one stopped
    // (0, 333333, 666666), also across repeats.
    REFERENCE_TIME stop = t + 333333;
    sample->SetTime(&t, &stop);
    t = stop;
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(sent == 0);
    if (sent == 0 && firstType) {
      AM_MEDIA_TYPE view = firstType->View();
      hr = sample->SetMediaType(&view);
      if (FAILED(hr)) {
        result = hr;
        break;
      }
    }
    auto t0 = std::chrono::steady_clock::now();
    hr = input->Receive(sample.Get());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    // Gives our reference back before the result is published, so whoever sees Pushed grow knows
    // it is gone.
    sample.Reset();
    std::lock_guard<std::mutex> g(queueLock_);
    receiveSeconds_.push_back(took.count());
    // S_FALSE, as from a flushing sink, ends the push like an error. The refused sample still has
    // its entry in receiveSeconds_, which is then one longer than pushed_.
    if (hr == S_OK) {
      ++pushed_;
    } else {
      lastHr_ = hr;
      result = hr;
      break;
    }
  }
  if (eos && !stopped) peer->EndOfStream();
  return result;
}

}  // namespace wt
