// The common part of the test source and the test sink: a filter with exactly one pin, written
// directly on IBaseFilter/IPin. The pins share the filter's reference count.
#pragma once

#include "com_util.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace wt {

class OnePinFilter;

// IPin parts that do not depend on the direction.
class TestPin : public IPin {
 public:
  TestPin(OnePinFilter* filter, PIN_DIRECTION dir, const wchar_t* name);
  virtual ~TestPin();

  // IUnknown: delegates the count to the filter.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP ConnectedTo(IPin** ppPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pDir) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  bool IsConnected();
  ComPtr<IPin> Peer();
  MediaType ConnectedType();
  // Types offered by EnumMediaTypes.
  void SetOfferedTypes(std::vector<MediaType> types);

 protected:
  OnePinFilter* filter_;
  PIN_DIRECTION dir_;
  std::wstring name_;
  std::mutex lock_;
  ComPtr<IPin> peer_;
  MediaType mt_;
  std::vector<MediaType> offered_;
};

class OnePinFilter : public IBaseFilter, public IAMFilterMiscFlags {
 public:
  OnePinFilter(const CLSID& clsid, const wchar_t* vendor, bool renderer);
  virtual ~OnePinFilter();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetClassID(CLSID* pClsid) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  virtual TestPin* Pin() = 0;
  FILTER_STATE State();
  // The graph's event sink (null before JoinFilterGraph); a new reference.
  ComPtr<IMediaEventSink> EventSink();
  ULONG RefCount() const { return refs_.load(); }

 protected:
  // Called under the filter lock on each state change; a failure keeps the old state.
  virtual HRESULT OnPause(FILTER_STATE from) {
    (void)from;
    return S_OK;
  }
  virtual HRESULT OnRun() { return S_OK; }
  // Called without the filter lock (a streaming thread may need it while it ends).
  virtual void OnStop() {}

  std::mutex filterLock_;

 private:
  std::atomic<ULONG> refs_{1};
  CLSID clsid_;
  std::wstring vendor_;
  bool renderer_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;  // not counted, as the graph holds us
  std::wstring name_;
  ComPtr<IReferenceClock> clock_;
};

}  // namespace wt
