// The few places where Linux and Windows differ for the tool.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tarvik {

// Before a run, and before any other thread starts: standard input and output carry bytes
// unchanged (Windows opens them in text mode); a write to a broken pipe or past the file-size
// limit fails with EPIPE or EFBIG instead of ending the process (SIGPIPE, SIGXFSZ), so the run
// fails and cleans up as for any other error; SIGINT, SIGTERM, SIGHUP and SIGQUIT are blocked
// in this thread and every thread it starts, and taken by one thread of their own that undoes
// the run's files before the process dies of the signal.
void PrepareProcess();

bool StderrIsTerminal();

long ProcessId();

// What undoes one output file of an unfinished run: `temp` is removed; the older file kept at
// `aside` goes back to `final`, or else a `placed` file at `final` is removed.
struct OutputUndo {
  std::string temp;
  std::string final;
  std::string aside;
  bool placed = false;
};

// Undoes it; false when an older file could not be put back, which then stays at its aside
// name.
bool Undo(const OutputUndo& undo);

// While one lives, the signal thread waits, so that a file operation and the undo entry that
// describes it change together; holds nest. Nothing on Windows, which keeps no undo list
// (console events arrive on another thread, and a file open there cannot be removed).
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;
};

// The undo entries the signal thread runs before the process dies of a signal. An entry is
// listed and changed only under HoldSignals; the caller keeps it alive until it is unlisted. Each call is
// constant time: a run of many files costs in proportion to their number.
size_t ListUndo(const OutputUndo* undo);
void UnlistUndo(size_t slot);

}  // namespace tarvik
