// Every message the viewer shows goes through here: a message box owned by the viewer, or, for
// tests, a hook that takes the text instead.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace viewer {

enum class MessageKind { kError, kInformation };

void ShowMessage(HWND owner, const std::string& text, MessageKind kind);

// While set, ShowMessage hands the text to the hook and shows nothing.
void SetMessageHook(std::function<void(const std::string&)> hook);

}  // namespace viewer
