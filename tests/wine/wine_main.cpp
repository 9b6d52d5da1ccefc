// main() of the Windows test programs: COM on the test thread, then GoogleTest.
// --tarvik=PATH names the filter module (a Linux path is mapped to Wine's Z: drive);
// --sta runs the tests in a single-threaded apartment with OLE, as property frames want.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  bool sta = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--tarvik=", 9) == 0) wt::SetTarvikPath(argv[i] + 9);
    if (std::strcmp(argv[i], "--sta") == 0) sta = true;
    wt::SetOption(argv[i]);
  }
  HRESULT hr = sta ? OleInitialize(nullptr) : CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    std::fprintf(stderr, "COM initialisation failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 2;
  }
  int rc = RUN_ALL_TESTS();
  if (sta) {
    OleUninitialize();
  } else {
    CoUninitialize();
  }
  return rc;
}
