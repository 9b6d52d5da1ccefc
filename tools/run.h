// One conversion run: every frame of the input through one converter into the output.
#pragma once

#include "options.h"

namespace tarvik {

// Converts, commits the output and prints the final gains line. Throws ToolError.
void RunConversion(Options options);

}  // namespace tarvik
