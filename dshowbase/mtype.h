// Media types: AM_MEDIA_TYPE with an owned format block (allocated with CoTaskMemAlloc).
#pragma once

#include <dshow.h>

// Frees the format block and the unknown of mt, leaving mt without a format.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a media type allocated with CreateMediaType (or by another component with CoTaskMemAlloc).
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into pDest (whose old contents are not freed). E_OUTOFMEMORY leaves pDest without
// a format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc);
// A new deep copy allocated with CoTaskMemAlloc; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const AM_MEDIA_TYPE& mt);  // on allocation failure the copy has no format block
  CMediaType(const CMediaType& mt);
  ~CMediaType();
  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  CMediaType& operator=(const CMediaType& mt);

  // Deep copy with an error code.
  HRESULT Set(const AM_MEDIA_TYPE& mt);
  // Back to the empty type.
  void Reset();

  bool operator==(const CMediaType& mt) const;
  bool operator!=(const CMediaType& mt) const { return !(*this == mt); }

  bool IsValid() const { return majortype != GUID_NULL; }
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  BYTE* Format() const { return pbFormat; }

  void SetType(const GUID* p) { majortype = *p; }
  void SetSubtype(const GUID* p) { subtype = *p; }
  void SetFormatType(const GUID* p) { formattype = *p; }
  void SetSampleSize(ULONG cb);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL b) { bTemporalCompression = b; }

  // A zeroed format block of cb bytes replacing the old one; null when memory runs out.
  BYTE* AllocFormatBuffer(ULONG cb);
  // Copies cb bytes as the format block; false when memory runs out.
  bool SetFormat(const BYTE* p, ULONG cb);
  void ResetFormatBuffer();

  // True when the major type or the format type is left open (GUID_NULL).
  bool IsPartiallySpecified() const;
  // True when every field that pPartial specifies equals ours.
  bool MatchesPartial(const CMediaType* pPartial) const;
};

// The video header of a type whose format block holds a whole one, else null.
inline VIDEOINFOHEADER* VideoHeaderOf(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
}
