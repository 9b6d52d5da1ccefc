// Small COM helpers of the Windows test programs: a smart pointer, an owning media type and
// FOURCC subtypes. Written straight on the platform headers, independent of dshowbase/.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace wt {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adopts a reference the caller already holds.
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  // Adds a reference of its own.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& o) {
    if (this != &o) {
      if (o.p_) o.p_->AddRef();
      Reset();
      p_ = o.p_;
    }
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void Reset() {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held first.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  template <class U>
  HRESULT As(ComPtr<U>* out, REFIID iid) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid, out->PutVoid());
  }

 private:
  T* p_ = nullptr;
};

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
    return format.size() >= sizeof(VIDEOINFOHEADER) ? reinterpret_cast<VIDEOINFOHEADER*>(format.data())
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

}  // namespace wt
