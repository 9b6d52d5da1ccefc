// Interior of the demosaic with AVX2: 32 pixels per step, then 16 for what is left; the
// directional kernel 16 words per chunk; 16-bit mosaics 16 pixels per step, the directional
// kernel 8.
#include "demosaic_simd.h"
#include "demosaic_wide_simd.h"

namespace tarvik {

const InteriorTable kInteriorAvx2 = TARVIK_INTERIOR_TABLE(V256);
const DirectionalFn kDirectionalAvx2 = DirectionalBand<V256>;
const InteriorTable16 kInterior16Avx2 = TARVIK_INTERIOR16_TABLE;
const DirectionalFn16 kDirectional16Avx2 = DirectionalBand<D256>;

}  // namespace tarvik
