/*
 * Translates between the camera model's stream formats and DirectShow's media types. One direction
 * writes a format or capability out as DirectShow structures; the other has RequestOf reduce a
 * proposed media type to a kind, a size, an interval and a Format_7 flag, which OfferedBy then
 * checks against a capability list. The functions share no state.
 */
#include "stream_types.h"

#include "pixel_kinds.h"

namespace simcam {
namespace {

// A unit of 0 or 1 allows any size up to the limit, and testing it first avoids a division by
// zero. With unit 8 and limit 640, 632 passes, while 636 and 648 fail.
bool OnUnits(int32_t value, int32_t unit, int32_t most) {
  return value > 0 && value <= most && (unit <= 1 || value % unit == 0);
}

// The size must match exactly. An interval of zero or less leaves the rate open. Scaling both
// sides keeps the tolerance in integers: for a minimum of 333333, 330000 passes and 329999 fails.
bool FixedOffers(const StreamCapability& c, const FormatRequest& q) {
  if (c.format.nKind != q.nKind || c.nMaxOutputCx != q.nWidth || c.nMaxOutputCy != q.nHeight)
    return false;
  // Any interval of the range (up to 1 % beyond its ends) streams the nearest IIDC rate.
  return q.llFrameInterval <= 0 || (q.llFrameInterval * 100 >= c.llMinFrameInterval * 99 &&
                                    q.llFrameInterval * 100 <= c.llMaxFrameInterval * 101);
}

// The frame interval is not compared here.
bool ScalableOffers(const StreamCapability& c, const FormatRequest& q) {
  return c.format.nKind == q.nKind && OnUnits(q.nWidth, c.nOutputGranularityX, c.nMaxOutputCx) &&
         OnUnits(q.nHeight, c.nOutputGranularityY, c.nMaxOutputCy);
}

}  // namespace

HRESULT MediaTypeOf(const StreamFormat& format, CMediaType* pmt) {
  const tarvik::PixelKind* kind = tarvik::FindPixelKind(format.nKind);
  if (!kind) return E_UNEXPECTED;
  const GUID subtype = tarvik::ToGuid<GUID>(kind->subtype);
  // Done only after the kind is found, so an unknown kind leaves the caller's type as it was.
  pmt->Reset();
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&subtype);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetSampleSize(format.dwFrameBytes);
  pmt->SetTemporalCompression(FALSE);
  // RequestOf reads a non-empty source rectangle back as the Format_7 flag.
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
  pCaps->InputSize = {cap.nMaxCroppingCx, cap.nMaxCroppingCy};
  pCaps->MinCroppingSize = {cap.nMinCroppingCx, cap.nMinCroppingCy};
  pCaps->MaxCroppingSize = {cap.nMaxCroppingCx, cap.nMaxCroppingCy};
  pCaps->CropGranularityX = cap.nCropGranularityX;
  pCaps->CropGranularityY = cap.nCropGranularityY;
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

// Both outputs are written only on success.
bool RequestOf(const AM_MEDIA_TYPE* pmt, FormatRequest* pRequest, bool* pbFormat7) {
  const VIDEOINFOHEADER* vih = pmt ? VideoHeaderOf(*pmt) : nullptr;
  if (!vih || pmt->majortype != MEDIATYPE_Video) return false;
  const tarvik::InputKind kind = tarvik::InputKindOfSubtype(pmt->subtype);
  if (kind == tarvik::kInputNone) return false;
  // This also refuses top-down images, whose height is negative.
  if (vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight <= 0) return false;
  *pRequest = FormatRequest{};
  pRequest->nKind = kind;
  pRequest->nWidth = vih->bmiHeader.biWidth;
  pRequest->nHeight = vih->bmiHeader.biHeight;
  pRequest->llFrameInterval = vih->AvgTimePerFrame;
  *pbFormat7 = !IsRectEmpty(&vih->rcSource);
  return true;
}

bool OfferedBy(const std::vector<StreamCapability>& caps, const FormatRequest& request,
               bool bFormat7) {
  // A Format_7 request can match only scalable entries; any other request may match either sort.
  for (const StreamCapability& c : caps)
    if (c.bFormat7 ? ScalableOffers(c, request) : !bFormat7 && FixedOffers(c, request)) return true;
  return false;
}

}  // namespace simcam
