/*
 * Keeps a wanted and a done flag per task, which together with the first failure decide when a
 * scripted run ends.
 */
#include "script.h"

namespace viewer {

Script::Script(const Options& options) : m_exit(options.exit) {
  m_wanted[int(Task::kSnapshot)] = !options.snapshot.empty();
  m_wanted[int(Task::kRecording)] = !options.record.empty();
}

bool Script::Wants(Task task) const { return m_wanted[int(task)] && !m_done[int(task)]; }

void Script::Done(Task task, bool ok, const std::string& message) {
  m_done[int(task)] = true;
  // An empty message is replaced because an empty m_failure means success to Finished and
  // ExitCode.
  if (!ok && m_failure.empty()) m_failure = message.empty() ? "failed" : message;
}

bool Script::Finished() const {
  if (!m_exit) return false;
  if (!m_failure.empty()) return true;
  for (int i = 0; i < 3; ++i)
    if (m_wanted[i] && !m_done[i]) return false;
  return true;
}

}  // namespace viewer
