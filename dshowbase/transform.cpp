/*
 * Takes each sample from the input pin, makes an output sample through the derived filter's hooks
 * and sends it on. Receive first adopts a type carried by the sample, then gets a stamped output
 * buffer, calls Transform and delivers, drops or aborts by its result. Stop and Pause hold
 * m_csFilter and take m_csReceive after it, in that order, around StartStreaming and
 * StopStreaming. m_csType is held just while the pins' types are copied or swapped.
 */
#include "transform.h"

#include <new>
#include <utility>

CTransformFilter::CTransformFilter(const WCHAR* pName, IUnknown* pUnkOuter, REFCLSID clsid)
    : CBaseFilter(pName, pUnkOuter, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

bool CTransformFilter::CreatePins() {
  if (m_pInput && m_pOutput) return true;
  HRESULT hr = S_OK;
  auto* pInput =
      new (std::nothrow) CTransformInputPin(L"Transform input pin", this, &hr, L"XForm In");
  if (!pInput || FAILED(hr)) {
    delete pInput;
    return false;
  }
  auto* pOutput =
      new (std::nothrow) CTransformOutputPin(L"Transform output pin", this, &hr, L"XForm Out");
  if (!pOutput || FAILED(hr)) {
    delete pInput;
    delete pOutput;
    return false;
  }
  // The members are set only once both pins exist, so a failed attempt leaves neither behind and a
  // later call can try again.
  m_pInput = pInput;
  m_pOutput = pOutput;
  return true;
}

CBasePin* CTransformFilter::GetPin(int n) {
  CAutoLock lock(&m_csFilter);
  // Pins are made on first request; the filter lock keeps two callers from making them twice.
  if (!CreatePins()) return nullptr;
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

// ---- state ----

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  // Pause calls StartStreaming only with both pins connected, so without them there is no
  // streaming to stop.
  if (!m_pInput || !m_pOutput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // Decommit the input allocator first, so an upstream thread waiting for a buffer returns;
  // then wait for the streaming path to leave before stopping the output.
  m_pInput->Inactive();
  CAutoLock lockReceive(&m_csReceive);
  m_pOutput->Inactive();
  HRESULT hr = StopStreaming();
  // When StopStreaming fails the state is kept, so another Stop goes through these steps again.
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Paused) return S_OK;
  HRESULT hr = S_OK;
  if (!m_pInput || !m_pInput->IsConnected()) {
    // Nothing will come in: tell downstream at once.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      // Stays set until Stop, so running and pausing again does not send a second end of stream.
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
  } else if (!m_pOutput || !m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    // Only leaving the stopped state calls StartStreaming; a pause from running keeps what is
    // already set up, and a failure then must not tear it down.
    bool bStarting = m_State == State_Stopped;
    if (bStarting) {
      CAutoLock lockReceive(&m_csReceive);
      m_bSampleSkipped = false;  // a new stream has dropped nothing yet
      hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) {
      hr = CBaseFilter::Pause();
      if (FAILED(hr) && bStarting) {
        CAutoLock lockReceive(&m_csReceive);
        StopStreaming();
      }
    }
  }
  return hr;
}

// ---- streaming ----

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample,
                                                 IMediaSample** ppOutSample) {
  *ppOutSample = nullptr;
  REFERENCE_TIME tStart = 0, tStop = 0;
  HRESULT hrTime = pSample->GetTime(&tStart, &tStop);
  bool bTimed = SUCCEEDED(hrTime);
  DWORD dwFlags = 0;
  if (pSample->IsSyncPoint() != S_OK) dwFlags |= AM_GBF_NOTASYNCPOINT;
  // The frame dropped before this one shows up here, as a hint to the allocator with the next
  // buffer request.
  if (m_bSampleSkipped) dwFlags |= AM_GBF_PREVFRAMESKIPPED;

  IMediaSample* pOut = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, bTimed ? &tStart : nullptr,
                                            bTimed ? &tStop : nullptr, dwFlags);
  if (FAILED(hr)) return hr;
  if (!pOut) return E_UNEXPECTED;

  if (bTimed) {
    pOut->SetTime(&tStart, &tStop);
  } else {
    pOut->SetTime(nullptr, nullptr);
  }
  LONGLONG llStart = 0, llStop = 0;
  if (SUCCEEDED(pSample->GetMediaTime(&llStart, &llStop))) {
    pOut->SetMediaTime(&llStart, &llStop);
  } else {
    pOut->SetMediaTime(nullptr, nullptr);
  }
  pOut->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
  pOut->SetPreroll(pSample->IsPreroll() == S_OK);
  pOut->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
  long cbData = pSample->GetActualDataLength();
  // The input's length is only a starting value for Transform, and is copied only if it fits:
  // 921600 bytes of input against a 307200-byte output buffer leave the length as the allocator
  // gave it.
  if (cbData >= 0 && cbData <= pOut->GetSize()) pOut->SetActualDataLength(cbData);

  *ppOutSample = pOut;
  return S_OK;
}

