/*
 * Implements a one-pin DirectShow filter, its pin and the enumerators for both. Pin and filter
 * live on one reference count, held in OnePinFilter, so a reference to either keeps both alive.
 * State changes go through Stop, Pause and Run, which call the hooks of a derived class. The
 * filter's state, graph, name and clock are guarded by filterLock_, the pin's connection and
 * offered types by its own lock_.
 */
#include "filter_base.h"

#include <cstring>

namespace wt {

namespace {

// The copy includes the terminating zero and belongs to the caller, who frees it with
// CoTaskMemFree. Null means the allocation failed.
wchar_t* CoTaskString(const std::wstring& s) {
  auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  if (p) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
  return p;
}

// Walks a list of one: pos_ 0 means the pin is still to come, 1 or more that it is past. From the
// start, Next(3) yields one pin and S_FALSE.
class PinEnum : public SingleInterface<IEnumPins, &IID_IEnumPins> {
 public:
  PinEnum(IBaseFilter* owner, IPin* pin, ULONG pos) : owner_(owner), pin_(pin), pos_(pos) {}
  STDMETHODIMP Next(ULONG n, IPin** pins, ULONG* fetched) override {
    if (!pins) return E_POINTER;
    ULONG got = 0;
    while (got < n && pos_ < 1) {
      pins[got] = pin_;
      pin_->AddRef();
      ++got;
      ++pos_;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    pos_ += n;
    return pos_ <= 1 ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** out) override {
    if (!out) return E_POINTER;
    *out = new PinEnum(owner_.Get(), pin_, pos_);
    return S_OK;
  }

 private:
  ComPtr<IBaseFilter> owner_;  // keeps the pin alive
  // Not counted itself; it relies on owner_, since the pin's count is the filter's.
  IPin* pin_;
  ULONG pos_;
};

// Works on its own copy of the types, so a later SetOfferedTypes does not disturb an enumeration
// under way.
class TypeEnum : public SingleInterface<IEnumMediaTypes, &IID_IEnumMediaTypes> {
 public:
  TypeEnum(IPin* owner, std::vector<MediaType> types, ULONG pos)
      : owner_(owner), types_(std::move(types)), pos_(pos) {}
  STDMETHODIMP Next(ULONG n, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG got = 0;
    while (got < n && pos_ < types_.size()) {
      out[got] = types_[pos_].NewCopy();
      // Out of memory ends the batch early: the entries already filled stay with the caller, got
      // counts them, and pos_ still points at the type that failed.
      if (!out[got]) break;
      ++got;
      ++pos_;
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    pos_ += n;
    return pos_ <= types_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override {
    if (!out) return E_POINTER;
    *out = new TypeEnum(owner_.Get(), types_, pos_);
    return S_OK;
  }

 private:
  // A reference to the pin, which through TestPin::AddRef counts on the filter.
  ComPtr<IPin> owner_;
  std::vector<MediaType> types_;
  ULONG pos_;
};

}  // namespace

// ---- TestPin ----

TestPin::TestPin(OnePinFilter* filter, PIN_DIRECTION dir, const wchar_t* name)
    : filter_(filter), dir_(dir), name_(name) {}

TestPin::~TestPin() = default;

STDMETHODIMP TestPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The filter may be deleted inside the matching Release, so the pin must not be touched after the
// caller's last one.
STDMETHODIMP_(ULONG) TestPin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) TestPin::Release() { return filter_->Release(); }

STDMETHODIMP TestPin::ConnectedTo(IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  peer_.CopyTo(ppPin);
  // The result is read back from *ppPin, so an empty peer_ reports as not connected.
  return *ppPin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP TestPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  if (!peer_) {
    // Zeroed so that a caller who frees the type despite the error finds no stray pointers.
    std::memset(pmt, 0, sizeof *pmt);
    return VFW_E_NOT_CONNECTED;
  }
  return mt_.CopyTo(pmt);
}

STDMETHODIMP TestPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(filter_);
  // This reference goes to the caller, who must release pFilter.
  filter_->AddRef();
  info->dir = dir_;
  std::wcsncpy(info->achName, name_.c_str(), MAX_PIN_NAME - 1);
  // wcsncpy writes no terminator when it cuts a long name.
  info->achName[MAX_PIN_NAME - 1] = 0;
  return S_OK;
}

STDMETHODIMP TestPin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = dir_;
  return S_OK;
}

STDMETHODIMP TestPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = CoTaskString(name_);
  return *id ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TestPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *ppEnum = new TypeEnum(this, offered_, 0);
  return S_OK;
}

STDMETHODIMP TestPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

bool TestPin::IsConnected() {
  std::lock_guard<std::mutex> g(lock_);
  return bool(peer_);
}

ComPtr<IPin> TestPin::Peer() {
  std::lock_guard<std::mutex> g(lock_);
  return peer_;
}

MediaType TestPin::ConnectedType() {
  std::lock_guard<std::mutex> g(lock_);
  // Returns the stored type without looking at peer_; ask IsConnected whether a connection exists.
  return mt_;
}

void TestPin::SetOfferedTypes(std::vector<MediaType> types) {
  std::lock_guard<std::mutex> g(lock_);
  offered_ = std::move(types);
}

// ---- OnePinFilter ----

