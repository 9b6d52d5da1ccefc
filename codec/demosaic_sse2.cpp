// Interior of the demosaic with SSE2: 16 pixels per step.
#include "demosaic_simd.h"

namespace tarvik {

const InteriorTable kInteriorSse2 = {
    {InteriorSimd<V128, StoreBgrSse2, Kernel3x3, kRowGB>,
     InteriorSimd<V128, StoreBgrSse2, Kernel3x3, kRowRG>,
     InteriorSimd<V128, StoreBgrSse2, Kernel3x3, kRowBG>,
     InteriorSimd<V128, StoreBgrSse2, Kernel3x3, kRowGR>},
    {InteriorSimd<V128, StoreBgrSse2, Kernel5x5, kRowGB>,
     InteriorSimd<V128, StoreBgrSse2, Kernel5x5, kRowRG>,
     InteriorSimd<V128, StoreBgrSse2, Kernel5x5, kRowBG>,
     InteriorSimd<V128, StoreBgrSse2, Kernel5x5, kRowGR>},
};

}  // namespace tarvik
