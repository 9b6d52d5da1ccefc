/*
 * Translates between the camera model's structures and DirectShow's. Outward, a stream format
 * becomes a complete media type and a capability becomes a caps record; inward, a proposed media
 * type is checked and reduced to a format request. The functions share no state, and the pixel
 * kind tables link subtypes to the camera's kinds in both directions.
 */
#include "stream_types.h"

#include "pixel_kinds.h"

namespace simcam {

HRESULT MediaTypeOf(const StreamFormat& format, CMediaType* pmt) {
  const tarvik::PixelKind* kind = tarvik::FindPixelKind(format.nKind);
  // Looked up before Reset, so an unknown kind leaves the caller's type as it was; a failed
  // allocation below leaves it cleared.
  if (!kind) return E_UNEXPECTED;
  const GUID subtype = tarvik::ToGuid<GUID>(kind->subtype);
  pmt->Reset();
  // The format block belongs to pmt, so vih is valid only until pmt is reset or reallocated.
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&subtype);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetSampleSize(format.dwFrameBytes);
  pmt->SetTemporalCompression(FALSE);
  // Mode 0 counts as Format_7 too. A 640x480 format gets the rectangle {0, 0, 640, 480}, the whole
  // frame.
  if (format.nFormat7Mode >= 0) {
    vih->rcSource = {0, 0, format.nWidth, format.nHeight};
    vih->rcTarget = vih->rcSource;
  }
  vih->dwBitRate = format.dwBitRate;
  vih->AvgTimePerFrame = format.llFrameInterval;
  BITMAPINFOHEADER& bmi = vih->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = format.nWidth;
  bmi.biHeight = format.nHeight;
  bmi.biPlanes = 1;
  bmi.biBitCount = WORD(kind->bitsPerPixel);
  bmi.biCompression = kind->fourcc;  // BI_RGB for RGB24
  bmi.biSizeImage = format.dwFrameBytes;
  return S_OK;
}

void ConfigCapsOf(const StreamCapability& cap, VIDEO_STREAM_CONFIG_CAPS* pCaps) {
  *pCaps = VIDEO_STREAM_CONFIG_CAPS{};
  pCaps->guid = FORMAT_VideoInfo;
  // The model has no separate input size, so the largest cropping size stands in for it.
  pCaps->InputSize = {cap.nMaxCroppingCx, cap.nMaxCroppingCy};
  pCaps->MinCroppingSize = {cap.nMinCroppingCx, cap.nMinCroppingCy};
  pCaps->MaxCroppingSize = {cap.nMaxCroppingCx, cap.nMaxCroppingCy};
  pCaps->CropGranularityX = cap.nCropGranularityX;
  pCaps->CropGranularityY = cap.nCropGranularityY;
  // Alignment reuses the cropping granularity: a step of 8 also means offsets in multiples of 8.
  pCaps->CropAlignX = cap.nCropGranularityX;
  pCaps->CropAlignY = cap.nCropGranularityY;
  pCaps->MinOutputSize = {cap.nMinOutputCx, cap.nMinOutputCy};
  pCaps->MaxOutputSize = {cap.nMaxOutputCx, cap.nMaxOutputCy};
  pCaps->OutputGranularityX = cap.nOutputGranularityX;
  pCaps->OutputGranularityY = cap.nOutputGranularityY;
  pCaps->MinFrameInterval = cap.llMinFrameInterval;
  pCaps->MaxFrameInterval = cap.llMaxFrameInterval;
  pCaps->MinBitsPerSecond = LONG(cap.dwMinBitsPerSecond);
  pCaps->MaxBitsPerSecond = LONG(cap.dwMaxBitsPerSecond);
}

// Writes the outputs only on success. A non-empty source rectangle is what marks the request as
// Format_7.
bool RequestOf(const AM_MEDIA_TYPE* pmt, FormatRequest* pRequest, bool* pbFormat7) {
  const VIDEOINFOHEADER* vih = pmt ? VideoHeaderOf(*pmt) : nullptr;
  if (!vih || pmt->majortype != MEDIATYPE_Video) return false;
  const tarvik::InputKind kind = tarvik::InputKindOfSubtype(pmt->subtype);
  if (kind == tarvik::kInputNone) return false;
  // Negative heights, DirectShow's mark for top-down RGB images, are refused along with zero
  // sizes.
  if (vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight <= 0) return false;
  *pRequest = FormatRequest{};
  pRequest->nKind = kind;
  pRequest->nWidth = vih->bmiHeader.biWidth;
  pRequest->nHeight = vih->bmiHeader.biHeight;
  pRequest->llFrameInterval = vih->AvgTimePerFrame;
  *pbFormat7 = !IsRectEmpty(&vih->rcSource);
  return true;
}

}  // namespace simcam
