// Opens what a run converts: raw frames, a .pgm / .png picture, or the built-in sample.
#pragma once

#include <memory>

#include "frame_source.h"
#include "options.h"

namespace tarvik {

// Raw input (a file or "-") needs --kind and --size. A picture or the demo sample is one Y800
// frame and sets kind and size in *o (given ones must agree); the demo also switches Bayer on
// with the sample's pattern and, unless a kernel was chosen, the 5x5 kernel.
// Throws ToolError with a one-line message.
std::unique_ptr<FrameSource> OpenInput(Options* o);

}  // namespace tarvik
