// CTransformFilter: one input pin ("XForm In"), one output pin ("XForm Out"), each input sample
// transformed into one output sample. A filter overrides the five hooks below.
#pragma once

#include "filter.h"
#include "inputpin.h"
#include "outputpin.h"

class CTransformFilter;

// What both pins of a transform hand on to the filter's hooks for their direction (checking and
// completing a connection, breaking it) and how they tell their type (under the filter's type
// lock, as a sample may change it).
template <class Base, PIN_DIRECTION kDirection>
class CTransformPin : public Base {
 public:
  CTransformPin(const WCHAR* pObjectName, CTransformFilter* pFilter, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformInputPin : public CTransformPin<CBaseInputPin, PINDIR_INPUT> {
 public:
  using CTransformPin::CTransformPin;

  // Then lets the output follow the new input type.
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // With the output connected, also asks whether the output can follow the type.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;

  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 private:
  friend class CTransformFilter;  // swaps in a type that came on the stream
};

class CTransformOutputPin : public CTransformPin<CBaseOutputPin, PINDIR_OUTPUT> {
 public:
  using CTransformPin::CTransformPin;

  // Refuses until the input is connected: the output type follows the input's.
  HRESULT CheckConnect(IPin* pPin) override;
  // The type as the filter would complete it from the input's; the caller's is not changed.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // Stores the type completed by the filter's CheckTransform.
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

  // S_OK when the connected output can take mtOut: its present type, or one the downstream pin
  // accepts. bKeepBuffers: the change comes on the stream, so the committed buffers must hold it.
  HRESULT CheckFollow(const CMediaType* pmtOut, bool bKeepBuffers);
  // Reconnects the output through the graph when the input's type leads to another output type.
  HRESULT FollowInput();

 private:
  friend class CTransformFilter;  // swaps in a type that came on the stream
};

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const WCHAR* pName, IUnknown* pUnkOuter, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // ---- hooks of a transform ----
  // S_OK delivers pOut, S_FALSE drops this frame, a failure stops the stream.
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  // May complete mtOut from mtIn.
  virtual HRESULT CheckTransform(const CMediaType* mtIn, CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

  // Optional hooks.
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  // The output type that input type mtIn leads to while the output is connected. The default is
  // the output's present type as CheckTransform completes it from mtIn.
  virtual HRESULT GetOutputTypeFor(const CMediaType* mtIn, CMediaType* pmtOut);
  // Whether the committed output buffers hold a frame of mtOut, for a type that changes on the
  // stream. By default they do not, and such a change is refused.
  virtual bool OutputBuffersHold(const CMediaType*) { return false; }

  // Streaming, called by the input pin under the streaming lock.
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

 protected:
  // A delivery buffer carrying the times, media times and flags of pSample.
  virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);
  // Makes both pins (once); false when that failed.
  bool CreatePins();
  // A type carried by pSample (checked by the input pin) becomes the input's, and the output's
  // type follows; the filter's SetMediaType hooks are told first, and when one fails the pins
  // keep their types.
  HRESULT FollowSampleType(IMediaSample* pSample);

  template <class, PIN_DIRECTION>
  friend class CTransformPin;
  friend class CTransformInputPin;
  friend class CTransformOutputPin;

  CCritSec m_csFilter;   // state changes and connections
  CCritSec m_csReceive;  // the streaming path
  // The pins' types, which a sample may change on the streaming thread; taken after m_csFilter,
  // held for no call out of the filter.
  CCritSec m_csType;
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
  // The end of stream sent downstream by a pause without an input; state changes alone (under
  // m_csFilter) decide it.
  bool m_bEOSDelivered = false;
  // A frame was dropped since the last delivery; the streaming path's (under m_csReceive).
  bool m_bSampleSkipped = false;
  bool m_bOutputTypeChanged = false;  // the next delivered sample carries the output's type
};
