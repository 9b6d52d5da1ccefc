#include "platform.h"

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
#include <pthread.h>
#include <unistd.h>

#include <exception>
#include <mutex>
#include <thread>
#endif

namespace tarvik {
namespace {

// The entries ListUndo holds, null where one was unlisted. Changed only under HoldSignals, so
// the signal thread always sees a whole vector.
std::vector<const OutputUndo*> undoList;
size_t listedUndos = 0;

}  // namespace

#ifdef _WIN32

void PrepareProcess() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

long ProcessId() { return long(_getpid()); }

static std::string WindowsError() {
  return "(Windows error " + std::to_string(GetLastError()) + ")";
}

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = "cannot create " + to + " " + WindowsError();
  return false;
}

bool SetAside(const std::string& path, const std::string& aside, std::string* error) {
  if (CreateHardLinkA(aside.c_str(), path.c_str(), nullptr) ||
      MoveFileExA(path.c_str(), aside.c_str(), 0)) {
    return true;
  }
  *error = "cannot set the older " + path + " aside " + WindowsError();
  return false;
}

static bool RemovePath(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

static bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

HoldSignals::HoldSignals() {}
HoldSignals::~HoldSignals() {}


#else

namespace {

const int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Held while a file operation and the undo entry that describes it change, and by the signal
// thread from the moment it takes a signal: the undo list is never seen half changed. Never
// destroyed, as the signal thread may still wait on it while the process exits.
std::recursive_mutex& UndoLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

// The one thread that takes the fatal signals: every other thread keeps them blocked from
// PrepareProcess on (threads inherit their starter's mask), so none is interrupted in the
// middle of a file operation. It undoes the run's files, then ends the process by the signal.
void TakeSignals(sigset_t set) {
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  UndoLock().lock();  // kept: the run does no further file operation
  for (const OutputUndo* undo : undoList) {
    if (undo) Undo(*undo);
  }
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);  // to this thread, where it is now unblocked and ends the process
  _exit(128 + sig);
}

// A signal the caller ignores (nohup) stays ignored.
void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
  }
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    std::thread(TakeSignals, set).detach();
  } catch (const std::exception&) {
    // Without a thread for them the signals wait blocked until the run ends; the run still
    // leaves all its files or none, and ends normally.
  }
}

}  // namespace

void PrepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  InstallHandlers();
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

long ProcessId() { return long(getpid()); }

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = "cannot create " + to + ": " + std::strerror(errno);
  return false;
}

bool SetAside(const std::string& path, const std::string& aside, std::string* error) {
  if (link(path.c_str(), aside.c_str()) == 0 || rename(path.c_str(), aside.c_str()) == 0) {
    return true;
  }
  *error = "cannot set the older " + path + " aside: " + std::strerror(errno);
  return false;
}

static bool RemovePath(const std::string& path) { return unlink(path.c_str()) == 0; }

static bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

HoldSignals::HoldSignals() { UndoLock().lock(); }

HoldSignals::~HoldSignals() { UndoLock().unlock(); }

#endif

bool Flushed(std::FILE* stream) { return std::fflush(stream) == 0 && !std::ferror(stream); }

bool Undo(const OutputUndo& undo) {
  if (!undo.temp.empty()) RemovePath(undo.temp);  // already gone once placed
  if (!undo.aside.empty()) {
    if (!RenameOver(undo.aside, undo.final)) return false;
    // Set aside by a hard link with no new file placed yet, both names are the older file and
    // the rename leaves them so: the aside name goes too.
    RemovePath(undo.aside);
  } else if (undo.placed) {
    RemovePath(undo.final);
  }
  return true;
}

size_t ListUndo(const OutputUndo* undo) {
  HoldSignals hold;
  undoList.push_back(undo);
  ++listedUndos;
  return undoList.size() - 1;
}

void UnlistUndo(size_t slot) {
  HoldSignals hold;
  undoList[slot] = nullptr;
  if (--listedUndos == 0) undoList.clear();
}

}  // namespace tarvik
