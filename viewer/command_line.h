// The viewer's command line, for scripted use:
//   tarvik-view [--device NAME] [--format KIND] [--size WxH] [--rate FPS] [--bayer P|off]
//               [--kernel K] [--folder DIR] [--snapshot FILE] [--record NAME --frames N] [--exit]
//               [--save-session]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

struct Options {
  std::string device;  // friendly name; empty: the one used last, else the first camera
  std::string format;  // "Y800" ... as the camera lists it (upper case); empty: as last time
  int32_t width = 0;   // --size; 0: as last time (or the camera's current size)
  int32_t height = 0;
  double rate = 0;                 // frames per second; 0: as last time
  std::optional<int32_t> pattern;  // --bayer: BayerPattern, or -1 for off
  int32_t kernel = 0;              // --kernel: DemosaicKernel; 0: as last time
  std::string folder;              // where automatic snapshot and recording names go
  std::string snapshot;            // --snapshot FILE (.png or .bmp)
  std::string record;              // --record NAME (NAME.raw + NAME.json; NAME.json and
                                   // NAME.raw name the same); relative names go in --folder
  int64_t frames = 0;              // --frames N: frames to record
  bool exit = false;               // leave when the tasks above are done
  bool saveSession = false;        // a run with options keeps them for the next session
  bool help = false;
};

// Reads the arguments after the program name. False with *error set to a one-line message.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// Whether the run may change the remembered session: a plain start does (what the user
// chooses is kept), a run with options only when it says --save-session.
bool SavesSession(const Options& options);

// The --help text.
std::string UsageText();

}  // namespace viewer
