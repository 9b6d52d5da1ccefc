// What the viewer window's files share: the timer of a scripted run's first frame, the
// drop-down lists' two calls, and the request that a format of the capture pin stands for.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "formats.h"

namespace viewer {

constexpr UINT_PTR kFirstFrameTimer = 2;
constexpr UINT_PTR kHistogramTimer = 3;

// A drop-down list's entries, one selected (none for an empty list).
void SetItems(HWND combo, const std::vector<std::wstring>& items, int selection);
int Selection(HWND combo);

// An existing folder (not a file).
bool IsFolder(const std::string& path);

// The request of a format the pin has.
FormatRequest RequestOfType(const AM_MEDIA_TYPE& type);

}  // namespace viewer
