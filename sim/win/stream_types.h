// The camera's formats and capabilities as DirectShow sees them: VIDEOINFOHEADER media types
// and VIDEO_STREAM_CONFIG_CAPS, in the driver's conventions (a Format_7 capability has
// MinCroppingSize = colour coding, mode; a Format_7 type carries a source rectangle).
#pragma once

#include "streams.h"

#include "sim_types.h"

namespace simcam {

// The media type of a format the camera streams (or offers).
HRESULT MediaTypeOf(const StreamFormat& format, CMediaType* pmt);
void ConfigCapsOf(const StreamCapability& cap, VIDEO_STREAM_CONFIG_CAPS* pCaps);

// What a capture program asks for with pmt; false when it is no video type of ours.
bool RequestOf(const AM_MEDIA_TYPE* pmt, FormatRequest* pRequest, bool* pbFormat7);

}  // namespace simcam
