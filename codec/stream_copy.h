// Copies that bypass the cache, for output frames too large to stay in it: writing them through
// the cache reads every line in first and, once the frame no longer fits, runs at about half
// the speed (rows written downwards in memory, as a bottom-up frame's are, slower still).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvik {

// Copies n bytes; the stores may bypass the cache, and are then ordered only by StreamFence.
using StreamCopyFn = void (*)(uint8_t* dst, const uint8_t* src, size_t n);

// Non-temporal stores where the processor has them (honours SetCpuFeatureMask), else memcpy.
StreamCopyFn PickStreamCopy();

// Makes the copies of the calling thread visible before what it does next (handing a band
// over): every thread that copied calls it when its copies are done.
void StreamFence();

}  // namespace tarvik
