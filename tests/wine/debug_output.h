// The lines this process sends through OutputDebugString, caught on their way to the debugger
// (the strings travel as a DBG_PRINTEXCEPTION_C exception, which a vectored handler sees first).
#pragma once

#include <string>
#include <vector>

namespace wt {

// Collects from construction to destruction; one collector at a time.
class DebugOutput {
 public:
  DebugOutput();
  ~DebugOutput();
  DebugOutput(const DebugOutput&) = delete;
  DebugOutput& operator=(const DebugOutput&) = delete;

  // The lines so far, without their line feeds.
  std::vector<std::string> Lines() const;
  // The lines that contain text.
  std::vector<std::string> LinesWith(const std::string& text) const;

 private:
  void* m_handler;
};

// Switches the base layer's trace of failures on or off through its environment variable
// (TARVIK_TRACE), for the modules and programs of this process; they read it again on the
// next trace only after ReloadTraceSwitch (in-process base layer) or a fresh load.
void SetTraceVariable(bool on);

}  // namespace wt
