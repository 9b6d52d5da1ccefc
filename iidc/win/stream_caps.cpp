/*
 * Walks a pin's capabilities by index and stores the usable ones through CapabilityFrom and
 * CapabilityTable::Add, keeping the driver's index with each because skipped ones leave gaps.
 */
#include "stream_caps.h"

#include "mtype.h"

namespace iidc {

bool ReadCapabilities(IAMStreamConfig* config, CapabilityTable* table) {
  int count = 0, size = 0;
  if (!config || FAILED(config->GetNumberOfCapabilities(&count, &size)) ||
      size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
    return false;
  table->Clear();
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    const HRESULT hr = config->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps));
    if (!pmt) continue;
    const VIDEOINFOHEADER* vih = hr == S_OK ? VideoHeaderOf(*pmt) : nullptr;
    // A skipped capability counts as added, so only a full table stops the loop.
    const bool added = !vih || table->Add(CapabilityFrom(i, caps, *vih));
    // Freed after the fields have been copied out, and before the break so that the refused one is
    // released too.
    DeleteMediaType(pmt);
    if (!added) break;  // as many as the lists hold
  }
  return true;
}

}  // namespace iidc
