#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarvik {
namespace {

// The paths RemoveOnInterrupt holds. Changed only while the signals are held back, so the
// handler always sees a whole vector.
std::vector<std::string> interruptPaths;

void Replace(const std::string& from, const std::string& to) {
  std::replace(interruptPaths.begin(), interruptPaths.end(), from, to);
}

}  // namespace

#ifdef _WIN32

// Console control events run their handler on another thread while the main one keeps
// writing, and a file open there cannot be deleted: Windows runs keep no list.
class HoldSignals {
 public:
  HoldSignals() {}
};

void SetBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

long ProcessId() { return long(_getpid()); }

static bool Rename(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = "cannot create " + to + " (Windows error " + std::to_string(GetLastError()) + ")";
  return false;
}

void RemoveOnInterrupt(const std::string&) {}
void ForgetOnInterrupt(const std::string&) {}

#else

namespace {

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterrupts) sigaddset(&set, sig);
  return set;
}

extern "C" void OnInterrupt(int sig) {
  for (const std::string& path : interruptPaths) unlink(path.c_str());
  std::signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns, and now ends the process
}

// Installed with the first path; a signal the caller ignores (nohup) stays ignored.
void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kInterrupts) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_mask = InterruptSet();
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

class HoldSignals {
 public:
  HoldSignals() {
    sigset_t set = InterruptSet();
    sigprocmask(SIG_BLOCK, &set, &saved);
  }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &saved, nullptr); }

 private:
  sigset_t saved;
};

void SetBinaryStdio() {}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

long ProcessId() { return long(getpid()); }

static bool Rename(const std::string& from, const std::string& to, std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = "cannot create " + to + ": " + std::strerror(errno);
  return false;
}

void RemoveOnInterrupt(const std::string& path) {
  HoldSignals hold;
  InstallHandlers();
  interruptPaths.push_back(path);
}

void ForgetOnInterrupt(const std::string& path) {
  HoldSignals hold;
  interruptPaths.erase(std::remove(interruptPaths.begin(), interruptPaths.end(), path),
                       interruptPaths.end());
}

#endif

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  HoldSignals hold;
  if (!Rename(from, to, error)) return false;
  Replace(from, to);
  return true;
}

}  // namespace tarvik
