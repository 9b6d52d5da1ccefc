// Runs one pipeline description to its end through the bus, never through a main loop (one
// that can miss its quit hangs), and prints every error posted: what gst-launch-1.0 is used
// for in the scripts, for the pipelines that must fail. Exit 0 at end of stream, 1 on errors.
// Usage: gst_run_pipeline [--timeout SECONDS] ELEMENT ! ELEMENT ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gst_fixture.h"

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  int timeout = 20;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
    timeout = std::atoi(argv[2]);
    first = 3;
  }
  std::string description;
  for (int i = first; i < argc; ++i) description += std::string(argv[i]) + " ";
  if (description.empty()) {
    std::fprintf(stderr, "usage: gst_run_pipeline [--timeout SECONDS] PIPELINE\n");
    return 2;
  }
  tarvik_gst_test::PipelineRun run(description, timeout);
  for (const std::string& e : run.Errors()) std::printf("ERROR: %s\n", e.c_str());
  return run.Errors().empty() ? 0 : 1;
}
