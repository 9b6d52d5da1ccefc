// CBasePin: IPin with connection, media-type agreement and segment bookkeeping. A pin's
// reference count is its filter's: pins live exactly as long as the filter.
#pragma once

#include "combase.h"
#include "critsec.h"
#include "mtype.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
 public:
  CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
           LPCWSTR pName, PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // IPin
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** ppPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override = 0;
  STDMETHODIMP EndFlush() override = 0;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // Hooks of the connection.
  // S_OK accepts the type; anything else refuses it.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // Our preferred types, from 0; VFW_S_NO_MORE_ITEMS past the end.
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  // Stores the agreed type.
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  // Checks the peer before a type is tried (direction here).
  virtual HRESULT CheckConnect(IPin* pPin);
  // Undoes CheckConnect and CompleteConnect.
  virtual HRESULT BreakConnect();
  // Finishes a connection once the peer has accepted the type.
  virtual HRESULT CompleteConnect(IPin* pReceivePin);

  // State hooks, called by the filter for connected pins.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  bool IsConnected() const { return bool(m_Connected); }
  IPin* GetConnected() const { return m_Connected.Get(); }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  const WCHAR* Name() const { return m_pName; }
  bool IsStopped() const;

 protected:
  // Connect and ReceiveConnection: ConnectAs takes the lock, checks that the pin is free and
  // stopped, runs the step and traces its failure.
  using ConnectStep = HRESULT (CBasePin::*)(IPin* pPeer, const AM_MEDIA_TYPE* pmt);
  HRESULT ConnectAs(ConnectStep step, IPin* pPeer, const AM_MEDIA_TYPE* pmt);
  HRESULT ConnectLocked(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt);
  HRESULT ReceiveConnectionLocked(IPin* pConnector, const AM_MEDIA_TYPE* pmt);
  // CheckConnect, then CheckMediaType (a refusal as VFW_E_TYPE_NOT_ACCEPTED); BreakConnect when
  // either fails.
  HRESULT CheckPeerAndType(IPin* pPeer, const CMediaType* pmt);
  // Back to unconnected after a connection failed half way.
  void Unconnect();
  // Tries one type with the peer; on failure everything is rolled back.
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  // Trace lines naming this pin: a type it refused, a connection that failed.
  void TraceRefusedType(const AM_MEDIA_TYPE& mt, HRESULT hr) const;
  void TraceRefusedConnection(HRESULT hr) const;
  // Tries our own types (pEnum null) or the peer's that match pmtPartial (which may be null).
  HRESULT TryOwnTypes(IPin* pReceivePin, const CMediaType* pmtPartial);
  HRESULT TryPeerTypes(IPin* pReceivePin, const CMediaType* pmtPartial);

  WCHAR* m_pName;
  PIN_DIRECTION m_dir;
  CBaseFilter* m_pFilter;
  CCritSec* m_pLock;
  ComPtr<IPin> m_Connected;
  CMediaType m_mt;
};
