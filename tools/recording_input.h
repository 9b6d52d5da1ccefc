// A recording (NAME.json beside NAME.raw) as the input of a run.
#pragma once

#include <memory>

#include "frame_source.h"
#include "options.h"

namespace tarvik {

// Opens the recording o->input names and takes its kind, size, row stride, data bits, Bayer
// pattern, kernel and gains, and frame rate into *o. What describes the frames (--kind, --size,
// --stride) must agree with the sidecar when given; conversion settings given on the command
// line (--bayer, --kernel, --gains, --data-bits, --fps) win over the recorded ones. The frames
// are those the sidecar describes (an interrupted recording's trailing bytes are left).
// Throws ToolError, naming the file and the fault, for a recording that is missing,
// truncated, inconsistent with its sidecar, empty, or larger than the tool takes.
std::unique_ptr<FrameSource> OpenRecording(Options* o);

}  // namespace tarvik
