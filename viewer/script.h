// A scripted run (--snapshot, --record, --exit): which tasks are outstanding, when the program
// may end and with which exit code.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.h"

namespace viewer {

// A scripted run gives up when the camera sends no frame for this long.
constexpr uint32_t kNoFrameTimeoutMs = 15000;

enum class Task { kPreview, kSnapshot, kRecording };

class Script {
 public:
  explicit Script(const Options& options);

  bool Wants(Task task) const;
  // A task ended; the first failure is kept (and ends the run when it is to exit).
  void Done(Task task, bool ok, const std::string& message = "");
  // With --exit: a task failed, or every task asked for is done.
  bool Finished() const;
  // 0 when every task asked for succeeded, 1 after a failure.
  int ExitCode() const { return m_failure.empty() ? 0 : 1; }
  const std::string& Failure() const { return m_failure; }

 private:
  bool m_exit = false;
  bool m_wanted[3] = {true, false, false};
  bool m_done[3] = {false, false, false};
  std::string m_failure;
};

}  // namespace viewer
