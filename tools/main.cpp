// tarvik-convert: converts recorded raw camera frames with the conversion core.
#include <cstdio>
#include <exception>
#include <new>

#include "options.h"
#include "platform.h"
#include "run.h"
#include "tool_error.h"

// Runs the whole tool inside one try block: help returns before PrepareProcess and RunConversion
// are reached, and a failure thrown as a standard exception or a ToolError ends as a message on
// standard error and exit status 1.
int main(int argc, char** argv) {
  using namespace tarvik;
  try {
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
