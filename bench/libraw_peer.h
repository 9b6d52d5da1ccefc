// LibRaw as a demosaic peer: its open_bayer() on a GB/RG plane (row 0: G B, row 1: R G).
#pragma once

#include <cstdint>
#include <vector>

#include "png_read.h"

namespace tarvik_bench {

// LibRaw's user_qual values of the methods compared.
enum LibRawQuality { kLibRawAhd = 3, kLibRawDcb = 4, kLibRawDht = 11, kLibRawAahd = 12 };

// The plane demosaiced by LibRaw with the given user_qual and nothing else: white at 255, no
// black, unit multipliers, raw colour, linear gamma, no highlight or median step; top-down RGB.
RgbImage LibRawDemosaic(const std::vector<uint8_t>& plane, int w, int h, int quality);

}  // namespace tarvik_bench
