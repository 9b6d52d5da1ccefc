/*
 * Hands each message to the hook when one is set, else to a message box that blocks until it is
 * closed.
 */
#include "messages.h"

#include "win_text.h"

namespace viewer {
namespace {

// Built on first use; empty means no hook.
std::function<void(const std::string&)>& Hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

void ShowMessage(HWND owner, const std::string& text, MessageKind kind) {
  if (Hook()) {
    Hook()(text);
    return;
  }
  MessageBoxW(owner, Wide(text).c_str(), L"tarvik-view",
              MB_OK | (kind == MessageKind::kError ? MB_ICONWARNING : MB_ICONINFORMATION));
}

void SetMessageHook(std::function<void(const std::string&)> hook) { Hook() = std::move(hook); }

}  // namespace viewer
