/*
 * Wraps stdio for whole small files, replacement by rename and 64-bit positions, and maps a
 * recording's name to its file paths. Failures come back as false or -1, with a message where the
 * function takes an error string.
 */
#include "files.h"

#include <cerrno>
#include <cstring>

#include "text_parse.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace recording {

// Reads errno, so it must be called before another library call can change it.
std::string LastErrorText() { return std::strerror(errno); }

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string* text,
                   std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot open " + path + ": " + LastErrorText();
    return false;
  }
  text->clear();
  char buffer[65536];
  size_t got = 0;
  // Stops soon after the limit is passed, so a huge file is never held whole. With maxBytes
  // 100000, two full buffers give 131072 bytes, and the size test below then refuses the file.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text->size() <= maxBytes)
    text->append(buffer, got);
  // Asked before fclose, since the stream cannot be used afterwards.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "cannot read " + path;
    return false;
  }
  if (text->size() > maxBytes) {
    *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  return true;
}

// The Windows branch asks for replacement explicitly, because rename there fails when the target
// exists.
static bool MoveReplacing(const std::string& from, const std::string& to, std::string* error) {
#ifdef _WIN32
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = "cannot replace " + to + " (Windows error " + std::to_string(GetLastError()) + ")";
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = "cannot replace " + to + ": " + LastErrorText();
#endif
  return false;
}

bool ReplaceFileText(const std::string& path, const std::string& text, std::string* error) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + temporary + ": " + LastErrorText();
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Closing comes first in the condition so that it happens even after a short write. Its result
  // counts because buffered bytes may reach the disk only here.
  written = std::fclose(file) == 0 && written;
  if (written && MoveReplacing(temporary, path, error)) return true;
  // A failed move has already set its own message, which is kept.
  if (!written) *error = "cannot write " + temporary + ": " + LastErrorText();
  std::remove(temporary.c_str());
  return false;
}

// Leaves the position at the end of the file; seek before reading.
int64_t OpenFileSize(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return int64_t(ftello(file));
#endif
}

bool SeekTo(std::FILE* file, int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

}  // namespace recording

namespace recording {

std::string SidecarPath(const std::string& name) { return name + ".json"; }
std::string RawPath(const std::string& name) { return name + ".raw"; }

// Strips one extension at most: "a.json.raw" gives "a.json".
std::string NameOf(const std::string& path) {
  for (const char* extension : {".json", ".raw"}) {
    if (text::EndsWithNoCase(path, extension))
      return path.substr(0, path.size() - std::strlen(extension));
  }
  return path;
}

}  // namespace recording
