/*
 * Supplies the enumerators with items by position: a pin comes with a reference added, a media
 * type as an allocated copy.
 */
#include "enums.h"

#include "filter.h"
#include "pin.h"

HRESULT FetchItem(CBaseFilter* pFilter, int nPosition, IPin** ppPin) {
  // A position at or past the count, or a null pin, ends the walk.
  CBasePin* pPin = nPosition < pFilter->GetPinCount() ? pFilter->GetPin(nPosition) : nullptr;
  if (!pPin) return S_FALSE;
  pPin->AddRef();
  *ppPin = pPin;
  return S_OK;
}

void FreeItem(IPin* pPin) { pPin->Release(); }

HRESULT FetchItem(CBasePin* pPin, int nPosition, AM_MEDIA_TYPE** ppmt) {
  CMediaType mt;
  if (pPin->GetMediaType(nPosition, &mt) != S_OK) return S_FALSE;
  *ppmt = CreateMediaType(&mt);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

void FreeItem(AM_MEDIA_TYPE* pmt) { DeleteMediaType(pmt); }