OnePinFilter::OnePinFilter(const CLSID& clsid, const wchar_t* vendor, bool renderer)
    : clsid_(clsid), vendor_(vendor), renderer_(renderer) {}

OnePinFilter::~OnePinFilter() = default;

STDMETHODIMP OnePinFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IPersist and IMediaFilter are bases of IBaseFilter, so one pointer serves them all. IUnknown
  // must come from this same branch each time, because COM compares that pointer to tell objects
  // apart.
  if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter ||
      riid == IID_IBaseFilter) {
    *ppv = static_cast<IBaseFilter*>(this);
  } else if (riid == IID_IAMFilterMiscFlags) {
    *ppv = static_cast<IAMFilterMiscFlags*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) OnePinFilter::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) OnePinFilter::Release() {
  // The count is kept in a local because refs_ is gone after the delete.
  ULONG n = --refs_;
  if (!n) delete this;
  return n;
}

STDMETHODIMP OnePinFilter::GetClassID(CLSID* pClsid) {
  if (!pClsid) return E_POINTER;
  *pClsid = clsid_;
  return S_OK;
}

STDMETHODIMP OnePinFilter::Stop() {
  {
    std::lock_guard<std::mutex> g(filterLock_);
    if (state_ == State_Stopped) return S_OK;
    state_ = State_Stopped;
  }
  // Reached only on a real change, after the block above has released the lock; a repeated Stop
  // returns before it.
  OnStop();
  return S_OK;
}

STDMETHODIMP OnePinFilter::Pause() {
  std::lock_guard<std::mutex> g(filterLock_);
  if (state_ == State_Paused) return S_OK;
  // The hook learns whether it comes from stopped or running. It runs with filterLock_ held, and
  // std::mutex is not recursive, so an override must not call State or EventSink.
  HRESULT hr = OnPause(state_);
  if (FAILED(hr)) return hr;
  state_ = State_Paused;
  return S_OK;
}

STDMETHODIMP OnePinFilter::Run(REFERENCE_TIME) {
  std::lock_guard<std::mutex> g(filterLock_);
  if (state_ == State_Running) return S_OK;
  // A stopped filter passes through paused first. If OnRun then fails, the filter stays paused and
  // does not fall back to stopped.
  if (state_ == State_Stopped) {
    HRESULT hr = OnPause(state_);
    if (FAILED(hr)) return hr;
    state_ = State_Paused;
  }
  HRESULT hr = OnRun();
  if (FAILED(hr)) return hr;
  state_ = State_Running;
  return S_OK;
}

// The timeout is ignored: the state changes before Pause or Run returns, so no intermediate state
// is reported.
STDMETHODIMP OnePinFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  std::lock_guard<std::mutex> g(filterLock_);
  *state = state_;
  return S_OK;
}

STDMETHODIMP OnePinFilter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard<std::mutex> g(filterLock_);
  clock_ = ComPtr<IReferenceClock>(clock);
  return S_OK;
}

STDMETHODIMP OnePinFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard<std::mutex> g(filterLock_);
  clock_.CopyTo(clock);
  return S_OK;
}

STDMETHODIMP OnePinFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new PinEnum(this, Pin(), 0);
  return S_OK;
}

STDMETHODIMP OnePinFilter::FindPin(LPCWSTR id, IPin** ppPin) {
  if (!id || !ppPin) return E_POINTER;
  LPWSTR mine = nullptr;
  Pin()->QueryId(&mine);
  bool same = mine && std::wcscmp(mine, id) == 0;
  // Freeing null does nothing, so a failed QueryId needs no branch and ends as not found.
  CoTaskMemFree(mine);
  if (!same) {
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
  }
  *ppPin = Pin();
  (*ppPin)->AddRef();
  return S_OK;
}

STDMETHODIMP OnePinFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<std::mutex> g(filterLock_);
  std::wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
  info->achName[MAX_FILTER_NAME - 1] = 0;
  info->pGraph = graph_;
  // The stored pointer is uncounted, but the one handed out must carry a reference for the caller.
  if (graph_) graph_->AddRef();
  return S_OK;
}

STDMETHODIMP OnePinFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard<std::mutex> g(filterLock_);
  // A null graph means the filter is leaving. As no reference is held, the graph has to make that
  // call before it goes away.
  graph_ = graph;
  name_ = name ? name : L"";
  return S_OK;
}

STDMETHODIMP OnePinFilter::QueryVendorInfo(LPWSTR* info) {
  if (!info) return E_POINTER;
  *info = CoTaskString(vendor_);
  return *info ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP_(ULONG) OnePinFilter::GetMiscFlags() {
  return renderer_ ? AM_FILTER_MISC_FLAGS_IS_RENDERER : AM_FILTER_MISC_FLAGS_IS_SOURCE;
}

FILTER_STATE OnePinFilter::State() {
  std::lock_guard<std::mutex> g(filterLock_);
  return state_;
}

ComPtr<IMediaEventSink> OnePinFilter::EventSink() {
  std::lock_guard<std::mutex> g(filterLock_);
  ComPtr<IMediaEventSink> sink;
  // The result is not checked: without a graph, or with one lacking the interface, the caller gets
  // an empty pointer and must test it.
  if (graph_) graph_->QueryInterface(IID_IMediaEventSink, sink.PutVoid());
  return sink;
}

}  // namespace wt
