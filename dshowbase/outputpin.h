// CBaseOutputPin: an output pin that delivers samples to an IMemInputPin and negotiates the
// allocator with it.
#pragma once

#include "pin.h"

// For DecideBufferSize: gives pProps to the allocator and checks its grant: S_OK when it gives
// at least one buffer of cbNeeded bytes (the grant in *pActual when asked), E_FAIL when less,
// or the allocator's own error.
HRESULT SetAllocatorProperties(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps, long cbNeeded,
                               ALLOCATOR_PROPERTIES* pActual = nullptr);
// The same after raising what pProps asks to at least cBuffers buffers of cbNeeded bytes,
// aligned to 1 at least; what downstream asked beyond that stays.
HRESULT RequestAtLeast(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps, long cBuffers,
                       long cbNeeded, ALLOCATOR_PROPERTIES* pActual = nullptr);

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                 LPCWSTR pName);

  // Input-side IPin operations do not apply to an output pin.
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  // Commit the allocator on the way from stopped to paused, decommit it on stop.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // Sets the buffer count and size on the allocator.
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
  // The downstream pin's allocator first, then a memory allocator of our own.
  virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
  virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);

  HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                            REFERENCE_TIME* pEndTime, DWORD dwFlags);
  HRESULT Deliver(IMediaSample* pSample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  IMemAllocator* Allocator() const { return m_pAllocator.Get(); }

 protected:
  ComPtr<IMemAllocator> m_pAllocator;
  ComPtr<IMemInputPin> m_pInputPin;  // the peer's
};