HRESULT CTransformFilter::GetOutputTypeFor(const CMediaType* mtIn, CMediaType* pmtOut) {
  HRESULT hr;
  {
    // The lock covers only the copy; CheckTransform is the derived filter's code and runs without
    // it. It completes the copy, not the pin's own type.
    CAutoLock lock(&m_csType);
    hr = pmtOut->Set(m_pOutput->CurrentMediaType());
  }
  if (FAILED(hr)) return hr;
  return CheckTransform(mtIn, pmtOut);
}

HRESULT CTransformFilter::FollowSampleType(IMediaSample* pSample) {
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) != S_OK || !pmt) return S_OK;
  CMediaType mtIn, mtInNow, mtOutNow, mtOut;
  HRESULT hr = mtIn.Set(*pmt);
  DeleteMediaType(pmt);
  if (FAILED(hr)) return hr;
  {
    CAutoLock lock(&m_csType);
    hr = mtInNow.Set(m_pInput->CurrentMediaType());
    if (SUCCEEDED(hr)) hr = mtOutNow.Set(m_pOutput->CurrentMediaType());
  }
  if (FAILED(hr)) return hr;
  if (mtIn == mtInNow) return S_OK;
  hr = GetOutputTypeFor(&mtIn, &mtOut);
  // S_FALSE also means no, and is turned into a failure because Receive tests only FAILED.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  const bool bOutputChanges = mtOut != mtOutNow;

  hr = SetMediaType(PINDIR_INPUT, &mtIn);
  if (FAILED(hr)) return hr;
  if (bOutputChanges) {
    hr = SetMediaType(PINDIR_OUTPUT, &mtOut);
    if (FAILED(hr)) {
      // The hook has already been told the new input type, so it is given the old one again to
      // match what the pin still holds.
      SetMediaType(PINDIR_INPUT, &mtInNow);
      return hr;
    }
  }
  // Swapping the structures moves the format blocks too, and cannot fail.
  CAutoLock lock(&m_csType);
  // The old types end up in mtIn and mtOut, which are destroyed after the lock is released because
  // lock was declared last.
  std::swap(static_cast<AM_MEDIA_TYPE&>(m_pInput->m_mt), static_cast<AM_MEDIA_TYPE&>(mtIn));
  if (bOutputChanges) {
    std::swap(static_cast<AM_MEDIA_TYPE&>(m_pOutput->m_mt), static_cast<AM_MEDIA_TYPE&>(mtOut));
    m_bOutputTypeChanged = true;
  }
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  HRESULT hr = FollowSampleType(pSample);
  if (FAILED(hr)) {
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  }
  ComPtr<IMediaSample> pOut;
  hr = InitializeOutputSample(pSample, pOut.Put());
  // A failed buffer request goes back upstream without EC_ERRORABORT, unlike a failed type change
  // or Transform: a decommitted allocator refuses buffers in the ordinary course of a stop.
  if (FAILED(hr)) return hr;
  hr = Transform(pSample, pOut.Get());
  if (hr == S_OK && m_bOutputTypeChanged) {
    // Downstream learns the new output type with the first frame made in it.
    CMediaType mtOut;
    {
      CAutoLock lock(&m_csType);
      hr = mtOut.Set(m_pOutput->CurrentMediaType());
    }
    if (SUCCEEDED(hr)) hr = pOut->SetMediaType(&mtOut);
    // Cleared only once a sample carries the type, so a dropped frame leaves the announcement to
    // the next one.
    if (SUCCEEDED(hr)) m_bOutputTypeChanged = false;
  }
  if (hr == S_OK) {
    // The result goes back upstream as it is, since S_FALSE from downstream means send no more.
    // The S_FALSE of Transform must not be read that way and becomes S_OK below.
    hr = m_pOutput->Deliver(pOut.Get());
    m_bSampleSkipped = false;
  } else if (hr == S_FALSE) {
    // Dropped on purpose: upstream carries on.
    m_bSampleSkipped = true;
    hr = S_OK;
  } else if (FAILED(hr)) {
    NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  HRESULT hr = S_OK;
  if (m_pOutput) hr = m_pOutput->DeliverEndOfStream();
  return hr;
}

HRESULT CTransformFilter::BeginFlush() {
  // Both flush calls report a missing output pin as an error, whereas EndOfStream and NewSegment
  // answer S_OK.
  if (!m_pOutput) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush() {
  if (!m_pOutput) return VFW_E_NOT_CONNECTED;
  return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_pOutput) return S_OK;
  // An unconnected output is no error here: the segment is simply not passed on.
  if (!m_pOutput->IsConnected()) return S_OK;
  return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
