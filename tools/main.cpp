// tarvik-convert: converts recorded raw camera frames with the conversion core.
#include <cstdio>
#include <exception>
#include <new>

#include "options.h"
#include "platform.h"
#include "run.h"
#include "tool_error.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "utf.h"
#endif

int main(int argc, char** argv) {
  using namespace tarvik;
  try {
#ifdef _WIN32
    // The arguments as typed, in UTF-16, to UTF-8: the C runtime's argv went through the ANSI
    // code page, which loses (or best-fits) every character outside it.
    std::vector<std::string> wide;
    int count = 0;
    if (LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count)) {
      for (int i = 0; i < count; ++i) wide.push_back(files::Narrow(args[i]));
      LocalFree(args);
    }
    std::vector<const char*> utf8;
    for (const std::string& a : wide) utf8.push_back(a.c_str());
    if (!utf8.empty()) {
      argc = int(utf8.size());
      argv = const_cast<char**>(utf8.data());
    }
#endif
    Options options = ParseOptions(argc - 1, argv + 1);
    if (options.bHelp) {
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    }
    PrepareProcess();
    RunConversion(options);
    return 0;
  } catch (const ToolError& e) {
    std::fprintf(stderr, "tarvik-convert: %s\n", OneLine(e.what()).c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tarvik-convert: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvik-convert: %s\n", OneLine(e.what()).c_str());
  }
  return 1;
}
