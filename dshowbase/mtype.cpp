/*
 * Deep-copies and frees AM_MEDIA_TYPE structures, and wraps them in a class that owns its format
 * block and its pUnk reference. CMediaType copies through Set, which runs FreeMediaType and then
 * CopyMediaType, and its destructor frees the same way. A structure passed to FreeMediaType must
 * therefore own both pointers or hold null in them.
 */
#include "mtype.h"

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc) {
  if (!pDest || !pSrc) return E_POINTER;
  *pDest = *pSrc;
  // The struct copy has just borrowed pSrc's block; dropping it first means a failed allocation
  // cannot leave two owners of one block.
  pDest->pbFormat = nullptr;
  pDest->cbFormat = 0;
  if (pSrc->cbFormat && pSrc->pbFormat) {
    pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSrc->cbFormat));
    if (!pDest->pbFormat) {
      // No reference has been taken yet, so the borrowed pointer must go, or a later FreeMediaType
      // would release pSrc's.
      pDest->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    memcpy(pDest->pbFormat, pSrc->pbFormat, pSrc->cbFormat);
    pDest->cbFormat = pSrc->cbFormat;
  }
  if (pDest->pUnk) pDest->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!pmt) return nullptr;
  if (FAILED(CopyMediaType(pmt, pSrc))) {
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE() {
  memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

// Delegating to the default constructor matters: Set frees the old contents, so both pointers must
// be null by then.
CMediaType::CMediaType(const AM_MEDIA_TYPE& mt) : CMediaType() { Set(mt); }

CMediaType::CMediaType(const CMediaType& mt) : CMediaType() { Set(mt); }

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& mt) {
  Set(mt);
  return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
  // Freeing first would destroy the source when a type is set from itself.
  if (&mt == static_cast<AM_MEDIA_TYPE*>(this)) return S_OK;
  FreeMediaType(*this);
  return CopyMediaType(this, &mt);
}

void CMediaType::Reset() {
  FreeMediaType(*this);
  memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

// Sample size, the two flags and pUnk take no part in the comparison.
bool CMediaType::operator==(const CMediaType& mt) const {
  return majortype == mt.majortype && subtype == mt.subtype && formattype == mt.formattype &&
         cbFormat == mt.cbFormat &&
         (cbFormat == 0 ||
          (pbFormat && mt.pbFormat && memcmp(pbFormat, mt.pbFormat, cbFormat) == 0));
}

void CMediaType::SetSampleSize(ULONG cb) {
  if (cb == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = cb;
  }
}

BYTE* CMediaType::AllocFormatBuffer(ULONG cb) {
  ResetFormatBuffer();
  // Null here means an empty block, not a failure, which is why SetFormat tests cb as well as the
  // pointer.
  if (cb == 0) return nullptr;
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cb));
  if (!pbFormat) return nullptr;
  memset(pbFormat, 0, cb);
  cbFormat = cb;
  return pbFormat;
}

bool CMediaType::SetFormat(const BYTE* p, ULONG cb) {
  if (cb && !p) return false;
  BYTE* pDest = AllocFormatBuffer(cb);
  if (cb && !pDest) return false;
  if (cb) memcpy(pDest, p, cb);
  return true;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

bool CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const CMediaType* pPartial) const {
  if (pPartial->majortype != GUID_NULL && majortype != pPartial->majortype) return false;
  if (pPartial->subtype != GUID_NULL && subtype != pPartial->subtype) return false;
  // The format block counts only when pPartial names a format type and brings a block of its own.
  if (pPartial->formattype != GUID_NULL) {
    if (formattype != pPartial->formattype) return false;
    if (pPartial->cbFormat) {
      if (cbFormat != pPartial->cbFormat) return false;
      if (!pbFormat || !pPartial->pbFormat || memcmp(pbFormat, pPartial->pbFormat, cbFormat) != 0) {
        return false;
      }
    }
  }
  return true;
}
