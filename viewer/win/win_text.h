// Text between the viewer's portable code (UTF-8, file names included: the files library takes
// them so) and Windows (UTF-16), and HRESULTs as a reader wants them.
#pragma once

#include <windows.h>

#include <string>

namespace viewer {

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
// "The system cannot find the file specified (0x80070002)", or "error 0x80040217".
std::string HresultText(HRESULT hr);
// The same with what the failing module said of it, the COM error of this thread (taken, so
// that it is not read again for another error); call it right after the failed call.
std::string ComErrorText(HRESULT hr);

}  // namespace viewer
