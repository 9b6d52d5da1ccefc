/*
 * Gives the platform calls one implementation for Windows and one for POSIX, followed by the undo
 * code both share. On POSIX the first ListUndo installs handlers; a fatal signal then undoes every
 * entry still listed before it ends the process. The list changes only while HoldSignals blocks
 * those signals. On Windows the holds and the handlers are empty, so an entry is undone only when
 * its owner calls Undo.
 */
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
#include <unistd.h>
#endif

namespace tarvik {
namespace {

// The entries ListUndo holds, null where one was unlisted. Changed only under HoldSignals, so
// the signal handler always sees a whole vector.
std::vector<const OutputUndo*> undoList;
// Entries not yet unlisted; the vector keeps its null slots until this reaches zero.
size_t listedUndos = 0;

void InstallHandlers();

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
  // Neither call replaces an existing file at aside: the link fails on one, and the move is given
  // no replace flag.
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

namespace {
void InstallHandlers() {}
}  // namespace

#else

namespace {

const int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t FatalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFatalSignals) sigaddset(&set, sig);
  return set;
}

int holdDepth = 0;
sigset_t maskBeforeHold;

extern "C" void OnFatalSignal(int sig) {
  for (const OutputUndo* undo : undoList) {
    if (undo) Undo(*undo);
  }
  // With the default action back, the process dies of the signal itself, and its parent sees that
  // as the cause.
  std::signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns, and now ends the process
}

// Installed with the first entry; a signal the caller ignores (nohup) stays ignored.
void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    // The other fatal signals wait while the handler runs, so a second one cannot start undoing
    // the same list midway.
    action.sa_mask = FatalSet();
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

void PrepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

long ProcessId() { return long(getpid()); }

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = "cannot create " + to + ": " + std::strerror(errno);
  return false;
}

bool SetAside(const std::string& path, const std::string& aside, std::string* error) {
  // With a link the older file also keeps its own name until MoveIntoPlace replaces it; the
  // fallback rename leaves that name empty in between.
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

HoldSignals::HoldSignals() {
  // Only the outermost hold saves the mask. A nested one, as when ListUndo is called under the
  // caller's hold, would save the blocked set, and the signals would stay blocked after the last
  // release.
  if (holdDepth++ > 0) return;
  sigset_t set = FatalSet();
  sigprocmask(SIG_BLOCK, &set, &maskBeforeHold);
}

HoldSignals::~HoldSignals() {
  if (--holdDepth == 0) sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

#endif

bool Flushed(std::FILE* stream) { return std::fflush(stream) == 0 && !std::ferror(stream); }

bool Undo(const OutputUndo& undo) {
  if (!undo.temp.empty()) RemovePath(undo.temp);  // already gone once placed
  // Renaming the older file back also replaces a newly placed one, so placed matters only when
  // nothing was set aside.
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
  // push_back may move the vector's storage, which the handler must not see half done.
  HoldSignals hold;
  InstallHandlers();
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
