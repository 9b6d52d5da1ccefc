#include "source.h"

#include <new>

// ---- filter ----

CSource::CSource(const WCHAR* pName, IUnknown* pUnkOuter, REFCLSID clsid)
    : CBaseFilter(pName, pUnkOuter, &m_csFilter, clsid) {}

CSource::~CSource() {
  for (CSourceStream* pPin : m_pins) delete pPin;
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_csFilter);
  return static_cast<int>(m_pins.size());
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_csFilter);
  if (n < 0 || n >= static_cast<int>(m_pins.size())) return nullptr;
  return m_pins[static_cast<size_t>(n)];
}

HRESULT CSource::AddPin(CSourceStream* pPin) {
  CAutoLock lock(&m_csFilter);
  try {
    m_pins.push_back(pPin);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// ---- pin ----

CSourceStream::CSourceStream(const WCHAR* pObjectName, HRESULT* phr, CSource* pFilter,
                             LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  HRESULT hr = m_hStop ? pFilter->AddPin(this) : HRESULT_FROM_WIN32(GetLastError());
  if (FAILED(hr) && phr && SUCCEEDED(*phr)) *phr = hr;
}

CSourceStream::~CSourceStream() {
  StopThread();
  if (m_hStop) CloseHandle(m_hStop);
}

HRESULT CSourceStream::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  hr = OnThreadCreate();
  if (SUCCEEDED(hr)) {
    ResetEvent(m_hStop);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (!m_hThread) {
      hr = HRESULT_FROM_WIN32(GetLastError());
      OnThreadDestroy();
    }
  }
  // Leave the allocator as it was: the filter undoes only the pins that went active.
  if (FAILED(hr)) CBaseOutputPin::Inactive();
  return hr;
}

HRESULT CSourceStream::Inactive() {
  StopThread();
  return CBaseOutputPin::Inactive();
}

void CSourceStream::StopThread() {
  if (!m_hThread) return;
  SetEvent(m_hStop);
  // Decommitting releases the thread from a wait for a free buffer.
  if (m_pAllocator) m_pAllocator->Decommit();
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  OnThreadDestroy();
}

bool CSourceStream::WaitForStop(DWORD dwMilliseconds) const {
  return WaitForSingleObject(m_hStop, dwMilliseconds) == WAIT_OBJECT_0;
}

REFERENCE_TIME CSourceStream::FrameDuration() const {
  const VIDEOINFOHEADER* vih = VideoHeaderOf(m_mt);
  return vih ? vih->AvgTimePerFrame : 0;
}

DWORD WINAPI CSourceStream::ThreadProc(LPVOID pParam) {
  HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  static_cast<CSourceStream*>(pParam)->Stream();
  if (SUCCEEDED(hrCom)) CoUninitialize();
  return 0;
}

void CSourceStream::Stream() {
  for (LONGLONG nFrame = 0; DeliverOne(nFrame) == S_OK; ++nFrame) {
  }
}

HRESULT CSourceStream::DeliverOne(LONGLONG nFrame) {
  ComPtr<IMediaSample> pSample;
  HRESULT hr = GetDeliveryBuffer(pSample.Put(), nullptr, nullptr, 0);
  if (SUCCEEDED(hr)) {
    // Stream times count from the start of streaming; media times count frames.
    REFERENCE_TIME rtFrame = FrameDuration();
    if (rtFrame > 0) {
      REFERENCE_TIME tStart = nFrame * rtFrame;
      REFERENCE_TIME tStop = tStart + rtFrame;
      pSample->SetTime(&tStart, &tStop);
    } else {
      pSample->SetTime(nullptr, nullptr);
    }
    LONGLONG llStart = nFrame;
    LONGLONG llStop = nFrame + 1;
    pSample->SetMediaTime(&llStart, &llStop);
    pSample->SetSyncPoint(TRUE);
    pSample->SetDiscontinuity(nFrame == 0);
    hr = FillBuffer(pSample.Get());
  }
  // A stop ends the stream quietly, whatever the buffer wait or the fill made of it.
  if (WaitForStop(0)) return S_FALSE;
  // A refusal downstream ends the stream too; the downstream filter reports its own faults.
  if (hr == S_OK) return Deliver(pSample.Get());
  pSample.Reset();
  DeliverEndOfStream();
  if (FAILED(hr)) m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
  return S_FALSE;
}
