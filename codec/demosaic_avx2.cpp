// Interior of the demosaic with AVX2: 32 pixels per step, then 16 for what is left; the
// directional kernel 16 words per chunk.
#include "demosaic_simd.h"

namespace tarvik {

const InteriorTable kInteriorAvx2 = TARVIK_INTERIOR_TABLE(V256);
const DirectionalFn kDirectionalAvx2 = DirectionalBand<V256>;

}  // namespace tarvik
