/*
 * Defines the FOURCC subtypes and maps a media subtype to the core's input kind.
 */
#include "subtypes.h"

// The first character lands in the lowest byte, so Y411 starts with 0x31313459.
const GUID kSubtypeY411 = TARVIK_FOURCC_SUBTYPE('Y', '4', '1', '1');
const GUID kSubtypeY422 = TARVIK_FOURCC_SUBTYPE('Y', '4', '2', '2');
const GUID kSubtypeY444 = TARVIK_FOURCC_SUBTYPE('Y', '4', '4', '4');
const GUID kSubtypeY800 = TARVIK_FOURCC_SUBTYPE('Y', '8', '0', '0');
const GUID kSubtypeY160 = TARVIK_FOURCC_SUBTYPE('Y', '1', '6', '0');

int32_t InputKindOfSubtype(const GUID& subtype) {
  if (subtype == kSubtypeY411) return tarvik::kY411;
  if (subtype == kSubtypeY422) return tarvik::kY422;
  if (subtype == kSubtypeY444) return tarvik::kY444;
  if (subtype == kSubtypeY800) return tarvik::kY800;
  if (subtype == kSubtypeY160) return tarvik::kY160;
  if (subtype == MEDIASUBTYPE_RGB24) return tarvik::kRGB24;
  // Callers treat this value as a refusal.
  return tarvik::kInputNone;
}
