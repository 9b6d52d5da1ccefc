// Interior of the demosaic with SSE2: 16 pixels per step.
#include "demosaic_simd.h"

namespace tarvik {

const InteriorTable kInteriorSse2 = TARVIK_INTERIOR_TABLE(V128);

}  // namespace tarvik
