// CBaseFilter: IBaseFilter with the stopped/paused/running state machine, the reference clock,
// the graph it belongs to and pin enumeration. A filter supplies its pins through GetPinCount
// and GetPin; the pins' state changes are driven from here.
#pragma once

#include <atomic>

#include "combase.h"
#include "critsec.h"
#include "setup.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  // pLock serialises state changes and connections; it belongs to the derived filter.
  CBaseFilter(const WCHAR* pName, IUnknown* pUnkOuter, CCritSec* pLock, REFCLSID clsid);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* pClsID) override;

  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

  // IAMovieSetup: registers the filter mapper data of GetSetupData (S_FALSE when there is none).
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  // Pins, numbered from 0. GetPin returns no reference.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

  bool IsStopped() const { return m_State == State_Stopped; }
  FILTER_STATE State() const { return m_State; }
  CCritSec* Lock() const { return m_pLock; }
  IFilterGraph* Graph() const { return m_pGraph; }

  // Sends an event to the graph's event sink; E_NOTIMPL when not in a graph.
  HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

 protected:
  CCritSec* m_pLock;
  // Written under m_pLock, read by the streaming threads without it.
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  ComPtr<IReferenceClock> m_pClock;
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  // The graph and its event sink hold no reference: the graph owns us.
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  WCHAR* m_pName = nullptr;  // name given by JoinFilterGraph
};
