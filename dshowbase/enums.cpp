#include "enums.h"

#include <new>

#include "filter.h"
#include "pin.h"

// ---- pins ----

CEnumPins::CEnumPins(CBaseFilter* pFilter, int nPosition)
    : CUnknown(L"CEnumPins", nullptr), m_pFilter(pFilter), m_nPosition(nPosition) {}

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (!ppPins) return E_POINTER;
  if (!pcFetched && cPins != 1) return E_INVALIDARG;
  ULONG cFetched = 0;
  int nCount = m_pFilter->GetPinCount();
  while (cFetched < cPins && m_nPosition < nCount) {
    CBasePin* pPin = m_pFilter->GetPin(m_nPosition);
    if (!pPin) break;
    ++m_nPosition;
    ppPins[cFetched] = pPin;
    pPin->AddRef();
    ++cFetched;
  }
  if (pcFetched) *pcFetched = cFetched;
  return cFetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
  int nLeft = m_pFilter->GetPinCount() - m_nPosition;
  if (nLeft < 0 || cPins > static_cast<ULONG>(nLeft)) {
    m_nPosition = m_pFilter->GetPinCount();
    return S_FALSE;
  }
  m_nPosition += static_cast<int>(cPins);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  m_nPosition = 0;
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* pEnum = new (std::nothrow) CEnumPins(m_pFilter.Get(), m_nPosition);
  if (!pEnum) {
    *ppEnum = nullptr;
    return E_OUTOFMEMORY;
  }
  return GetInterface(static_cast<IEnumPins*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

// ---- media types ----

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, int nPosition)
    : CUnknown(L"CEnumMediaTypes", nullptr), m_pPin(pPin), m_nPosition(nPosition) {}

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                   ULONG* pcFetched) {
  if (!ppMediaTypes) return E_POINTER;
  if (!pcFetched && cMediaTypes != 1) return E_INVALIDARG;
  ULONG cFetched = 0;
  HRESULT hr = S_OK;
  while (cFetched < cMediaTypes) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_nPosition, &mt) != S_OK) break;
    AM_MEDIA_TYPE* pmt = CreateMediaType(&mt);
    if (!pmt) {
      hr = E_OUTOFMEMORY;
      break;
    }
    ppMediaTypes[cFetched++] = pmt;
    ++m_nPosition;
  }
  if (pcFetched) *pcFetched = cFetched;
  if (FAILED(hr)) {
    // Hand out nothing on failure.
    for (ULONG i = 0; i < cFetched; ++i) {
      DeleteMediaType(ppMediaTypes[i]);
      ppMediaTypes[i] = nullptr;
    }
    m_nPosition -= static_cast<int>(cFetched);
    if (pcFetched) *pcFetched = 0;
    return hr;
  }
  return cFetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  while (cMediaTypes > 0) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_nPosition, &mt) != S_OK) return S_FALSE;
    ++m_nPosition;
    --cMediaTypes;
  }
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_nPosition = 0;
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* pEnum = new (std::nothrow) CEnumMediaTypes(m_pPin.Get(), m_nPosition);
  if (!pEnum) {
    *ppEnum = nullptr;
    return E_OUTOFMEMORY;
  }
  return GetInterface(static_cast<IEnumMediaTypes*>(pEnum), reinterpret_cast<void**>(ppEnum));
}
