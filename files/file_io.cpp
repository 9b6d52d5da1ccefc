#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <random>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "utf.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace files {
namespace {

// Unpredictable by anyone else, so nobody can lay a name in wait.
std::string RandomHex() {
  static std::mutex lock;  // any thread may make a file
  std::lock_guard<std::mutex> hold(lock);
  static std::random_device device;
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 4; ++i) {
    uint32_t v = device();
    for (int k = 0; k < 4; ++k, v >>= 4) hex.push_back(kDigits[v & 15]);
  }
  return hex;
}

#ifdef _WIN32
std::string WindowsErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? Narrow(std::wstring_view(text, n)) : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return (message.empty() ? "" : message + " ") + "(Windows error " + std::to_string(code) + ")";
}
#endif

}  // namespace

std::string ErrorText(int error) { return std::strerror(error); }

std::string TemporaryBeside(const std::string& finalPath, size_t reserve) {
  const size_t start = NameStart(finalPath);
  const std::string suffix = ".tmp-" + RandomHex();
  std::string name = finalPath.substr(start);
  const size_t room = kMaxNameBytes - 1 - suffix.size() - std::min<size_t>(reserve, 64);
  if (name.size() > room) {
    size_t cut = room;  // at a character's start
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return finalPath.substr(0, start) + "." + name + suffix;
}

size_t NameStart(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

#ifdef _WIN32

std::FILE* Open(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

Kind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return Kind::kOther;
  return Kind::kFile;
}

int64_t SizeOf(std::FILE* file) {
  struct _stati64 s {};
  if (_fstati64(_fileno(file), &s) != 0 || !(s.st_mode & _S_IFREG)) return -1;
  return int64_t(s.st_size);
}

bool SeekTo(std::FILE* file, int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }

bool Synced(std::FILE* file) { return Flushed(file) && _commit(_fileno(file)) == 0; }

bool MoveReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = "cannot create " + to + ": " + WindowsErrorText(GetLastError());
  return false;
}

bool LinkOrMove(const std::string& path, const std::string& aside, std::string* error) {
  const std::wstring from = Wide(path), to = Wide(aside);
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ||
      MoveFileExW(from.c_str(), to.c_str(), 0))
    return true;
  *error = "cannot set the older " + path + " aside: " + WindowsErrorText(GetLastError());
  return false;
}

bool Remove(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool NewFile::Create(const std::string& finalPath, std::string* error) {
  Discard();
  m_final = finalPath;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temp = TemporaryBeside(finalPath);
    // CREATE_NEW: fails on any existing name, a link included.
    // FILE_SHARE_DELETE: it may be moved into place while still open.
    HANDLE h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      *error = "cannot write " + m_final + ": " + WindowsErrorText(code);
      return false;
    }
    const int fd = _open_osfhandle(intptr_t(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    m_temp = temp;
    m_file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!m_file) {
      if (fd >= 0) _close(fd);
      return Fail(errno, error);
    }
    return true;
  }
  *error = "cannot write " + m_final + ": no free temporary name beside it";
  return false;
}

#else

std::FILE* Open(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

Kind KindOf(const std::string& path) {
  struct stat s {};
  if (lstat(path.c_str(), &s) != 0) return Kind::kMissing;
  if (S_ISDIR(s.st_mode)) return Kind::kDirectory;
  return S_ISREG(s.st_mode) ? Kind::kFile : Kind::kOther;
}

int64_t SizeOf(std::FILE* file) {
  struct stat s {};
  if (fstat(fileno(file), &s) != 0 || !S_ISREG(s.st_mode)) return -1;
  return int64_t(s.st_size);
}

bool SeekTo(std::FILE* file, int64_t offset) { return fseeko(file, off_t(offset), SEEK_SET) == 0; }

bool Synced(std::FILE* file) { return Flushed(file) && fsync(fileno(file)) == 0; }

bool MoveReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = "cannot create " + to + ": " + ErrorText(errno);
  return false;
}

bool LinkOrMove(const std::string& path, const std::string& aside, std::string* error) {
  if (link(path.c_str(), aside.c_str()) == 0 || rename(path.c_str(), aside.c_str()) == 0)
    return true;
  *error = "cannot set the older " + path + " aside: " + ErrorText(errno);
  return false;
}

bool Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

bool NewFile::Create(const std::string& finalPath, std::string* error) {
  Discard();
  m_final = finalPath;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temp = TemporaryBeside(finalPath);
    // Exclusive and never through a link: a name laid in wait fails here instead of being
    // followed. 0666 as fopen would, less the umask.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(errno, error);
    }
    m_temp = temp;
    // The replaced file's mode (a private file stays private), set before any data is written.
    struct stat older {};
    if (lstat(finalPath.c_str(), &older) == 0 && S_ISREG(older.st_mode) &&
        fchmod(fd, older.st_mode & 07777) != 0) {
      const int e = errno;
      close(fd);
      return Fail(e, error);
    }
    m_file = fdopen(fd, "wb");
    if (!m_file) {
      const int e = errno;
      close(fd);
      return Fail(e, error);
    }
    return true;
  }
  *error = "cannot write " + m_final + ": no free temporary name beside it";
  return false;
}

#endif

bool Flushed(std::FILE* file) { return std::fflush(file) == 0 && !std::ferror(file); }

bool ReadWhole(const std::string& path, size_t maxBytes, std::string* data, std::string* error) {
  std::FILE* file = Open(path, "rb");
  if (!file) {
    *error = path + ": " + ErrorText(errno);
    return false;
  }
  data->clear();
  char buffer[65536];
  size_t got = 0;
  errno = 0;
  while (data->size() <= maxBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    data->append(buffer, got);
  const int readError = std::ferror(file) ? (errno ? errno : EIO) : 0;
  std::fclose(file);
  if (readError) {
    *error = path + ": " + ErrorText(readError);
    return false;
  }
  if (data->size() > maxBytes) {
    *error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  return true;
}

NewFile::~NewFile() { Discard(); }

bool NewFile::Fail(int error, std::string* message) {
  *message = "cannot write " + m_final + ": " + ErrorText(error ? error : EIO);
  Discard();
  return false;
}

bool NewFile::Write(const void* data, size_t bytes, std::string* error) {
  if (!m_file) return Fail(EBADF, error);
  if (std::fwrite(data, 1, bytes, m_file) == bytes) return true;
  return Fail(errno, error);
}

bool NewFile::Close(bool sync, std::string* error) {
  std::FILE* file = m_file;
  m_file = nullptr;
  if (!file) return Fail(EBADF, error);
  errno = 0;
  const bool ok = sync ? Synced(file) : Flushed(file);
  const int e = errno;
  if (std::fclose(file) != 0 || !ok) return Fail(ok ? errno : e, error);
  return true;
}

bool NewFile::Replace(std::string* error) {
  if (m_temp.empty()) return Fail(EBADF, error);
  if (!MoveReplacing(m_temp, m_final, error)) {
    Discard();
    return false;
  }
  m_temp.clear();
  return true;
}

void NewFile::Discard() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  if (!m_temp.empty()) Remove(m_temp);
  m_temp.clear();
}

bool ReplaceWith(const std::string& path, const void* data, size_t bytes, bool sync,
                 std::string* error) {
  NewFile file;
  return file.Create(path, error) && file.Write(data, bytes, error) && file.Close(sync, error) &&
         file.Replace(error);
}

}  // namespace files
