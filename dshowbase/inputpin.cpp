/*
 * Takes samples from the upstream pin and decides whether each may be processed. Receive asks
 * CheckStreaming first, then checks a type attached to the sample. A refused type sets
 * m_bRunTimeError, which blocks further samples until EndFlush or Inactive clears it. The two
 * flags are atomic because Receive reads them without taking m_pLock, while BeginFlush and
 * EndFlush change them under it.
 */
#include "inputpin.h"

#include "filter.h"
#include "trace.h"

CBaseInputPin::CBaseInputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  CAutoLock lock(m_pLock);
  // Created on the first request and kept, so repeated calls hand out the same allocator until
  // NotifyAllocator replaces it or BreakConnect drops it.
  if (!m_pAllocator) {
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IMemAllocator, m_pAllocator.PutVoid());
    if (FAILED(hr)) {
      m_pAllocator.Reset();
      return hr;
    }
  }
  m_pAllocator.CopyTo(ppAllocator);
  return S_OK;
}

// Our pins never write into the samples they receive, so a read-only allocator is as good.
STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
  if (!pAllocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  m_pAllocator = ComPtr<IMemAllocator>(pAllocator);
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // Tested before the run-time error, so a pin with both flags set answers S_FALSE and not a
  // failure.
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;

  // A sample may carry a new type; refuse one we would not have connected with.
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
    CMediaType mt;
    // mt holds its own copy, so pmt can be freed at once whatever the outcome; a failed copy is
    // handled like a refused type.
    HRESULT hrCopy = mt.Set(*pmt);
    DeleteMediaType(pmt);
    HRESULT hrCheck = FAILED(hrCopy) ? hrCopy : CheckMediaType(&mt);
    if (hrCheck != S_OK) {
      TraceRefusedType(mt, hrCheck);
      m_bRunTimeError = true;
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                            long* nSamplesProcessed) {
  if (!pSamples || !nSamplesProcessed) return E_POINTER;
  HRESULT hr = S_OK;
  *nSamplesProcessed = 0;
  while (nSamples-- > 0) {
    hr = Receive(pSamples[*nSamplesProcessed]);
    // If the third of five samples is not accepted, the count stays at 2 and that sample's result
    // is returned.
    if (hr != S_OK) break;
    ++*nSamplesProcessed;
  }
  return hr;
}

// Our work waits for downstream buffers, so a Receive may block.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock() { return S_OK; }

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = true;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    // With the allocator dropped, GetAllocator creates a new one for the next connection.
    m_pAllocator.Reset();
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // Unlike BreakConnect, this keeps the allocator, since the connection outlives a stop.
  m_bRunTimeError = false;
  m_bFlushing = false;
  // Decommitting the allocator we were given releases an upstream thread waiting for a buffer.
  if (m_pAllocator) return m_pAllocator->Decommit();
  return S_OK;
}
