// Opens what a run converts: raw frames, a .pgm / .png picture, or the built-in sample.
#pragma once

#include <memory>

#include "converter.h"
#include "frame_source.h"
#include "options.h"

namespace tarvik {

// Raw input (a file or "-") needs --kind and --size; its rows are packed unless --stride sets
// the bytes from one row to the next. A picture or the demo sample is one Y800 frame and sets
// kind and size in *o (given ones must agree); the demo also switches Bayer on with the
// sample's pattern and, unless a kernel was chosen, the 5x5 kernel.
// Throws ToolError with a one-line message.
std::unique_ptr<FrameSource> OpenInput(Options* o);

// Bytes from one input row to the next: --stride, or the row's own bytes.
int64_t InputRowStride(const Options& o);

// The largest input frame taken, padded rows included.
constexpr int64_t kMaxInputFrameBytes = 4 * kMaxPixels;

}  // namespace tarvik
