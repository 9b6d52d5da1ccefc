/*
 * Saves and loads an object as an optional four-byte version followed by the data its hooks
 * handle. The version is present only when GetSoftwareVersion is nonzero, so Load and Save must
 * agree on that.
 */
#include "persist.h"

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

CPersistStream::~CPersistStream() = default;

STDMETHODIMP CPersistStream::IsDirty() {
  // Swapping 0 for 0 changes nothing; it is an atomic read.
  return InterlockedCompareExchange(&m_bDirty, 0, 0) ? S_OK : S_FALSE;
}

HRESULT CPersistStream::SetDirty(BOOL fDirty) {
  InterlockedExchange(&m_bDirty, fDirty ? TRUE : FALSE);
  return S_OK;
}

STDMETHODIMP CPersistStream::Load(IStream* pStm) {
  if (!pStm) return E_POINTER;
  m_dwFileVersion = 0;
  if (GetSoftwareVersion() != 0) {
    DWORD dwVersion = 0;
    ULONG cbRead = 0;
    HRESULT hr = pStm->Read(&dwVersion, sizeof(dwVersion), &cbRead);
    if (FAILED(hr)) return hr;
    if (cbRead != sizeof(dwVersion)) return E_FAIL;
    // Older data passes: at version 3, a stored 2 loads and a stored 4 fails.
    if (dwVersion > GetSoftwareVersion()) return E_FAIL;
    m_dwFileVersion = dwVersion;
  }
  HRESULT hr = ReadFromStream(pStm);
  if (FAILED(hr)) return hr;
  SetDirty(FALSE);
  return S_OK;
}

STDMETHODIMP CPersistStream::Save(IStream* pStm, BOOL fClearDirty) {
  if (!pStm) return E_POINTER;
  DWORD dwVersion = GetSoftwareVersion();
  if (dwVersion != 0) {
    ULONG cbWritten = 0;
    HRESULT hr = pStm->Write(&dwVersion, sizeof(dwVersion), &cbWritten);
    if (FAILED(hr)) return hr;
    if (cbWritten != sizeof(dwVersion)) return STG_E_CANTSAVE;
  }
  HRESULT hr = WriteToStream(pStm);
  if (FAILED(hr)) return hr;
  if (fClearDirty) SetDirty(FALSE);
  return S_OK;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize) {
  if (!pcbSize) return E_POINTER;
  int cb = SizeMax();
  // A negative value would widen to a huge unsigned size.
  if (cb < 0) cb = 0;
  // With a version, a SizeMax of 100 gives 104.
  pcbSize->QuadPart = static_cast<ULONGLONG>(cb) + (GetSoftwareVersion() != 0 ? sizeof(DWORD) : 0);
  return S_OK;
}
