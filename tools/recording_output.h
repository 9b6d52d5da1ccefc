// OUTPUT named NAME.json: the input frames as they are (not converted) written as a recording,
// NAME.raw + NAME.idx + NAME.json, by the recording writer the viewer uses. The command line's
// kind, size, row stride, data bits, Bayer settings and rate go in the header; frame n is
// stamped n frame intervals after the start. The three files are output files of the run:
// written under a temporary name beside them, placed and kept as the others.
#pragma once

#include "frame_source.h"
#include "options.h"

namespace tarvik {

bool IsRecordingOutput(const std::string& output);

void WriteRecording(const Options& o, FrameSource* source);

}  // namespace tarvik
