/*
 * Counts references and picks which IUnknown an object answers through. The count starts at zero,
 * so whoever creates an object must take the first reference; the NonDelegatingRelease that brings
 * it back to zero deletes the object.
 */
#include "combase.h"

namespace {
volatile LONG g_cActiveObjects = 0;
}

CUnknown::CUnknown(const WCHAR*, IUnknown* pUnkOuter)
    : m_pUnknown(pUnkOuter ? pUnkOuter
                           : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {
  InterlockedIncrement(&g_cActiveObjects);
}

CUnknown::~CUnknown() { InterlockedDecrement(&g_cActiveObjects); }

// Swapping 0 for 0 changes nothing and yields the current value atomically.
LONG CUnknown::ObjectsActive() { return InterlockedCompareExchange(&g_cActiveObjects, 0, 0); }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    // The cast makes the AddRef in GetInterface land on NonDelegatingAddRef, so an aggregated
    // object counts this reference itself instead of on the outer one.
    return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), ppv);
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  LONG cRef = InterlockedDecrement(&m_cRef);
  if (cRef == 0) {
    // Keep the count away from zero while the destructor runs, in case it hands itself out.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(cRef);
}

HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}
