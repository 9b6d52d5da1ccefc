// Pictures of windows as the screen shows them, for the documentation and for looking at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wt {

// The window's client area, saved as a PNG; false with *error set when it could not be.
bool SaveWindowPicture(HWND hwnd, const std::string& path, std::string* error);
// The same for a rectangle of the screen (e.g. a window with its frame, and what lies over it).
bool SaveScreenPicture(const RECT& screen, const std::string& path, std::string* error);

// A rectangle of the screen as bottom-up 24-bit rows (DWORD-aligned); empty when it could not be
// read.
std::vector<uint8_t> ScreenPixels(const RECT& screen);

// A picture decoded by the system's imaging component, as RGB rows top row first.
struct Picture {
  std::string error;  // empty when decoded
  UINT width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
// The picture in path, which must be of this container format (GUID_ContainerFormatPng, ...)
// and decode to 24-bit colour; on failure pic.error says why.
Picture ReadPicture(const std::string& path, const GUID& container);

}  // namespace wt
