// The two pins of CTransformFilter: they pass every decision on to the filter's hooks.
#include "transform.h"

// ---- both ----

template <class Base, PIN_DIRECTION kDirection>
CTransformPin<Base, kDirection>::CTransformPin(const WCHAR* pObjectName, CTransformFilter* pFilter,
                                               HRESULT* phr, LPCWSTR pName)
    : Base(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName), m_pTransformFilter(pFilter) {}

// The filter's hook runs first, and a failure there ends the attempt before the base class sees
// the peer. Success codes other than S_OK let it go on.
template <class Base, PIN_DIRECTION kDirection>
HRESULT CTransformPin<Base, kDirection>::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(kDirection, pPin);
  if (FAILED(hr)) return hr;
  return Base::CheckConnect(pPin);
}

// The hook's result is dropped, so the base class releases the connection whatever the filter
// does.
template <class Base, PIN_DIRECTION kDirection>
HRESULT CTransformPin<Base, kDirection>::BreakConnect() {
  m_pTransformFilter->BreakConnect(kDirection);
  return Base::BreakConnect();
}

template <class Base, PIN_DIRECTION kDirection>
HRESULT CTransformPin<Base, kDirection>::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(kDirection, pReceivePin);
  if (FAILED(hr)) return hr;
  return Base::CompleteConnect(pReceivePin);
}

template <class Base, PIN_DIRECTION kDirection>
STDMETHODIMP CTransformPin<Base, kDirection>::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  // The pin's lock comes first and m_csType second. Code that needs both must keep this order, or
  // two threads can each wait for the other.
  CAutoLock lock(this->m_pLock);
  CAutoLock lockType(&m_pTransformFilter->m_csType);
  return Base::ConnectionMediaType(pmt);
}

// The member bodies live in this source file, so these two instantiations are what other
// translation units link against. Another base or direction needs its own line here.
template class CTransformPin<CBaseInputPin, PINDIR_INPUT>;
template class CTransformPin<CBaseOutputPin, PINDIR_OUTPUT>;

// ---- input ----

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  // The input connection must be complete before the output follows, because FollowInput derives
  // the output type from the input's current type. A failure to follow becomes the result of this
  // connection.
  HRESULT hr = CTransformPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  return pOutput ? pOutput->FollowInput() : S_OK;
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
  // S_FALSE counts as a refusal too, so the test is against S_OK and not FAILED.
  if (hr != S_OK) return hr;
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (!pOutput || !pOutput->IsConnected()) return S_OK;
  CMediaType mtOut;
  hr = m_pTransformFilter->GetOutputTypeFor(pmt, &mtOut);
  if (hr != S_OK) return hr;
  // While connected, a new type comes on the stream and the output buffers stay; a connection
  // reconnects the output (CompleteConnect).
  return pOutput->CheckFollow(&mtOut, IsConnected());
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample) {
  // Held for the whole sample. EndOfStream takes the same lock, so it waits until a sample in
  // progress is done and cannot overtake it.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  return m_pTransformFilter->Receive(pSample);
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTransformFilter->EndOfStream();
}

STDMETHODIMP CTransformInputPin::BeginFlush() {
  // Takes the filter lock and not m_csReceive: a Receive blocked downstream holds m_csReceive
  // until the flush frees it, so waiting for that lock here would deadlock. The pin enters the
  // flush before the filter is told.
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || !pOutput || !pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || !pOutput || !pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The reverse of BeginFlush: the filter ends its flush first, and the pin leaves the flushing
  // state last, so new samples do not get in ahead of that.
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                            double dRate) {
  return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- output ----

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  // Output types are derived from the input's type, so the input has to be connected first.
  if (!pInput || !pInput->IsConnected()) return E_UNEXPECTED;
  return CTransformPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt) {
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  if (!pInput || !pInput->IsConnected()) return E_INVALIDARG;
  CMediaType mtIn, mtOut;
  HRESULT hr;
  {
    // The input type is copied under the lock, which is released before the filter's hook runs on
    // the copy.
    CAutoLock lockType(&m_pTransformFilter->m_csType);
    hr = mtIn.Set(pInput->CurrentMediaType());
  }
  if (SUCCEEDED(hr)) hr = mtOut.Set(*pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CheckTransform(&mtIn, &mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  if (!pInput || !pInput->IsConnected()) return E_UNEXPECTED;
  // CheckTransform may write to the output type, so it gets a copy, and that copy is what is
  // stored. With CYuvCodec, a 320x240 type offered against a 640x480 input is stored as 640x480,
  // and the filter is then handed m_mt.
  CMediaType mtOut;
  HRESULT hr = mtOut.Set(*pmt);
  if (FAILED(hr)) return hr;
  hr = m_pTransformFilter->CheckTransform(&pInput->CurrentMediaType(), &mtOut);
  if (FAILED(hr)) return hr;
  hr = CBaseOutputPin::SetMediaType(&mtOut);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, &m_mt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  // Without an input the type list is simply empty: this is a success code that ends an
  // enumeration, not an error.
  if (!pInput || !pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  CAutoLock lockType(&m_pTransformFilter->m_csType);
  return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  return m_pTransformFilter->DecideBufferSize(pAlloc, pProps);
}

HRESULT CTransformOutputPin::CheckFollow(const CMediaType* pmtOut, bool bKeepBuffers) {
  ComPtr<IPin> pPeer = m_Connected;
  if (!pPeer) return VFW_E_NOT_CONNECTED;
  {
    // The lock covers only the comparison and is dropped before the peer is called.
    CAutoLock lockType(&m_pTransformFilter->m_csType);
    if (*pmtOut == m_mt) return S_OK;
  }
  if (pPeer->QueryAccept(pmtOut) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  // Checked only when the buffers stay. With buffers of 921600 bytes (640x480 RGB24), CYuvCodec
  // accepts 320x240 (230400 bytes) but refuses 800x600 (1440000 bytes).
  if (bKeepBuffers && !m_pTransformFilter->OutputBuffersHold(pmtOut))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CTransformOutputPin::FollowInput() {
  if (!IsConnected()) return S_OK;
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  CMediaType mtOut;
  HRESULT hr = m_pTransformFilter->GetOutputTypeFor(&pInput->CurrentMediaType(), &mtOut);
  // S_FALSE would pass as success in CompleteConnect, so any non-failure code other than S_OK is
  // turned into an error.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  if (mtOut == m_mt) return S_OK;
  IFilterGraph* pGraph = m_pFilter->Graph();
  if (!pGraph) return VFW_E_NOT_IN_GRAPH;
  ComPtr<IFilterGraph2> pGraph2;
  // ReconnectEx can carry the type already worked out. Plain Reconnect, the fallback, leaves the
  // pins to negotiate it again.
  if (SUCCEEDED(pGraph->QueryInterface(IID_IFilterGraph2, pGraph2.PutVoid())) && pGraph2) {
    return pGraph2->ReconnectEx(this, &mtOut);
  }
  return pGraph->Reconnect(this);
}
