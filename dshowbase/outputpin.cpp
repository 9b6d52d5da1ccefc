#include "outputpin.h"

CBaseOutputPin::CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr) || !m_pInputPin) {
    m_pInputPin = nullptr;
    return VFW_E_NO_TRANSPORT;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (!m_pInputPin) return E_UNEXPECTED;
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  ALLOCATOR_PROPERTIES request = {};
  pPin->GetAllocatorRequirements(&request);  // optional for the peer
  if (request.cbAlign == 0) request.cbAlign = 1;

  // Sizes the allocator and hands it to the peer; releases it when either step fails.
  auto tryAllocator = [&](HRESULT hr) {
    if (SUCCEEDED(hr) && *ppAlloc) {
      ALLOCATOR_PROPERTIES props = request;
      hr = DecideBufferSize(*ppAlloc, &props);
      if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
    if (*ppAlloc) {
      (*ppAlloc)->Release();
      *ppAlloc = nullptr;
    }
    return FAILED(hr) ? hr : E_FAIL;
  };

  // The peer's allocator first, then one of our own.
  *ppAlloc = nullptr;
  if (tryAllocator(pPin->GetAllocator(ppAlloc)) == S_OK) return S_OK;
  return tryAllocator(InitAllocator(ppAlloc));
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, reinterpret_cast<void**>(ppAlloc));
  if (FAILED(hr)) *ppAlloc = nullptr;
  return hr;
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  IMemAllocator* pAlloc = m_pAllocator;
  if (!pAlloc) return VFW_E_NO_ALLOCATOR;
  return pAlloc->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  IMemInputPin* pPin = m_pInputPin;
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  IPin* pPin = m_Connected;
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* pPin = m_Connected;
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* pPin = m_Connected;
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                          double dRate) {
  IPin* pPin = m_Connected;
  if (!pPin) return VFW_E_NOT_CONNECTED;
  return pPin->NewSegment(tStart, tStop, dRate);
}
