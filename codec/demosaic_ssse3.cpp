// Interior of the demosaic with SSSE3: as SSE2, with a byte-shuffle interleave of the pixels.
#include "demosaic_simd.h"

namespace tarvik {

const InteriorTable kInteriorSsse3 = {
    {InteriorSimd<V128, StoreBgrSsse3, Kernel3x3, kRowGB>,
     InteriorSimd<V128, StoreBgrSsse3, Kernel3x3, kRowRG>,
     InteriorSimd<V128, StoreBgrSsse3, Kernel3x3, kRowBG>,
     InteriorSimd<V128, StoreBgrSsse3, Kernel3x3, kRowGR>},
    {InteriorSimd<V128, StoreBgrSsse3, Kernel5x5, kRowGB>,
     InteriorSimd<V128, StoreBgrSsse3, Kernel5x5, kRowRG>,
     InteriorSimd<V128, StoreBgrSsse3, Kernel5x5, kRowBG>,
     InteriorSimd<V128, StoreBgrSsse3, Kernel5x5, kRowGR>},
};

}  // namespace tarvik
