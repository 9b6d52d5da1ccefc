// What the simulated camera's scene costs per frame, by kind and size, on this build (run it
// natively, and under Wine as the x64 and x86 builds of simcam.ax would): the scene as the
// camera renders it, beside every row rendered on its own (what each frame cost before rows
// were shared) and a plain copy of the frame (the floor). Printed, not asserted:
//   simcam_scene_bench [--seconds=S]   (S per case and implementation, default 0.3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "converter.h"
#include "scene.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 5;

const char* Build() {
#if defined(_WIN32)
  return sizeof(void*) == 8 ? "Windows x64" : "Windows x86";
#else
  return sizeof(void*) == 8 ? "Linux x64" : "Linux x86";
#endif
}

// Median over the repetitions of the milliseconds one call of frame(n) takes, each repetition
// running for about `seconds`.
double MsPerFrame(double seconds, const std::function<void(uint64_t)>& frame) {
  std::vector<double> ms;
  uint64_t n = 0;
  for (int r = 0; r < kRepetitions; ++r) {
    int calls = 0;
    const Clock::time_point t0 = Clock::now();
    Clock::duration spent{};
    do {
      frame(n++);
      ++calls;
      spent = Clock::now() - t0;
    } while (std::chrono::duration<double>(spent).count() < seconds / kRepetitions);
    ms.push_back(std::chrono::duration<double, std::milli>(spent).count() / calls);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0.3;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);

  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{640, 480}, {1600, 1200}};
  std::printf(
      "Scene cost per frame, %s build; x scene = that implementation's time / the "
      "scene's;\ncore at 15 fps = share of one core the scene takes at 15 frames/s\n\n",
      Build());
  std::printf("%-6s %-10s %-10s %10s %8s %14s\n", "kind", "size", "impl", "ms/frame", "x scene",
              "core at 15 fps");
  std::printf("---------------------------------------------------------------\n");
  for (const tarvik::PixelKind& k : tarvik::kPixelKinds) {
    const tarvik::InputKind kind = k.kind;
    for (const Size& s : sizes) {
      simcam::SceneParams p;
      p.nKind = kind;
      p.nWidth = p.nSensorWidth = s.w;
      p.nHeight = p.nSensorHeight = s.h;
      const size_t bytes = size_t(tarvik::FrameBytes(kind, s.w, s.h, tarvik::RowLayout::kPadded));
      std::vector<uint8_t> frame(bytes), copy(bytes, 0x5A);
      const double scene = MsPerFrame(
          seconds, [&](uint64_t n) { simcam::RenderScene(p, n, frame.data(), frame.size()); });
      // Two rows at a time (a mosaic keeps its row parity): nothing to share.
      const size_t stride = size_t(tarvik::SourceRowStride(kind, s.w));
      const double everyRow = MsPerFrame(seconds, [&](uint64_t n) {
        simcam::SceneParams rows = p;
        rows.nHeight = 2;
        for (rows.nTop = 0; rows.nTop < s.h; rows.nTop += 2)
          simcam::RenderScene(rows, n, frame.data() + size_t(rows.nTop) * stride, 2 * stride);
      });
      const double copied =
          MsPerFrame(seconds, [&](uint64_t) { std::memcpy(frame.data(), copy.data(), bytes); });
      char size[16];
      std::snprintf(size, sizeof size, "%dx%d", int(s.w), int(s.h));
      const struct {
        const char* name;
        double ms;
      } rows[] = {{"scene", scene}, {"every row", everyRow}, {"memcpy", copied}};
      for (const auto& r : rows)
        std::printf("%-6s %-10s %-10s %10.3f %8.2f %13.1f%%\n", k.name, size, r.name, r.ms,
                    r.ms / scene, r.ms * 15 / 10);
      std::printf("\n");
    }
  }
  return 0;
}
