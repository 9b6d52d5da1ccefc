// Files, written one way: a new file is made under an unpredictable temporary name in the
// folder of its final name (created exclusively, never through a link), written, flushed and
// checked, synced to the disk where its data must survive a power cut, and only then moved over
// the final name, taking the mode of the file it replaces. A reader therefore finds the old file
// or the whole new one, never a part, and nobody who can write to the folder can make the write
// land anywhere else. Paths are UTF-8; on Windows they reach the system as UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace files {

// fopen with a UTF-8 path (_wfopen on Windows). Null with errno set on failure.
std::FILE* Open(const std::string& path, const char* mode);

// What a path names, without following a final link.
enum class Kind { kMissing, kFile, kDirectory, kOther };
Kind KindOf(const std::string& path);

// Reads a whole regular file of at most maxBytes. False with *error "PATH: reason".
bool ReadWhole(const std::string& path, size_t maxBytes, std::string* data, std::string* error);

// The size of an open file, or -1; and fseek to a 64-bit offset from its start.
int64_t SizeOf(std::FILE* file);
bool SeekTo(std::FILE* file, int64_t offset);

// Flushes the stream to the system; false when this or any earlier write failed (some C
// runtimes report success from fflush or fclose after a failed write and only mark the
// stream). errno says why.
bool Flushed(std::FILE* file);
// Flushed, and then the system's buffers to the disk (fsync, _commit on Windows).
bool Synced(std::FILE* file);

// The C library's text for errno value error, e.g. "No space left on device".
std::string ErrorText(int error);

// Where the file name (after the last separator) starts.
size_t NameStart(const std::string& path);

// The longest file name (the part after the last separator) the file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;

// Moves from over to (replacing it) / makes path reachable as aside too (a hard link, or a
// rename where the file system has none) / removes path. False with *error set.
bool MoveReplacing(const std::string& from, const std::string& to, std::string* error);
bool LinkOrMove(const std::string& path, const std::string& aside, std::string* error);
bool Remove(const std::string& path);

// .NAME.tmp-XXXXXXXXXXXXXXXX beside finalPath: 64 random bits no other user can guess, NAME
// shortened where the whole, and `reserve` bytes more for an extension, would pass the
// longest file name.
std::string TemporaryBeside(const std::string& finalPath, size_t reserve = 0);

// One new file: Create makes the temporary beside finalPath; the caller writes to Stream();
// Close flushes, checks and closes it (syncing it first when asked); Replace moves it over
// finalPath, after Close or while it is still open (a file that grows in place, such as a
// recording's). Destroyed before Replace, it removes the temporary. Each step returns false
// with *error ("cannot write FINAL: reason") on failure; the temporary is then gone or goes
// with the object.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool Create(const std::string& finalPath, std::string* error);
  std::FILE* Stream() const { return m_file; }
  bool Write(const void* data, size_t bytes, std::string* error);
  bool Close(bool sync, std::string* error);
  bool Replace(std::string* error);
  // Closes (if open) and removes the temporary now.
  void Discard();
  // Forgets the temporary and the stream: whoever took them over closes and removes them.
  void Release() {
    m_temp.clear();
    m_file = nullptr;
  }

  const std::string& TempPath() const { return m_temp; }
  const std::string& FinalPath() const { return m_final; }

 private:
  bool Fail(int error, std::string* message);

  std::string m_final;
  std::string m_temp;
  std::FILE* m_file = nullptr;
};

// The whole of data as path's new content, through a NewFile (synced when sync is set).
bool ReplaceWith(const std::string& path, const void* data, size_t bytes, bool sync,
                 std::string* error);

}  // namespace files
