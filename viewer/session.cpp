/*
 * Turns a session into named text values and back, and lays command-line options over it.
 * SessionValues and SessionFrom share the same value names, so a name changed in one must change
 * in the other. Reading starts from a default Session and replaces a numeric field when its text
 * parses and is in range, so a damaged value leaves the default. WithOptions works on its own copy
 * and returns it.
 */
#include "session.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "bayer_choices.h"
#include "iidc_rates.h"
#include "text_parse.h"

namespace viewer {
std::vector<std::pair<std::string, std::string>> SessionValues(const Session& s) {
  const char* pattern = tarvik::BayerPatternName(s.bayer.pattern);
  return {
      {"Device", s.device},
      {"Format", s.format.format},
      {"Width", s.format.width > 0 ? std::to_string(s.format.width) : ""},
      {"Height", s.format.height > 0 ? std::to_string(s.format.height) : ""},
      {"Rate", s.format.rate > 0 ? iidc::FormatRate(s.format.rate) : ""},
      {"Format7", s.format.format7 ? (*s.format.format7 ? "1" : "0") : ""},
      {"Bayer", s.bayer.on && pattern ? pattern : "off"},
      {"Kernel",
       tarvik::KernelName(tarvik::IsKernel(s.bayer.kernel) ? s.bayer.kernel : tarvik::kKernel3x3)},
      {"Gains", std::to_string(s.bayer.gains[0]) + " " + std::to_string(s.bayer.gains[1]) + " " +
                    std::to_string(s.bayer.gains[2])},
      {"Folder", s.folder},
  };
}

Session SessionFrom(const std::function<std::string(const std::string&)>& read) {
  Session s;
  s.device = read("Device");
  s.format.format = read("Format");
  int32_t n = 0;
  if (text::ParseInt(read("Width"), &n) && n > 0) s.format.width = n;
  if (text::ParseInt(read("Height"), &n) && n > 0) s.format.height = n;
  const std::string rate = read("Rate");
  char* end = nullptr;
  const double r = std::strtod(rate.c_str(), &end);
  // strtod must have used the whole text: "7.5" is taken, while "7.5 fps" stops at the space and
  // leaves the rate unset.
  if (!rate.empty() && *end == '\0' && r > 0 && r < 1e6) s.format.rate = r;
  const std::string format7 = read("Format7");
  if (format7 == "0" || format7 == "1") s.format.format7 = format7 == "1";
  int32_t pattern = 0;
  if (tarvik::ParsePattern(read("Bayer"), &pattern)) {
    s.bayer.on = true;
    s.bayer.pattern = pattern;
  }
  const int32_t kernel = tarvik::KernelNamed(read("Kernel"));
  s.bayer.kernel = kernel ? kernel : tarvik::kKernel3x3;
  s.kernelRemembered = kernel != 0;
  int gains[3] = {0, 0, 0};
  char more = 0;
  const std::string g = read("Gains");
  // The trailing %c catches leftovers: "128 100 80" converts three items, but "128 100 80x"
  // converts four and is refused. The gains are replaced together or not at all.
  if (std::sscanf(g.c_str(), "%d %d %d%c", &gains[0], &gains[1], &gains[2], &more) == 3) {
    bool valid = true;
    for (int v : gains) valid = valid && v > 0 && v <= 10000;  // hundredths, up to 100 times
    if (valid)
      for (int i = 0; i < 3; ++i) s.bayer.gains[i] = gains[i];
  }
  s.folder = read("Folder");
  return s;
}

Session WithOptions(Session s, const Options& o) {
  if (!o.device.empty() && o.device != s.device) {
    s.device = o.device;
    s.format = FormatRequest{};
  }
  // Runs after the device check, which may have emptied the format, so a format named along with a
  // new camera is still applied.
  if (!o.format.empty() && o.format != s.format.format) {
    s.format = FormatRequest{};
    s.format.format = o.format;
  }
  if (o.width > 0) {
    s.format.width = o.width;
    s.format.height = o.height;
    s.format.format7.reset();
  }
  if (o.rate > 0) s.format.rate = o.rate;
  if (o.pattern) {
    // A negative pattern switches Bayer conversion off and leaves the remembered pattern in place.
    s.bayer.on = *o.pattern >= 0;
    if (s.bayer.on) s.bayer.pattern = *o.pattern;
  }
  if (o.kernel) s.bayer.kernel = o.kernel;
  if (!o.folder.empty()) s.folder = o.folder;
  return s;
}

int CameraIndex(const std::vector<std::string>& names, const std::string& wanted) {
  if (wanted.empty()) return -1;
  auto lower = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // A full pass for the exact name comes first, so "cam" finds "cam" even when "CAM" stands
  // earlier in the list.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return int(i);
  for (size_t i = 0; i < names.size(); ++i)
    if (lower(names[i]) == lower(wanted)) return int(i);
  return -1;
}

}  // namespace viewer
