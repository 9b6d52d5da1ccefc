/*
 * Builds and sorts file names as plain text; the disk is consulted only through the exists
 * callback given to FreeName.
 */
#include "names.h"

#include <cctype>
#include <cstdio>

#include "text_parse.h"

namespace viewer {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

using text::EndsWithNoCase;

}  // namespace

// Names go by the second, so two calls within one second give the same name; FreeName can tell
// them apart.
std::string TimedName(const std::string& folder, const LocalTime& t) {
  char name[64];
  std::snprintf(name, sizeof name, "tarvik-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  if (folder.empty()) return name;
  const char last = folder.back();
  // Either slash counts as a separator on every platform, so none is doubled.
  return folder + (last == '/' || last == '\\' ? "" : std::string(1, kSeparator)) + name;
}

std::string FreeName(const std::string& base, const std::vector<std::string>& extensions,
                     const std::function<bool(const std::string&)>& exists) {
  constexpr int kLastTried = 10000;
  for (int n = 1; n < kLastTried; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    bool taken = false;
    // One existing extension is enough to reject the name, which keeps the files of a set under
    // one base.
    for (const std::string& extension : extensions) taken = taken || exists(name + extension);
    if (!taken) return name;
  }
  return base + "-" + std::to_string(kLastTried);
}

std::string PlaceIn(const std::string& folder, const std::string& name) {
  const bool rooted = !name.empty() && (name[0] == '/' || name[0] == '\\');
  // "C:name" counts as having a drive too. The cast matters because isalpha is undefined for
  // negative char values.
  const bool drive =
      name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  if (folder.empty() || name.empty() || rooted || drive) return name;
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' ? "" : std::string(1, kSeparator)) + name;
}

PictureType PictureTypeOf(const std::string& path) {
  if (EndsWithNoCase(path, ".png")) return PictureType::kPng;
  if (EndsWithNoCase(path, ".bmp")) return PictureType::kBmp;
  return PictureType::kUnknown;
}

}  // namespace viewer
