// Picks the row function of each kind for this processor.
#include "cpu.h"
#include "yuv_rows.h"

namespace tarvik {

YuvRowFn PickY411Row() { return Y411Row_C; }
YuvRowFn PickY422Row() { return Y422Row_C; }
YuvRowFn PickY444Row() { return Y444Row_C; }
YuvRowFn PickY800Row() { return Y800Row_C; }
Y160RowFn PickY160Row() { return Y160Row_C; }
Y160Row16Fn PickY160Row16() { return Y160Row16_C; }

}  // namespace tarvik
