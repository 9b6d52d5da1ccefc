// Pictures of windows as the screen shows them, for the documentation and for looking at.
#pragma once

#include <windows.h>

#include <string>

namespace wt {

// The window's client area, saved as a PNG; false with *error set when it could not be.
bool SaveWindowPicture(HWND hwnd, const std::string& path, std::string* error);

}  // namespace wt
