// Small COM helpers of the Windows test programs: an owning media type and FOURCC subtypes.
// Written straight on the platform headers; of dshowbase/ only the smart pointer, which needs
// nothing but IUnknown.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "comptr.h"

namespace wt {

using ::ComPtr;

// IUnknown of a heap object with one interface I (id *kIid) besides IUnknown; created with one
// reference, deleted by the last Release.
template <class I, const IID* kIid>
class SingleInterface : public I {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == *kIid) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  virtual ~SingleInterface() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// The FOURCC media subtype {xxxxxxxx-0000-0010-8000-00AA00389B71}.
GUID FourccSubtype(const char fourcc[4]);

// An owning AM_MEDIA_TYPE; the format block lives in a vector.
class MediaType {
 public:
  GUID majortype = GUID_NULL;
  GUID subtype = GUID_NULL;
  BOOL bFixedSizeSamples = FALSE;
  BOOL bTemporalCompression = FALSE;
  ULONG lSampleSize = 0;
  GUID formattype = GUID_NULL;
  std::vector<BYTE> format;

  static MediaType From(const AM_MEDIA_TYPE& mt);
  // A view for passing as const AM_MEDIA_TYPE*: valid while this object lives unchanged.
  AM_MEDIA_TYPE View() const;
  // Fills *dst with a deep copy whose format block comes from CoTaskMemAlloc.
  HRESULT CopyTo(AM_MEDIA_TYPE* dst) const;
  // A CoTaskMemAlloc'ed copy, as IEnumMediaTypes::Next hands out.
  AM_MEDIA_TYPE* NewCopy() const;

  VIDEOINFOHEADER* Vih() {
    return format.size() >= sizeof(VIDEOINFOHEADER)
               ? reinterpret_cast<VIDEOINFOHEADER*>(format.data())
               : nullptr;
  }
  const VIDEOINFOHEADER* Vih() const {
    return format.size() >= sizeof(VIDEOINFOHEADER)
               ? reinterpret_cast<const VIDEOINFOHEADER*>(format.data())
               : nullptr;
  }
};

// Frees the format block and the unknown of a media type (not the structure itself).
void FreeMediaTypeFields(AM_MEDIA_TYPE* mt);
// Frees the fields and the structure (a type handed out by an enumerator).
void DeleteMediaType(AM_MEDIA_TYPE* mt);

// A FORMAT_VideoInfo video type: biSizeImage = the given image size (or width*height*bits/8
// when negative), bitrate from a nominal 30 frames per second.
MediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, DWORD compression,
                    LONG imageSize, BOOL fixedSize);

std::string GuidString(const GUID& g);
std::string HrString(HRESULT hr);

// "Z:\..." for a Linux path (Wine maps / to Z:), unchanged otherwise.
std::wstring WindowsPath(const std::string& path);
// w for messages: ASCII kept, anything else as '?'.
std::string Narrow(const std::wstring& w);

}  // namespace wt
