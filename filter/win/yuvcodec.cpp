// Media negotiation, buffer sizing and the per-frame step of CYuvCodec.
#include "yuvcodec.h"

#include <numeric>

#include "worker_pool.h"

namespace {

// Smallest buffer asked for when the upstream samples vary in size.
constexpr LONG kMinVariableBuffer = 100000;

// dwBitRate and biSizeImage of the RGB24 output from those of the input kind: scaled by 24 over
// the kind's bits per pixel, dividing first (Y422 and Y160: halved, rounded down, then x3), and
// wrapping.
DWORD ScaleToRgb24(tarvik::InputKind kind, DWORD dwValue) {
  const tarvik::PixelKind* k = tarvik::FindPixelKind(kind);
  if (!k) return dwValue;
  const DWORD common = std::gcd(DWORD(k->bitsPerPixel), DWORD(24));
  return dwValue / (DWORD(k->bitsPerPixel) / common) * (24 / common);
}

}  // namespace

CYuvCodec::CYuvCodec(LPUNKNOWN pUnkOuter)
    : CTransformFilter(nullptr, pUnkOuter, CLSID_YuvCodec),
      CPersistStream(pUnkOuter, nullptr),
      m_state(&m_clock, &m_sink) {}

CYuvCodec::~CYuvCodec() {
  if (m_pOutput) EndOfStream();
}

STDMETHODIMP CYuvCodec::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IYuvCodecSettings)
    return GetInterface(static_cast<IYuvCodecSettings*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) {
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  }
  // IPersistStream is deliberately not offered: the settings are not saved.
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CYuvCodec::GetClassID(CLSID* pClsID) { return CBaseFilter::GetClassID(pClsID); }

STDMETHODIMP CYuvCodec::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  pPages->cElems = 1;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) {
    pPages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pPages->pElems[0] = CLSID_YuvCodecPropertyPage;
  return S_OK;
}

// ---- negotiation ----

HRESULT CYuvCodec::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_POINTER;
  if (*mtIn->FormatType() != FORMAT_VideoInfo) return E_INVALIDARG;
  if (*mtIn->Type() != MEDIATYPE_Video) return E_FAIL;
  if (tarvik::InputKindOfSubtype(*mtIn->Subtype()) == tarvik::kInputNone) return E_FAIL;
  // The header is read later (output type, buffer size): it must be whole, and its size one
  // we can convert before it sizes anything.
  const VIDEOINFOHEADER* vih = VideoHeaderOf(*mtIn);
  if (!vih) return E_INVALIDARG;
  if (!tarvik::FrameSizeOk(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CYuvCodec::CheckTransform(const CMediaType* mtIn, CMediaType* mtOut) {
  if (!mtIn || !mtOut) return E_POINTER;
  HRESULT hr = CheckInputType(mtIn);
  if (FAILED(hr)) return hr;
  if (*mtOut->FormatType() != FORMAT_VideoInfo) return E_INVALIDARG;
  if (*mtOut->Type() != MEDIATYPE_Video) return E_FAIL;
  if (*mtOut->Subtype() != MEDIASUBTYPE_RGB24) return E_FAIL;
  const VIDEOINFOHEADER* pvihIn = VideoHeaderOf(*mtIn);
  VIDEOINFOHEADER* pvihOut = VideoHeaderOf(*mtOut);
  if (!pvihIn || !pvihOut) return E_INVALIDARG;
  pvihOut->bmiHeader.biWidth = pvihIn->bmiHeader.biWidth;
  pvihOut->bmiHeader.biHeight = pvihIn->bmiHeader.biHeight;
  return S_OK;
}

HRESULT CYuvCodec::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return GetOutputTypeFor(&m_pInput->CurrentMediaType(), pMediaType);
}

// RGB24 of the input's size; the fields not named stay as the input's, but for the sample size
// of fixed-size samples.
HRESULT CYuvCodec::GetOutputTypeFor(const CMediaType* mtIn, CMediaType* pmtOut) {
  if (!mtIn || !pmtOut) return E_POINTER;
  HRESULT hr = pmtOut->Set(*mtIn);
  if (FAILED(hr)) return hr;
  // Accepted on connection, so the header is whole; checked again all the same.
  VIDEOINFOHEADER* pvih = VideoHeaderOf(*pmtOut);
  if (!pvih) return E_UNEXPECTED;
  const tarvik::InputKind kind = tarvik::InputKindOfSubtype(*pmtOut->Subtype());
  pmtOut->SetSubtype(&MEDIASUBTYPE_RGB24);

  pvih->dwBitRate = ScaleToRgb24(kind, pvih->dwBitRate);
  pvih->bmiHeader.biSizeImage = ScaleToRgb24(kind, pvih->bmiHeader.biSizeImage);
  pvih->bmiHeader.biCompression = BI_RGB;
  pvih->bmiHeader.biPlanes = 1;
  pvih->bmiHeader.biBitCount = 24;
  // A fixed-size sample holds one output frame, not an input frame.
  const BITMAPINFOHEADER& bmi = pvih->bmiHeader;
  if (pmtOut->bFixedSizeSamples && tarvik::FrameSizeOk(bmi.biWidth, bmi.biHeight))
    pmtOut->lSampleSize = ULONG(tarvik::OutputFrameBytes(bmi.biWidth, bmi.biHeight));
  return S_OK;
}

// The input's type gives the kind; the output's the frame size, which a type change on the
// stream brings here before any buffer is sized again.
HRESULT CYuvCodec::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  const VIDEOINFOHEADER* vih = VideoHeaderOf(*pmt);
  if (!vih) return E_UNEXPECTED;
  if (direction == PINDIR_INPUT) {
    m_state.SetInputKind(tarvik::InputKindOfSubtype(*pmt->Subtype()));
    return S_OK;
  }
  const BITMAPINFOHEADER& bmi = vih->bmiHeader;
  if (!tarvik::FrameSizeOk(bmi.biWidth, bmi.biHeight)) return VFW_E_TYPE_NOT_ACCEPTED;
  return SizeFrames(bmi.biWidth, bmi.biHeight) ? S_OK : E_OUTOFMEMORY;
}

