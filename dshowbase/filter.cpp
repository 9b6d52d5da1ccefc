/*
 * Drives a filter through stopped, paused and running and passes each change on to its connected
 * pins. Starting from stopped goes through Pause, so pins get Active before Run; Stop gives them
 * Inactive. State changes and updates to the clock, graph and name are made under m_pLock.
 * JoinFilterGraph looks up the event sink that NotifyEvent later sends to.
 */
#include "filter.h"

#include <cwchar>
#include <new>

#include "enums.h"
#include "pin.h"

namespace {

// Null means either no input or no memory; JoinFilterGraph tests pName first, so there it can only
// mean no memory. The caller frees the copy with delete[].
WCHAR* CopyString(LPCWSTR p) {
  if (!p) return nullptr;
  size_t cch = wcslen(p) + 1;
  auto* pCopy = new (std::nothrow) WCHAR[cch];
  if (pCopy) wmemcpy(pCopy, p, cch);
  return pCopy;
}

}  // namespace

CBaseFilter::CBaseFilter(const WCHAR* pName, IUnknown* pUnkOuter, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnkOuter), m_pLock(pLock), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() { delete[] m_pName; }

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
  if (!pClsID) return E_POINTER;
  *pClsID = m_clsid;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT hr = S_OK;
  if (m_State != State_Stopped) {
    int nPins = GetPinCount();
    for (int i = 0; i < nPins; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin && pPin->IsConnected()) {
        HRESULT hrPin = pPin->Inactive();
        // Keeps the first failure and carries on: if pin 0 fails, pin 1 still gets Inactive and
        // the filter still ends up stopped.
        if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
      }
    }
  }
  m_State = State_Stopped;
  return hr;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Coming from running, only m_State changes; pins get Active just when the filter leaves
  // stopped.
  if (m_State == State_Stopped) {
    int nPins = GetPinCount();
    for (int i = 0; i < nPins; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin && pPin->IsConnected()) {
        HRESULT hr = pPin->Active();
        if (FAILED(hr)) {
          // Undo what the earlier pins did and stay stopped.
          for (int j = 0; j < i; ++j) {
            // If pin 2 fails, pins 0 and 1 get Inactive but pin 2 does not, so a failing Active
            // must undo its own work.
            CBasePin* pDone = GetPin(j);
            if (pDone && pDone->IsConnected()) pDone->Inactive();
          }
          return hr;
        }
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    // Pause takes m_pLock again on this thread, so the lock has to be re-entrant.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    int nPins = GetPinCount();
    for (int i = 0; i < nPins; ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin && pPin->IsConnected()) {
        HRESULT hr = pPin->Run(tStart);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

// Does not wait: the timeout is ignored and the stored state returned, even while another thread
// is inside Pause or Stop.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  *State = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(m_pLock);
  // The temporary adds its reference before the old clock is released, so setting the same clock
  // again cannot free it; null just drops the clock.
  m_pClock = ComPtr<IReferenceClock>(pClock);
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock lock(m_pLock);
  m_pClock.CopyTo(pClock);
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  return CEnumPins::Create(this, 0, ppEnum);
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!Id) return E_POINTER;
  CAutoLock lock(m_pLock);
  int nPins = GetPinCount();
  for (int i = 0; i < nPins; ++i) {
    CBasePin* pPin = GetPin(i);
    // A pin's Id is its Name, compared with case; the first match wins and is returned with a
    // reference.
    if (pPin && pPin->Name() && wcscmp(pPin->Name(), Id) == 0) {
      return GetInterface(static_cast<IPin*>(pPin), reinterpret_cast<void**>(ppPin));
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  CAutoLock lock(m_pLock);
  pInfo->achName[0] = L'\0';
  if (m_pName) {
    // wcsncpy writes no terminator when the name fills the space, hence the next line.
    // MAX_FILTER_NAME is 128, so a 200-character name is cut to 127.
    wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
    pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
  }
  pInfo->pGraph = m_pGraph;
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  CAutoLock lock(m_pLock);
  // A null pGraph means the filter is leaving its graph, and both borrowed pointers are cleared.
  m_pGraph = pGraph;
  m_pSink = nullptr;
  if (pGraph) {
    // The sink is part of the graph, which outlives us: keep no reference.
    ComPtr<IMediaEventSink> sink;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, sink.PutVoid())))
      m_pSink = sink.Get();
  }
  delete[] m_pName;
  m_pName = nullptr;
  if (pName) {
    m_pName = CopyString(pName);
    if (!m_pName) return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
  if (pVendorInfo) *pVendorInfo = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* pSetup = GetSetupData();
  if (!pSetup) return S_FALSE;
  return RegisterFilterSetup(pSetup, TRUE);
}

STDMETHODIMP CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* pSetup = GetSetupData();
  if (!pSetup) return S_FALSE;
  return RegisterFilterSetup(pSetup, FALSE);
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  // Null outside a graph, and also in a graph that offers no IMediaEventSink.
  IMediaEventSink* pSink = m_pSink;
  if (!pSink) return E_NOTIMPL;
  // Completion events name the filter that sends them.
  if (EventCode == EC_COMPLETE && EventParam2 == 0) {
    EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  }
  return pSink->Notify(EventCode, EventParam1, EventParam2);
}
