// What the viewer remembers per user between sessions (the glue keeps it under
// HKEY_CURRENT_USER\Software\Zelk\tarvik-view, one text value each) and how the command line
// changes it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "formats.h"
#include "plan.h"

namespace viewer {

constexpr const char* kSessionKey = "Software\\Zelk\\tarvik-view";

struct Session {
  std::string device;
  FormatRequest format;
  BayerChoice bayer;
  bool kernelRemembered = false;  // a kernel was read back (not the default)
  std::string folder;
};

// Value names and texts: "Device", "Format", "Width", "Height", "Rate", "Format7", "Bayer"
// ("off" or a pattern name), "Kernel" ("3x3", "5x5", "directional"), "Gains" (white balance:
// "R G B" in hundredths), "Folder".
std::vector<std::pair<std::string, std::string>> SessionValues(const Session& session);
// read(name) gives a value's text, empty when there is none. A value that does not parse is
// taken as not there.
Session SessionFrom(const std::function<std::string(const std::string&)>& read);

// The session the command line asks for: its options over the remembered ones. Naming
// another camera than last time drops the remembered format, which was that camera's.
Session WithOptions(Session remembered, const Options& options);

// The camera a name means, by position in names: the one of that name, else the one whose
// name differs only in case (as a user types it); -1 for none, or an empty name.
int CameraIndex(const std::vector<std::string>& names, const std::string& wanted);

}  // namespace viewer
