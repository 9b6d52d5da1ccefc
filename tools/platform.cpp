#include "platform.h"

#include <csignal>
#include <cstdio>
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
// the signal thread always sees a whole vector; never destroyed, as that thread may take a
// signal while the process exits.
std::vector<const OutputUndo*>& undoList = *new std::vector<const OutputUndo*>;
// Entries not yet unlisted; the vector keeps its null slots until this reaches zero.
size_t listedUndos = 0;

}  // namespace

#ifdef _WIN32

void PrepareProcess() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

long ProcessId() { return long(_getpid()); }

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

HoldSignals::HoldSignals() { UndoLock().lock(); }

HoldSignals::~HoldSignals() { UndoLock().unlock(); }

#endif

}  // namespace tarvik

#include "file_io.h"

namespace tarvik {

bool Undo(const OutputUndo& undo) {
  if (!undo.temp.empty()) files::Remove(undo.temp);  // already gone once placed
  if (!undo.aside.empty()) {
    std::string ignored;
    if (!files::MoveReplacing(undo.aside, undo.final, &ignored)) return false;
    // Set aside by a hard link with no new file placed yet, both names are the older file and
    // the rename leaves them so: the aside name goes too.
    files::Remove(undo.aside);
  } else if (undo.placed) {
    files::Remove(undo.final);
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
  // Nulled rather than erased, so that the slots other owners hold keep their meaning; indexes
  // start again at 0 only when no entry is left.
  undoList[slot] = nullptr;
  if (--listedUndos == 0) undoList.clear();
}

}  // namespace tarvik
