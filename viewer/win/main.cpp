// tarvik-view.exe: the command line, COM for the window's thread, the message loop.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "messages.h"
#include "viewer_window.h"
#include "win_text.h"

namespace {

// Scripted runs report on standard error (a script reads it), others in a message box.
void Tell(const std::string& text, bool scripted) {
  if (scripted) {
    std::fprintf(stderr, "tarvik-view: %s\n", text.c_str());
    std::fflush(stderr);
  } else {
    viewer::ShowMessage(nullptr, text, viewer::MessageKind::kError);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) args.push_back(viewer::Narrow(argv[i]));
  LocalFree(argv);
  bool scripted = false;
  for (const std::string& a : args) scripted = scripted || a == "--exit";

  viewer::Options options;
  std::string error;
  if (!viewer::ParseCommandLine(args, &options, &error)) {
    Tell(error + "\n\n" + viewer::UsageText(), scripted);
    return 2;
  }
  if (options.help) {
    // The text as it is, without the prefix of a report (it names the program itself).
    const std::string usage = viewer::UsageText();
    if (std::fputs(usage.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      if (scripted)
        std::fputs(usage.c_str(), stderr);
      else
        viewer::ShowMessage(nullptr, usage, viewer::MessageKind::kInformation);
    }
    return 0;
  }

  // The property frame and the video window want a single-threaded apartment.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    Tell("COM cannot be started.", scripted);
    return 1;
  }
  int exitCode = 1;
  {
    viewer::Viewer::Setup setup;
    setup.instance = instance;
    setup.options = options;
    setup.show = show;
    setup.closed = [](int code) { PostQuitMessage(code); };
    std::unique_ptr<viewer::Viewer> window = viewer::Viewer::Create(setup);
    if (!window) {
      Tell("The window cannot be created.", scripted);
    } else {
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (window->PreTranslate(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      exitCode = window->ExitCode();
    }
  }
  CoUninitialize();
  return exitCode;
}
