// The few places where Linux and Windows differ for the tool.
#pragma once

#include <string>

namespace tarvik {

// Standard input and output carry bytes unchanged (Windows opens them in text mode).
void SetBinaryStdio();

bool StderrIsTerminal();

long ProcessId();

// The longest file name (the part after the last separator) the file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;

// Renames from to to, replacing an existing to. False with *error set on failure. A path
// registered with RemoveOnInterrupt stays registered under its new name.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error);

// Files of an unfinished run: should SIGINT, SIGTERM or SIGHUP end the process, each path
// registered and not yet forgotten is removed before it dies of the signal.
void RemoveOnInterrupt(const std::string& path);
void ForgetOnInterrupt(const std::string& path);

}  // namespace tarvik
