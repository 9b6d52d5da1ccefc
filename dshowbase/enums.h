// Enumerators of a filter's pins and of a pin's preferred media types: one enumerator over
// what a source hands out by position (0, 1, ...). Each holds a reference to its source for as
// long as it lives; every item handed out carries one reference (a pin) or is the caller's to
// free (a media type).
#pragma once

#include <new>

#include "combase.h"

class CBaseFilter;
class CBasePin;

// The items of each kind of enumerator: FetchItem gives the item at a position (S_OK), S_FALSE
// past the end, or a failure; FreeItem gives back an item fetched.
HRESULT FetchItem(CBaseFilter* pFilter, int nPosition, IPin** ppPin);
void FreeItem(IPin* pPin);
HRESULT FetchItem(CBasePin* pPin, int nPosition, AM_MEDIA_TYPE** ppmt);
void FreeItem(AM_MEDIA_TYPE* pmt);

template <class Source, class Interface, class Item, const IID* kIid>
class CEnumByPosition : public CUnknown, public Interface {
 public:
  CEnumByPosition(Source* pSource, int nPosition)
      : CUnknown(L"CEnumByPosition", nullptr), m_pSource(pSource), m_nPosition(nPosition) {}

  // A new enumerator from nPosition, handed out through ppEnum.
  static HRESULT Create(Source* pSource, int nPosition, Interface** ppEnum) {
    if (!ppEnum) return E_POINTER;
    auto* pEnum = new (std::nothrow) CEnumByPosition(pSource, nPosition);
    if (!pEnum) {
      *ppEnum = nullptr;
      return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<Interface*>(pEnum), reinterpret_cast<void**>(ppEnum));
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == *kIid) return GetInterface(static_cast<Interface*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // All or nothing on a failure: what was fetched is given back and the position restored.
  STDMETHODIMP Next(ULONG cItems, Item* pItems, ULONG* pcFetched) override {
    if (!pItems) return E_POINTER;
    if (!pcFetched && cItems != 1) return E_INVALIDARG;
    ULONG cFetched = 0;
    HRESULT hr = S_OK;
    while (cFetched < cItems) {
      hr = FetchItem(m_pSource.Get(), m_nPosition, &pItems[cFetched]);
      if (hr != S_OK) break;
      ++cFetched;
      ++m_nPosition;
    }
    if (FAILED(hr)) {
      for (ULONG i = 0; i < cFetched; ++i) {
        FreeItem(pItems[i]);
        pItems[i] = nullptr;
      }
      m_nPosition -= static_cast<int>(cFetched);
      cFetched = 0;
    }
    if (pcFetched) *pcFetched = cFetched;
    if (FAILED(hr)) return hr;
    return cFetched == cItems ? S_OK : S_FALSE;
  }

  STDMETHODIMP Skip(ULONG cItems) override {
    for (; cItems > 0; --cItems, ++m_nPosition) {
      Item item = nullptr;
      if (FetchItem(m_pSource.Get(), m_nPosition, &item) != S_OK) return S_FALSE;
      FreeItem(item);
    }
    return S_OK;
  }

  STDMETHODIMP Reset() override {
    m_nPosition = 0;
    return S_OK;
  }

  STDMETHODIMP Clone(Interface** ppEnum) override {
    return Create(m_pSource.Get(), m_nPosition, ppEnum);
  }

 private:
  ComPtr<Source> m_pSource;
  int m_nPosition;
};

using CEnumPins = CEnumByPosition<CBaseFilter, IEnumPins, IPin*, &IID_IEnumPins>;
using CEnumMediaTypes =
    CEnumByPosition<CBasePin, IEnumMediaTypes, AM_MEDIA_TYPE*, &IID_IEnumMediaTypes>;
