/*
 * Connects a pin to a peer and keeps the agreed media type. Connect tries the caller's type if it
 * is fully given, else our own types and then the peer's. AttemptConnection takes one type through
 * the checks, stores peer and type, calls the peer's ReceiveConnection and finishes with
 * CompleteConnect. ReceiveConnection is the passive side: the same checks and hooks, without
 * offering the type back. Both run under m_pLock on a stopped, unconnected pin, and a failed
 * attempt leaves it unconnected so that the next type can be tried.
 */
#include "pin.h"

#include <cwchar>
#include <new>

#include "enums.h"
#include "filter.h"
#include "trace.h"

namespace {

// Codes by which a pin (ours or the peer) says "not this type"; any other failure of an
// attempt is worth reporting over VFW_E_NO_ACCEPTABLE_TYPES.
bool IsTypeRefusal(HRESULT hr) {
  return hr == VFW_E_TYPE_NOT_ACCEPTED || hr == E_FAIL || hr == E_INVALIDARG || hr == S_FALSE ||
         hr == VFW_E_INVALIDMEDIATYPE || hr == VFW_E_NO_ACCEPTABLE_TYPES;
}

}  // namespace

CBasePin::CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(nullptr),
      m_dir(dir),
      m_pFilter(pFilter),
      m_pLock(pLock) {
  if (pName) {
    size_t cch = wcslen(pName) + 1;
    m_pName = new (std::nothrow) WCHAR[cch];
    if (m_pName) {
      wmemcpy(m_pName, pName, cch);
    } else if (phr) {
      *phr = E_OUTOFMEMORY;
    }
  }
}

CBasePin::~CBasePin() { delete[] m_pName; }

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Holding a pin holds its filter: the pin has no count of its own that could reach zero.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

bool CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

// ---- connection ----

void CBasePin::TraceRefusedType(const AM_MEDIA_TYPE& mt, HRESULT hr) const {
  if (!TraceEnabled()) return;
  TraceFailure("pin \"%ls\" refused media type %s: 0x%08lX", m_pName ? m_pName : L"",
               MediaTypeText(mt).c_str(), static_cast<unsigned long>(hr));
}

void CBasePin::TraceRefusedConnection(HRESULT hr) const {
  TraceFailure("pin \"%ls\" did not connect: 0x%08lX", m_pName ? m_pName : L"",
               static_cast<unsigned long>(hr));
}

HRESULT CBasePin::ConnectAs(ConnectStep step, IPin* pPeer, const AM_MEDIA_TYPE* pmt) {
  // Held through the whole step, including the calls into the peer and the virtual hooks.
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = (this->*step)(pPeer, pmt);
  if (FAILED(hr)) TraceRefusedConnection(hr);
  return hr;
}

HRESULT CBasePin::CheckPeerAndType(IPin* pPeer, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pPeer);
  if (SUCCEEDED(hr)) {
    hr = CheckMediaType(pmt);
    // Compares with S_OK, not FAILED: S_FALSE also refuses and becomes VFW_E_TYPE_NOT_ACCEPTED,
    // whereas a code such as E_OUTOFMEMORY is passed on.
    if (hr != S_OK) {
      TraceRefusedType(*pmt, hr);
      hr = (SUCCEEDED(hr) || IsTypeRefusal(hr)) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
  }
  // Runs even when CheckConnect itself failed, so an override of BreakConnect must cope with work
  // that was never done.
  if (FAILED(hr)) BreakConnect();
  return hr;
}

void CBasePin::Unconnect() {
  // The result is ignored: unlike Disconnect, a rollback cannot be refused by the hook.
  BreakConnect();
  m_Connected.Reset();
  m_mt.Reset();
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  return ConnectAs(&CBasePin::ConnectLocked, pReceivePin, pmt);
}

HRESULT CBasePin::ConnectLocked(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  CMediaType mtGiven;
  if (pmt) {
    HRESULT hr = mtGiven.Set(*pmt);
    if (FAILED(hr)) return hr;
    // Only an open major or format type makes it partial. With both set, the type is tried as it
    // stands, even with an open subtype, and no other type is tried after it.
    if (!mtGiven.IsPartiallySpecified()) {
      hr = AttemptConnection(pReceivePin, &mtGiven);
      if (FAILED(hr) && IsTypeRefusal(hr)) hr = VFW_E_TYPE_NOT_ACCEPTED;
      return hr;
    }
  }
  const CMediaType* pPartial = pmt ? &mtGiven : nullptr;
  HRESULT hrOwn = TryOwnTypes(pReceivePin, pPartial);
  if (SUCCEEDED(hrOwn)) return S_OK;
  HRESULT hrPeer = TryPeerTypes(pReceivePin, pPartial);
  if (SUCCEEDED(hrPeer)) return S_OK;
  // Both passes failed: a real error outranks a refusal, and ours outranks the peer's.
  if (!IsTypeRefusal(hrOwn)) return hrOwn;
  if (!IsTypeRefusal(hrPeer)) return hrPeer;
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckPeerAndType(pReceivePin, pmt);
  if (FAILED(hr)) return hr;
  // Set before SetMediaType, so that this hook and CompleteConnect can already use the peer.
  m_Connected = ComPtr<IPin>(pReceivePin);
  hr = SetMediaType(pmt);
  if (SUCCEEDED(hr)) {
    // The stored type may have been completed by SetMediaType: offer that one.
    hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), &m_mt);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(pReceivePin);
      if (SUCCEEDED(hr)) return S_OK;
      // The peer has already accepted this connection and must drop it too; Unconnect clears only
      // our side.
      pReceivePin->Disconnect();
    }
  }
  Unconnect();
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT CBasePin::TryOwnTypes(IPin* pReceivePin, const CMediaType* pmtPartial) {
  HRESULT hrResult = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int i = 0;; ++i) {
    CMediaType mt;
    if (GetMediaType(i, &mt) != S_OK) break;
    if (pmtPartial && !mt.MatchesPartial(pmtPartial)) continue;
    HRESULT hr = AttemptConnection(pReceivePin, &mt);
    if (SUCCEEDED(hr)) return S_OK;
    // The first code that is not a refusal sticks: E_FAIL, E_OUTOFMEMORY and
    // VFW_E_TYPE_NOT_ACCEPTED in turn give E_OUTOFMEMORY.
    if (IsTypeRefusal(hrResult)) hrResult = hr;
  }
  return hrResult;
}

