#include <cstring>

#include "recording.h"
#include "text_parse.h"

namespace recording {
namespace {

const char* const kExtensions[] = {".json", ".raw", ".idx"};

// The extension of path among ours, matched in any case; nullptr when it has none of them.
const char* ExtensionOf(const std::string& path) {
  for (const char* extension : kExtensions) {
    if (text::EndsWithNoCase(path, extension)) return extension;
  }
  return nullptr;
}

}  // namespace

std::string SidecarPath(const std::string& name) { return name + ".json"; }
std::string RawPath(const std::string& name) { return name + ".raw"; }
std::string IndexPath(const std::string& name) { return name + ".idx"; }

std::string NameOf(const std::string& path) {
  const char* extension = ExtensionOf(path);
  return extension ? path.substr(0, path.size() - std::strlen(extension)) : path;
}

Paths PathsOf(const std::string& path) {
  const char* extension = ExtensionOf(path);
  const std::string name = NameOf(path);
  const std::string given = extension ? path.substr(name.size()) : "";
  const bool capitals = extension && given == text::Upper(extension);
  // The file named keeps its name as given; the others follow its case.
  auto spelled = [&](const std::string& ext) {
    if (extension && ext == extension) return path;
    return name + (capitals ? text::Upper(ext) : ext);
  };
  return {spelled(".json"), spelled(".raw"), spelled(".idx")};
}

}  // namespace recording
