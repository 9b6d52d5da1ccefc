// Copies that bypass the cache, for output frames too large to stay in it: writing them through
// the cache reads every line in first and, once the frame no longer fits, runs at about half
// the speed (rows written downwards in memory, as a bottom-up frame's are, slower still).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvik {

struct StreamCopy {
  // Copies n bytes; the stores may bypass the cache, and are then ordered only by fence.
  void (*copy)(uint8_t* dst, const uint8_t* src, size_t n);
  // Makes the calling thread's copies visible before what it does next (handing a band over):
  // every thread that copied calls it when its copies are done.
  void (*fence)();
};

// Non-temporal stores where the processor has them (honours SetCpuFeatureMask), else memcpy.
// Picked on the thread that plans the frame, like the row functions.
StreamCopy PickStreamCopy();

}  // namespace tarvik
