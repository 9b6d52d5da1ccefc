// main() of the Windows test programs: COM on the test thread, then GoogleTest.
// --tarvik=PATH names the filter module (a Linux path is mapped to Wine's Z: drive); any other
// --NAME=VALUE is kept for the tests (wt::Option).
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--tarvik=", 9) == 0) {
      wt::SetTarvikPath(argv[i] + 9);
    } else if (std::strncmp(argv[i], "--", 2) == 0 && std::strchr(argv[i], '=')) {
      const char* eq = std::strchr(argv[i], '=');
      wt::SetOption(std::string(argv[i] + 2, size_t(eq - argv[i] - 2)), eq + 1);
    }
  }
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    std::fprintf(stderr, "CoInitializeEx failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 2;
  }
  int rc = RUN_ALL_TESTS();
  CoUninitialize();
  return rc;
}
