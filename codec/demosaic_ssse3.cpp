// Interior of the demosaic with SSSE3: 16 pixels per step, stored with pshufb.
#include "demosaic_simd.h"

namespace tarvik {

const InteriorTable kInteriorSsse3 = TARVIK_INTERIOR_TABLE(V128);

}  // namespace tarvik
