// Names of the files the viewer writes by itself: snapshots and recordings, named by the time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace viewer {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// folder + "tarvik-YYYYMMDD-HHMMSS", with a path separator between them when the folder has
// none at its end ('\\' on Windows, '/' elsewhere); the name alone for an empty folder.
std::string TimedName(const std::string& folder, const LocalTime& t);

// base, or base-2, base-3, ... : the first for which no base+extension exists (for a recording,
// neither NAME.raw nor NAME.json). After 9999 taken names, base-10000 whatever exists.
std::string FreeName(const std::string& base, const std::vector<std::string>& extensions,
                     const std::function<bool(const std::string&)>& exists);

// A relative name (neither rooted nor with a drive) inside folder; other names, and any name
// when folder is empty, as they are. Empty stays empty.
std::string PlaceIn(const std::string& folder, const std::string& name);

enum class PictureType { kPng, kBmp, kUnknown };
// By the extension, in any case.
PictureType PictureTypeOf(const std::string& path);

}  // namespace viewer
