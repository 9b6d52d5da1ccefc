// The few places where Linux and Windows differ for the tool.
#pragma once

#include <string>

namespace tarvik {

// Standard input and output carry bytes unchanged (Windows opens them in text mode).
void SetBinaryStdio();

bool StderrIsTerminal();

long ProcessId();

// Renames from to to, replacing an existing to. False with *error set on failure.
bool MoveIntoPlace(const std::string& from, const std::string& to, std::string* error);

}  // namespace tarvik
