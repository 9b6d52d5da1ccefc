// Interior of the demosaic with SSSE3: 16 pixels per step, stored with pshufb; the directional
// kernel 8 words per chunk.
#include "demosaic_simd.h"

namespace tarvik {

const InteriorTable kInteriorSsse3 = TARVIK_INTERIOR_TABLE(V128);
const DirectionalFn kDirectionalSsse3 = DirectionalBand<V128>;

}  // namespace tarvik
