// The two pins of CTransformFilter: they pass every decision on to the filter's hooks.
#include "transform.h"

// ---- input ----

CTransformInputPin::CTransformInputPin(const WCHAR* pObjectName, CTransformFilter* pFilter,
                                       HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pFilter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  // With the output connected, the new input must still fit the output type.
  CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
  if (pOutput && pOutput->IsConnected()) {
    CMediaType mtOut;
    hr = mtOut.Set(pOutput->CurrentMediaType());
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->CheckTransform(pmt, &mtOut);
  }
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample) {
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
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                            double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- output ----

CTransformOutputPin::CTransformOutputPin(const WCHAR* pObjectName, CTransformFilter* pFilter,
                                         HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pFilter) {}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
  // The output type follows the input's: connect the input first.
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  if (!pInput || !pInput->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt) {
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  if (!pInput || !pInput->IsConnected()) return E_INVALIDARG;
  CMediaType mtOut;
  HRESULT hr = mtOut.Set(*pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CheckTransform(&pInput->CurrentMediaType(), &mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
  CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
  if (!pInput || !pInput->IsConnected()) return E_UNEXPECTED;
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
  if (!pInput || !pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc,
                                              ALLOCATOR_PROPERTIES* pProps) {
  return m_pTransformFilter->DecideBufferSize(pAlloc, pProps);
}