HRESULT CBasePin::TryPeerTypes(IPin* pReceivePin, const CMediaType* pmtPartial) {
  ComPtr<IEnumMediaTypes> pEnum;
  HRESULT hr = pReceivePin->EnumMediaTypes(pEnum.Put());
  if (FAILED(hr) || !pEnum) return VFW_E_NO_ACCEPTABLE_TYPES;
  HRESULT hrResult = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG cFetched = 0;
    if (pEnum->Next(1, &pmt, &cFetched) != S_OK || cFetched != 1 || !pmt) break;
    CMediaType mt;
    HRESULT hrCopy = mt.Set(*pmt);
    // The enumerator's structure is ours to free; doing it right after the copy covers every exit
    // below.
    DeleteMediaType(pmt);
    if (FAILED(hrCopy)) {
      hrResult = hrCopy;
      break;
    }
    if (pmtPartial && !mt.MatchesPartial(pmtPartial)) continue;
    hr = AttemptConnection(pReceivePin, &mt);
    if (SUCCEEDED(hr)) return S_OK;
    if (IsTypeRefusal(hrResult)) hrResult = hr;
  }
  return hrResult;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  return ConnectAs(&CBasePin::ReceiveConnectionLocked, pConnector, pmt);
}

HRESULT CBasePin::ReceiveConnectionLocked(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  CMediaType mt;
  HRESULT hr = mt.Set(*pmt);
  if (FAILED(hr)) return hr;
  hr = CheckPeerAndType(pConnector, &mt);
  if (FAILED(hr)) return hr;
  m_Connected = ComPtr<IPin>(pConnector);
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  // Only our side is undone; the connector learns of the failure from the returned code.
  Unconnect();
  return hr;
}

// Releases this side alone: the peer has to be disconnected by a call of its own.
STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!m_Connected) return S_FALSE;
  HRESULT hr = BreakConnect();
  // A hook that fails leaves the connection and its type in place.
  if (FAILED(hr)) return hr;
  m_Connected.Reset();
  m_mt.Reset();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  CAutoLock lock(m_pLock);
  m_Connected.CopyTo(ppPin);
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    // An unconnected pin still fills pmt, with an empty type that owns nothing, so the caller may
    // free it in either case.
    CMediaType empty;
    *pmt = empty;
    pmt->pbFormat = nullptr;
    pmt->cbFormat = 0;
    pmt->pUnk = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  pInfo->pFilter = static_cast<IBaseFilter*>(m_pFilter);
  // The caller must release this reference.
  pInfo->pFilter->AddRef();
  pInfo->achName[0] = L'\0';
  if (m_pName) {
    // wcsncpy adds no terminator when the name fills the space, so the last element is set by
    // hand; longer names are cut.
    wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
    pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
  }
  pInfo->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  const WCHAR* pName = m_pName ? m_pName : L"";
  // The id is the pin's name, to be freed by the caller with CoTaskMemFree; a name of 2 characters
  // takes 3 with the terminator, 6 bytes.
  size_t cb = (wcslen(pName) + 1) * sizeof(WCHAR);
  *Id = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
  if (!*Id) return E_OUTOFMEMORY;
  memcpy(*Id, pName, cb);
  return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType mt;
  if (FAILED(mt.Set(*pmt))) return E_OUTOFMEMORY;
  // Called without m_pLock here, while a connection calls the same hook with the lock held.
  HRESULT hr = CheckMediaType(&mt);
  if (hr == S_OK) return S_OK;
  TraceRefusedType(mt, hr);
  return S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  return CEnumMediaTypes::Create(this, 0, ppEnum);
}

// By DirectShow convention this answer means that every input pin connects to every output pin.
STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

// Keeps none of the values; a pin that needs the segment overrides this.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// ---- default hooks ----

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir;
  HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  if (dir == m_dir) return VFW_E_INVALID_DIRECTION;
  return S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
