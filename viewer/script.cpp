#include "script.h"

namespace viewer {

Script::Script(const Options& options) : exit_(options.exit) {
  wanted_[int(Task::kSnapshot)] = !options.snapshot.empty();
  wanted_[int(Task::kRecording)] = !options.record.empty();
}

bool Script::Wants(Task task) const { return wanted_[int(task)] && !done_[int(task)]; }

void Script::Done(Task task, bool ok, const std::string& message) {
  done_[int(task)] = true;
  if (!ok && failure_.empty()) failure_ = message.empty() ? "failed" : message;
}

bool Script::Finished() const {
  if (!exit_) return false;
  if (!failure_.empty()) return true;
  for (int i = 0; i < 3; ++i)
    if (wanted_[i] && !done_[i]) return false;
  return true;
}

}  // namespace viewer
