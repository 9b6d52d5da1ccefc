#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarvik {

#ifdef _WIN32

void SetBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

long ProcessId() { return long(_getpid()); }

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = "cannot create " + to + " (Windows error " + std::to_string(GetLastError()) + ")";
  return false;
}

#else

void SetBinaryStdio() {}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

long ProcessId() { return long(getpid()); }

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = "cannot create " + to + ": " + std::strerror(errno);
  return false;
}

#endif

}  // namespace tarvik
