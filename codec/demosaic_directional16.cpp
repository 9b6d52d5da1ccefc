// The directional kernel's scalar reference on 16-bit samples and the choice of its path. A
// file of its own: beside the 8-bit instantiation the compiler inlines less of either.
#include "cpu.h"
#include "demosaic_directional.h"
#include "demosaic_directional_steps.h"

namespace tarvik {

void DirectionalRows(const DirectionalFrame16& f, int begin, int end) {
  if (begin >= end) return;
#if defined(TARVIK_X86)
  const DirectionalFn16 scalar = DirectionalBand<Lane1>;
  const DirectionalFn16 fn = PickForCpu(scalar, scalar, scalar, kDirectional16Avx2);
#else
  const DirectionalFn16 fn = DirectionalBand<Lane1>;
#endif
  fn(f, begin, end);
}

}  // namespace tarvik
