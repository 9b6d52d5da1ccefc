// The converters as a pipeline sees them (tarvik_gst_bench's Pipe rows).
#pragma once

namespace tarvik_bench {

void RegisterPipelineBenchmarks();

}  // namespace tarvik_bench
