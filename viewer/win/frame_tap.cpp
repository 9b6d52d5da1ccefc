/*
 * Copies each video sample unchanged from the input buffer to the output buffer, then shows the
 * source bytes to up to two listeners. The type methods keep both pins on one format: the input
 * type is vetted first, the output may only repeat it, and the buffer size is then taken from the
 * connected input type. That size is kept in m_cbBuffer, against which a type that changes
 * mid-stream is measured. The listeners are plain pointers that are not deleted here, so they must
 * outlive the tap.
 */
#include "frame_tap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace viewer {
namespace {

// {5D2C7F31-8E4B-4F0A-9C61-3B7E2A90D415}: not registered; the viewer creates taps itself.
const CLSID CLSID_FrameTap = {
    0x5d2c7f31, 0x8e4b, 0x4f0a, {0x9c, 0x61, 0x3b, 0x7e, 0x2a, 0x90, 0xd4, 0x15}};

// The bytes a frame of this type may take: the larger of the sample size and the video header's
// image size, so that a peer announcing a sample size below its frames still gets whole ones.
long FrameBytesOf(const AM_MEDIA_TYPE& mt) {
  // With lSampleSize 1 and biSizeImage 614400 the result is 614400; without a video header only
  // lSampleSize counts.
  const VIDEOINFOHEADER* vih = VideoHeaderOf(mt);
  const long image = vih ? long(vih->bmiHeader.biSizeImage) : 0;
  return std::max(long(mt.lSampleSize), image);
}

// A proposed output type that says anything other than the input's frames is refused.
bool SameFrames(const CMediaType& in, const CMediaType& out) {
  // An output type not filled in yet passes, because CheckTransform then writes the input's type
  // over it.
  if (!out.IsValid()) return true;
  if (*out.Type() != *in.Type() || *out.Subtype() != *in.Subtype()) return false;
  const VIDEOINFOHEADER* a = VideoHeaderOf(in);
  const VIDEOINFOHEADER* b = VideoHeaderOf(out);
  if (!b) return *out.FormatType() == GUID_NULL;
  // Heights are compared with their sign: 480 and -480 are the same size but opposite row orders,
  // and a plain copy cannot turn one into the other.
  return a && a->bmiHeader.biWidth == b->bmiHeader.biWidth &&
         a->bmiHeader.biHeight == b->bmiHeader.biHeight &&
         a->bmiHeader.biCompression == b->bmiHeader.biCompression &&
         a->bmiHeader.biBitCount == b->bmiHeader.biBitCount;
}

}  // namespace

CFrameTap::CFrameTap(FrameListener* first, FrameListener* second)
    : CTransformFilter(L"frame tap", nullptr, CLSID_FrameTap), m_pListeners{first, second} {}

ComPtr<IBaseFilter> CFrameTap::Create(FrameListener* first, FrameListener* second) {
  CFrameTap* tap = new (std::nothrow) CFrameTap(first, second);
  return ComPtr<IBaseFilter>(tap ? static_cast<IBaseFilter*>(tap) : nullptr);
}

HRESULT CFrameTap::CheckInputType(const CMediaType* pmt) {
  const VIDEOINFOHEADER* vih = VideoHeaderOf(*pmt);
  // A negative height is a valid top-down picture, so only zero is refused, while the width must
  // be positive.
  if (*pmt->Type() != MEDIATYPE_Video || !vih || vih->bmiHeader.biWidth <= 0 ||
      vih->bmiHeader.biHeight == 0 || FrameBytesOf(*pmt) <= 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CFrameTap::CheckTransform(const CMediaType* pmtIn, CMediaType* pmtOut) {
  if (!SameFrames(*pmtIn, *pmtOut)) return VFW_E_TYPE_NOT_ACCEPTED;
  return pmtOut->Set(*pmtIn);
}

HRESULT CFrameTap::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  return pmt->Set(m_pInput->CurrentMediaType());
}

HRESULT CFrameTap::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  if (!pAlloc || !pProps) return E_POINTER;
  const long bytes = FrameBytesOf(m_pInput->CurrentMediaType());
  if (bytes <= 0) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = RequestAtLeast(pAlloc, pProps, 2, bytes, &actual);
  // Success codes other than S_OK leave here too, so m_cbBuffer changes only after a plain S_OK.
  if (hr != S_OK) return hr;
  m_cbBuffer = actual.cbBuffer;
  return S_OK;
}

bool CFrameTap::OutputBuffersHold(const CMediaType* pmtOut) {
  return FrameBytesOf(*pmtOut) <= m_cbBuffer;
}

HRESULT CFrameTap::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* pSrc = nullptr;
  BYTE* pDst = nullptr;
  if (FAILED(pIn->GetPointer(&pSrc)) || FAILED(pOut->GetPointer(&pDst))) return E_FAIL;
  const long cb = pIn->GetActualDataLength();
  // Must come before the copy: the sample's length can differ from the size the type announced.
  if (cb < 0 || cb > pOut->GetSize()) return E_FAIL;
  std::memcpy(pDst, pSrc, size_t(cb));
  pOut->SetActualDataLength(cb);
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(pIn->GetTime(&start, &stop));
  // Listeners get the input sample's own memory, so one that needs the bytes after OnFrame returns
  // has to copy them.
  for (FrameListener* listener : m_pListeners) {
    if (listener)
      listener->OnFrame(pSrc, size_t(cb), timed ? start : -1, m_pInput->CurrentMediaType());
  }
  return S_OK;
}

}  // namespace viewer