// Large frames are converted on a few threads, drawn from one budget for every filter in the
// process.
bool CYuvCodec::SizeFrames(LONG width, LONG height) {
  if (!m_state.SetFrameSize(width, height)) return false;
  m_state.SetThreads(tarvik::StreamingThreads(width, height), &tarvik::ThreadBudget::Machine());
  return true;
}

bool CYuvCodec::OutputBuffersHold(const CMediaType* pmtOut) {
  IMemAllocator* pAlloc = m_pOutput ? m_pOutput->Allocator() : nullptr;
  const VIDEOINFOHEADER* vih = pmtOut ? VideoHeaderOf(*pmtOut) : nullptr;
  if (!pAlloc || !vih) return false;
  const BITMAPINFOHEADER& bmi = vih->bmiHeader;
  if (!tarvik::FrameSizeOk(bmi.biWidth, bmi.biHeight)) return false;
  ALLOCATOR_PROPERTIES props = {};
  if (FAILED(pAlloc->GetProperties(&props))) return false;
  return props.cbBuffer >= tarvik::OutputFrameBytes(bmi.biWidth, bmi.biHeight);
}

HRESULT CYuvCodec::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  if (!pAlloc || !pProps) return E_POINTER;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const CMediaType& mtIn = m_pInput->CurrentMediaType();
  const VIDEOINFOHEADER* vih = VideoHeaderOf(mtIn);
  if (!vih) return E_UNEXPECTED;

  const BITMAPINFOHEADER& bmi = vih->bmiHeader;
  if (!tarvik::FrameSizeOk(bmi.biWidth, bmi.biHeight)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Sets the frame size and grows the scratch plane.
  if (!SizeFrames(bmi.biWidth, bmi.biHeight)) return E_OUTOFMEMORY;

  // 3*w*h, with rows padded to 4 bytes when w is not a multiple of 4.
  LONG cbBuffer = static_cast<LONG>(tarvik::OutputFrameBytes(bmi.biWidth, bmi.biHeight));
  if (!mtIn.bFixedSizeSamples && cbBuffer < kMinVariableBuffer) cbBuffer = kMinVariableBuffer;

  pProps->cBuffers = 1;
  pProps->cbBuffer = cbBuffer;
  return SetAllocatorProperties(pAlloc, pProps, cbBuffer);
}

// ---- streaming ----

HRESULT CYuvCodec::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  long cbIn = pIn->GetActualDataLength();
  if (cbIn <= 0) return S_FALSE;

  BYTE* pSrc = nullptr;
  BYTE* pDst = nullptr;
  if (FAILED(pIn->GetPointer(&pSrc)) || !pSrc) return S_FALSE;
  if (FAILED(pOut->GetPointer(&pDst)) || !pDst) return S_FALSE;

  // Never negotiated: nothing sensible to deliver.
  if (!tarvik::FindPixelKind(m_state.InputKind())) return S_FALSE;

  // Read no further than the sample's data (and its buffer); short frames come out partly black.
  long cbInBuffer = pIn->GetSize();
  if (cbInBuffer > 0 && cbIn > cbInBuffer) cbIn = cbInBuffer;
  long cbOut = pOut->GetSize();
  if (cbOut <= 0) return S_FALSE;

  size_t produced =
      m_state.ConvertFrame(pSrc, static_cast<size_t>(cbIn), pDst, static_cast<size_t>(cbOut));
  // Output buffer too small (or the size never set): skip rather than deliver garbage.
  if (produced == 0) return S_FALSE;
  HRESULT hr = pOut->SetActualDataLength(static_cast<long>(produced));
  if (FAILED(hr)) return S_FALSE;
  return S_OK;
}
