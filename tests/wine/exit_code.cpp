// Exits with the code given as its first argument, after creating a window (so that it needs a
// display): the wine-run.sh check runs it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  HWND w = CreateWindowExA(0, "STATIC", "wine-run check", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!w) {
    std::fprintf(stderr, "no window: %lu\n", GetLastError());
    return 90;
  }
  DestroyWindow(w);
  std::printf("arguments: %d\n", argc - 1);
  return argc > 1 ? std::atoi(argv[1]) : 91;
}
