// A trace of failures, for whoever needs to see why a camera or a connection does not work:
// one line per failure through OutputDebugString (a debugger or a debug-output viewer shows it;
// under Wine, WINEDEBUG=+debugstr prints it). Off unless switched on, by the environment
// variable TARVIK_TRACE=1 or by a non-zero REG_DWORD "Trace" under
// HKEY_CURRENT_USER\Software\Tarvik.
#pragma once

#include <dshow.h>

#include <cstdio>
#include <string>

// Whether failures are traced. The switch is read at the first call.
bool TraceEnabled();
// Reads the switch again (for a host that changes it while the module stays loaded).
void ReloadTraceSwitch();

// When tracing is on, sends "<module file name>: <text>" as one line; otherwise does nothing
// (the arguments are still evaluated, so keep them cheap).
void TraceFailure(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

// A media type as a trace line shows it: "Video Y800 VideoInfo 640x480"; types, subtypes and
// format types without a short name as GUIDs.
std::string MediaTypeText(const AM_MEDIA_TYPE& mt);
