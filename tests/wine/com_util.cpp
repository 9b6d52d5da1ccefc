/*
 * Moves media types between AM_MEDIA_TYPE, with its raw pointers, and MediaType, which keeps the
 * format block in a vector. From copies in, View lends the vector's memory, and CopyTo and NewCopy
 * hand out CoTaskMemAlloc memory that FreeMediaTypeFields and DeleteMediaType give back. The other
 * functions build subtypes and video types and turn GUIDs, result codes and paths into strings.
 */
#include "com_util.h"

#include <cstdio>
#include <cstring>

namespace wt {

GUID FourccSubtype(const char fourcc[4]) {
  GUID g = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  // The casts to BYTE keep a char of 0x80 or above from sign-extending into the higher bytes. The
  // first character lands lowest: "YUY2" gives 0x32595559.
  g.Data1 = DWORD(BYTE(fourcc[0])) | DWORD(BYTE(fourcc[1])) << 8 | DWORD(BYTE(fourcc[2])) << 16 |
            DWORD(BYTE(fourcc[3])) << 24;
  return g;
}

MediaType MediaType::From(const AM_MEDIA_TYPE& mt) {
  MediaType m;
  m.majortype = mt.majortype;
  m.subtype = mt.subtype;
  m.bFixedSizeSamples = mt.bFixedSizeSamples;
  m.bTemporalCompression = mt.bTemporalCompression;
  m.lSampleSize = mt.lSampleSize;
  m.formattype = mt.formattype;
  // A size without a block, or a block of size zero, leaves format empty. pUnk is not carried
  // over.
  if (mt.cbFormat && mt.pbFormat) m.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
  return m;
}

AM_MEDIA_TYPE MediaType::View() const {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = majortype;
  mt.subtype = subtype;
  mt.bFixedSizeSamples = bFixedSizeSamples;
  mt.bTemporalCompression = bTemporalCompression;
  mt.lSampleSize = lSampleSize;
  mt.formattype = formattype;
  mt.pUnk = nullptr;
  mt.cbFormat = ULONG(format.size());
  // The block still belongs to the vector, so a view must not be passed to FreeMediaTypeFields.
  mt.pbFormat = format.empty() ? nullptr : const_cast<BYTE*>(format.data());
  return mt;
}

HRESULT MediaType::CopyTo(AM_MEDIA_TYPE* dst) const {
  if (!dst) return E_POINTER;
  *dst = View();
  // View put a pointer into our own vector here; clearing it first keeps it out of *dst if the
  // allocation fails.
  dst->pbFormat = nullptr;
  if (!format.empty()) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(format.size()));
    if (!dst->pbFormat) {
      dst->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst->pbFormat, format.data(), format.size());
  }
  return S_OK;
}

AM_MEDIA_TYPE* MediaType::NewCopy() const {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!mt) return nullptr;
  if (FAILED(CopyTo(mt))) {
    // Freeing the structure is enough, as a failed CopyTo leaves neither a format block nor an
    // unknown in it.
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

void FreeMediaTypeFields(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
  // Cleared fields let a second call on the same structure find nothing to release.
  mt->pbFormat = nullptr;
  mt->cbFormat = 0;
  if (mt->pUnk) mt->pUnk->Release();
  mt->pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  FreeMediaTypeFields(mt);
  CoTaskMemFree(mt);
}

MediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, DWORD compression,
                    LONG imageSize, BOOL fixedSize) {
  MediaType m;
  m.majortype = MEDIATYPE_Video;
  m.subtype = subtype;
  m.formattype = FORMAT_VideoInfo;
  m.bFixedSizeSamples = fixedSize;
  m.format.assign(sizeof(VIDEOINFOHEADER), 0);
  VIDEOINFOHEADER* vih = m.Vih();
  // The product is formed in 64 bits: 640 x 480 at 24 bits gives 921600 bytes, and below a bit
  // rate of 221184000. An imageSize of 0 is kept as given.
  if (imageSize < 0) imageSize = LONG(int64_t(width) * height * bitCount / 8);
  vih->AvgTimePerFrame = 333333;
  vih->dwBitRate = DWORD(uint64_t(uint32_t(imageSize)) * 8 * 30);
  vih->rcSource = {0, 0, width, height};
  vih->rcTarget = {0, 0, width, height};
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = bitCount;
  vih->bmiHeader.biCompression = compression;
  vih->bmiHeader.biSizeImage = DWORD(imageSize);
  m.lSampleSize = fixedSize ? ULONG(imageSize) : 0;
  return m;
}

std::string GuidString(const GUID& g) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::string HrString(HRESULT hr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

std::wstring WindowsPath(const std::string& path) {
  std::wstring w;
  if (!path.empty() && path[0] == '/') w = L"Z:";
  // "/tmp/a" becomes "Z:\tmp\a"; a relative "a/b" gets no drive but still becomes "a\b".
  for (char c : path) w.push_back(c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c)));
  return w;
}

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s.push_back(c < 128 ? char(c) : '?');
  return s;
}

}  // namespace wt
