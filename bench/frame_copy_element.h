// benchcopy: the memory bound of a converter in a pipeline. It takes video/x-bayer frames and
// gives BGR frames of the same size, each a plain copy of one fixed BGR frame, into buffers from
// the same kind of pool tarvikconvert uses.
#pragma once

namespace tarvik_bench {

// Registers the static plugin "tarvikbench" with the element "benchcopy".
bool RegisterFrameCopyElement();

}  // namespace tarvik_bench
