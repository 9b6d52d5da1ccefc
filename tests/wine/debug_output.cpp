/*
 * Records debug strings by watching the exceptions that carry them. Catch runs on the thread that
 * raised the exception and appends to a process-wide list under g_lock; a DebugOutput object
 * installs and removes that handler, and its readers work on copies of the list.
 */
#include "debug_output.h"

#include <windows.h>

#include <mutex>

namespace wt {
namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;  // under g_lock

LONG CALLBACK Catch(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2 &&
      r->ExceptionInformation[1]) {
    std::string line(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.push_back(line);
  }
  // Also returned for recorded strings, so collecting hides nothing from later handlers.
  return EXCEPTION_CONTINUE_SEARCH;  // the system goes on as without us
}

}  // namespace

// Clearing after the registration drops lines left by an earlier collector.
DebugOutput::DebugOutput() : m_handler(AddVectoredExceptionHandler(1, Catch)) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_lines.clear();
}

DebugOutput::~DebugOutput() { RemoveVectoredExceptionHandler(m_handler); }

std::vector<std::string> DebugOutput::Lines() const {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_lines;
}

std::vector<std::string> DebugOutput::LinesWith(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& line : Lines())
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

// A null value deletes the variable rather than setting it empty.
void SetTraceVariable(bool on) { SetEnvironmentVariableA("TARVIK_TRACE", on ? "1" : nullptr); }

}  // namespace wt
