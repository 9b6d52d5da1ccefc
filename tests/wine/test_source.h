// A push source: one output pin offering one given media type. It negotiates an allocator with
// the downstream IMemInputPin (GetAllocator, else the system's CLSID_MemoryAllocator;
// SetProperties; NotifyAllocator) and, when the filter runs, pushes the queued frames from its
// own thread, then EndOfStream. Frames can also be pushed synchronously with PushNow.
// Written on the COM interfaces, not on dshowbase's CSource, on purpose: the harness that tests
// the base classes must not share their faults.
#pragma once

#include "filter_base.h"

#include <condition_variable>
#include <thread>

namespace wt {

class TestSource;

class SourcePin : public TestPin {
 public:
  explicit SourcePin(TestSource* source);

  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  ComPtr<IMemAllocator> Allocator();
  ComPtr<IMemInputPin> Input();
  // What the allocator actually granted at connection time.
  ALLOCATOR_PROPERTIES Granted();

 private:
  TestSource* source_;
  ComPtr<IMemInputPin> input_;
  ComPtr<IMemAllocator> alloc_;
  ALLOCATOR_PROPERTIES granted_ = {};
};

class TestSource : public OnePinFilter {
 public:
  // type: what the pin offers; bufferBytes: the buffer size asked of the allocator (large
  // enough for the longest frame to push).
  static ComPtr<TestSource> Create(const MediaType& type, long bufferBytes);

  TestPin* Pin() override { return &pin_; }
  SourcePin& Out() { return pin_; }
  const MediaType& Offered() const { return type_; }
  long BufferBytes() const { return bufferBytes_; }

  // Frames pushed by the next Run (each frame's size is its sample's data length; an empty
  // frame makes an empty sample). With repeat, the list is pushed over and over until
  // RequestStop or Stop, or until limit samples went out (limit > 0).
  void QueueFrames(std::vector<std::vector<uint8_t>> frames, bool repeat = false, int limit = 0);
  void RequestStop();
  // Pushing starts on the way from Stopped to Paused, as a file source's does, instead of at Run:
  // a renderer that completes its pause only with a first sample needs that.
  void StartOnPause(bool on) { startOnPause_ = on; }
  // Pushes on the calling thread; returns the first failure of Receive (or S_OK). With
  // firstType, the first sample carries that media type (a type change on the stream).
  HRESULT PushNow(const std::vector<std::vector<uint8_t>>& frames, bool endOfStream,
                  const MediaType* firstType = nullptr);
  // Waits until the push thread of the current run has finished (true) or the wait ran out.
  bool WaitPushed(DWORD ms);

  // Results of the last push: samples accepted by Receive, and the first HRESULT that was not
  // S_OK (S_OK when all went through).
  int Pushed();
  HRESULT LastReceiveResult();
  // Seconds spent inside the downstream pin's Receive, one entry per sample of the last push.
  std::vector<double> ReceiveSeconds();

 protected:
  HRESULT OnPause(FILTER_STATE from) override;
  HRESULT OnRun() override;
  void OnStop() override;

 private:
  TestSource(const MediaType& type, long bufferBytes);
  HRESULT PushFrames(const std::vector<std::vector<uint8_t>>& frames, bool repeat, int limit,
                     bool eos, const MediaType* firstType = nullptr);
  void JoinThread();
  // Starts the push thread for the queued frames (none when nothing is queued).
  void StartPushing();

  SourcePin pin_;
  MediaType type_;
  long bufferBytes_;
  bool startOnPause_ = false;

  std::mutex queueLock_;
  std::condition_variable cv_;
  std::vector<std::vector<uint8_t>> queued_;
  bool repeat_ = false;
  int limit_ = 0;
  bool stopRequested_ = false;
  bool threadDone_ = true;
  int pushed_ = 0;
  HRESULT lastHr_ = S_OK;
  std::vector<double> receiveSeconds_;
  std::thread thread_;
};

}  // namespace wt
