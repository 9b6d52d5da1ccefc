// The directional kernel's scalar reference and the choice of its path.
#include "demosaic_directional.h"

#include "cpu.h"
#include "demosaic_directional_steps.h"

namespace tarvik {

void DirectionalRows(const DirectionalFrame& f, int begin, int end) {
  if (begin >= end) return;
#if defined(TARVIK_X86)
  const DirectionalFn fn = PickForCpu<DirectionalFn>(DirectionalBand<Lane1>, kDirectionalSse2,
                                                     kDirectionalSsse3, kDirectionalAvx2);
#else
  const DirectionalFn fn = DirectionalBand<Lane1>;
#endif
  fn(f, begin, end);
}

}  // namespace tarvik
