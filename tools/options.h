// Command-line options of tarvik-convert.
#pragma once

#include <cstdint>
#include <string>

#include "pixel_kinds.h"

namespace tarvik {

struct Options {
  bool bHelp = false;
  bool bDemo = false;  // --demo OUT: convert the built-in sample frame
  bool bHaveKind = false;
  InputKind nKind = kY800;
  bool bHaveSize = false;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nStride = 0;  // --stride: bytes from one input row to the next; 0: rows packed
  bool bBayer = false;
  int32_t nPattern = 0;
  bool bHaveAlgorithm = false;
  int32_t nAlgorithm = 1;  // 3x3
  bool bHaveGains = false;
  int32_t nRGain = 100, nGGain = 100, nBGain = 100;
  bool bHaveDataBits = false;
  int32_t nDataBits = 10;
  bool bOnePush = false;
  bool bHaveFps = false;
  int32_t nFps = 30;
  int32_t nThreads = 0;  // 0: the machine's cores
  int32_t nDepth = 8;    // --depth: bits per output channel, 8 or 16 (Y160 mosaics)
  std::string input;     // "-" is standard input; NAME.json a recording
  std::string output;    // "-" is standard output
};

// Reads the arguments after the program name; throws ToolError with a one-line message.
Options ParseOptions(int argc, const char* const* argv);

// A kind's name in any case ("y422"); false when unknown. (Patterns and kernels are parsed by
// kinds/bayer_choices.h, numbers by text/text_parse.h.)
bool ParseKind(const std::string& text, InputKind* kind);

// The --help text.
std::string UsageText();

}  // namespace tarvik
