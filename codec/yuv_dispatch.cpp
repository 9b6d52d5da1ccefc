// Picks the row function of each kind for this processor: the widest SIMD twin the
// (possibly masked) feature set allows, else the reference.
#include "cpu.h"
#include "yuv_rows.h"
#if defined(TARVIK_X86)
#include "yuv_rows_simd.h"
#endif

namespace tarvik {

#if defined(TARVIK_X86)
#define TARVIK_TWINS(name) name##_C, name##_SSE2, name##_SSSE3, name##_AVX2
// Y411 and Y444 need pshufb to gain anything: SSE2 keeps the reference.
#define TARVIK_TWINS_SSSE3(name) name##_C, name##_C, name##_SSSE3, name##_AVX2
#else
#define TARVIK_TWINS(name) name##_C, name##_C, name##_C, name##_C
#define TARVIK_TWINS_SSSE3(name) TARVIK_TWINS(name)
#endif

YuvRowFn PickY411Row() { return PickForCpu<YuvRowFn>(TARVIK_TWINS_SSSE3(Y411Row)); }
YuvRowFn PickY422Row() { return PickForCpu<YuvRowFn>(TARVIK_TWINS(Y422Row)); }
YuvRowFn PickY444Row() { return PickForCpu<YuvRowFn>(TARVIK_TWINS_SSSE3(Y444Row)); }
YuvRowFn PickY800Row() { return PickForCpu<YuvRowFn>(TARVIK_TWINS(Y800Row)); }
Y160RowFn PickY160Row() { return PickForCpu<Y160RowFn>(TARVIK_TWINS(Y160Row)); }
Y160Row16Fn PickY160Row16() { return PickForCpu<Y160Row16Fn>(TARVIK_TWINS(Y160Row16)); }

#undef TARVIK_TWINS
#undef TARVIK_TWINS_SSSE3

}  // namespace tarvik
