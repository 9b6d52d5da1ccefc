/*
 * Connects an output pin to a peer that takes samples through IMemInputPin, settles the allocator
 * both will share, and sends samples and stream events downstream. CheckConnect obtains the peer's
 * transport interface, CompleteConnect then uses it to negotiate the allocator, and BreakConnect
 * drops both. Between them, Active and Inactive commit and decommit the allocator that
 * GetDeliveryBuffer draws from. Two free helpers size an allocator and check what it granted.
 */
#include "outputpin.h"

#include <utility>

HRESULT SetAllocatorProperties(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps, long cbNeeded,
                               ALLOCATOR_PROPERTIES* pActual) {
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAlloc->SetProperties(pProps, &actual);
  if (FAILED(hr)) return hr;
  if (pActual) *pActual = actual;
  // An allocator may succeed yet grant other values than requested, so the grant decides: with
  // cbNeeded 1000, a grant of 900 bytes gives E_FAIL. pActual is filled even then.
  return actual.cbBuffer >= cbNeeded && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

// Only raises the request, so larger wishes already in pProps survive: 3 buffers stay 3 when
// cBuffers is 1, while a size of 0 becomes cbNeeded. pProps is changed in place.
HRESULT RequestAtLeast(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps, long cBuffers,
                       long cbNeeded, ALLOCATOR_PROPERTIES* pActual) {
  if (pProps->cBuffers < cBuffers) pProps->cBuffers = cBuffers;
  if (pProps->cbBuffer < cbNeeded) pProps->cbBuffer = cbNeeded;
  if (pProps->cbAlign < 1) pProps->cbAlign = 1;
  return SetAllocatorProperties(pAlloc, pProps, cbNeeded, pActual);
}

CBaseOutputPin::CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  hr = pPin->QueryInterface(IID_IMemInputPin, m_pInputPin.PutVoid());
  if (FAILED(hr) || !m_pInputPin) {
    m_pInputPin.Detach();  // a failed QueryInterface hands out no reference
    return VFW_E_NO_TRANSPORT;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    // Decommitting before the release makes a thread blocked in GetBuffer return with an error
    // instead of waiting on.
    m_pAllocator->Decommit();
    m_pAllocator.Reset();
  }
  m_pInputPin.Reset();
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  // Relies on the interface CheckConnect stored; without it there is no peer to negotiate with.
  if (!m_pInputPin) return E_UNEXPECTED;
  return DecideAllocator(m_pInputPin.Get(), m_pAllocator.Put());
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  ALLOCATOR_PROPERTIES request = {};
  // The result is ignored: a peer that doesn't implement this leaves the request zeroed, meaning
  // no wishes.
  pPin->GetAllocatorRequirements(&request);  // optional for the peer
  if (request.cbAlign == 0) request.cbAlign = 1;

  // Sizes the allocator and hands it to the peer; keeps it only when both steps succeed.
  auto tryAllocator = [&](HRESULT hr, ComPtr<IMemAllocator> pAlloc) {
    if (SUCCEEDED(hr) && pAlloc) {
      // Each attempt works on its own copy, so changes DecideBufferSize makes for the peer's
      // allocator don't leak into the second attempt.
      ALLOCATOR_PROPERTIES props = request;
      hr = DecideBufferSize(pAlloc.Get(), &props);
      if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(pAlloc.Get(), FALSE);
      if (SUCCEEDED(hr)) {
        *ppAlloc = pAlloc.Detach();
        return S_OK;
      }
    }
    // A success code with a null allocator still has to count as failure, hence E_FAIL.
    return FAILED(hr) ? hr : E_FAIL;
  };

  // The peer's allocator first, then one of our own.
  *ppAlloc = nullptr;
  ComPtr<IMemAllocator> pPeers;
  HRESULT hr = pPin->GetAllocator(pPeers.Put());
  if (tryAllocator(hr, std::move(pPeers)) == S_OK) return S_OK;
  ComPtr<IMemAllocator> pOwn;
  hr = InitAllocator(pOwn.Put());
  // When both attempts fail, the caller sees the error of this one; the peer's is dropped.
  return tryAllocator(hr, std::move(pOwn));
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, reinterpret_cast<void**>(ppAlloc));
  if (FAILED(hr)) *ppAlloc = nullptr;
  return hr;
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  IMemAllocator* pAlloc = m_pAllocator.Get();
  if (!pAlloc) return VFW_E_NO_ALLOCATOR;
  // May block until a buffer is free, unless dwFlags asks otherwise.
  return pAlloc->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  IMemInputPin* pPin = m_pInputPin.Get();
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  // End of stream, flushes and segments are IPin calls, so they go through the connected pin
  // rather than the sample transport.
  IPin* pPin = m_Connected.Get();
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* pPin = m_Connected.Get();
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* pPin = m_Connected.Get();
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                          double dRate) {
  IPin* pPin = m_Connected.Get();
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->NewSegment(tStart, tStop, dRate);
}
