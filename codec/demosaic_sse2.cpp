// Interior of the demosaic with SSE2: 16 pixels per step; the directional kernel 8 words per
// chunk.
#include "demosaic_simd.h"

namespace tarvik {

const InteriorTable kInteriorSse2 = TARVIK_INTERIOR_TABLE(V128);
const DirectionalFn kDirectionalSse2 = DirectionalBand<V128>;

}  // namespace tarvik
