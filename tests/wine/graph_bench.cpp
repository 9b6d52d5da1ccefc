// The whole path's speed, printed, not asserted: tarvik.ax in a filter graph with the system's
// null renderer downstream, against the conversion core on the same frames in this process, and
// the core's kernels with and without their SIMD paths (run once per build to set the 32-bit
// build against the 64-bit one). Each figure is the median of several repetitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>

#include "cpu.h"
#include "harness.h"
#include "tool_expect.h"

namespace wt {
namespace {

// The system's Null Renderer (qedit), which accepts any type and renders nothing.
const CLSID CLSID_NullRenderer = {
    0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

constexpr int kRepetitions = 5;

const char* Build() { return sizeof(void*) == 8 ? "x64" : "x86"; }

std::string Features() {
  const int f = tarvik::CpuFeatures();
  std::string s;
  if (f & tarvik::kCpuSSE2) s += " SSE2";
  if (f & tarvik::kCpuSSSE3) s += " SSSE3";
  if (f & tarvik::kCpuAVX2) s += " AVX2";
  return s.empty() ? " none" : s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median over the repetitions of the milliseconds per frame of run(frames).
double MsPerFrame(int frames, const std::function<bool()>& run) {
  std::vector<double> ms;
  for (int r = 0; r < kRepetitions; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    if (!run()) return -1;
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        frames);
  }
  return Median(ms);
}

struct Case {
  const char* name;
  int kind;
  long w, h;
  Settings settings;
};

std::vector<Case> Cases() {
  const Settings bayer5x5 = tool_expect::Bayer(tarvik::kGB_RG, tarvik::kKernel5x5);
  // The small frame shows what a sample costs whatever its size.
  return {{"Y800", kY800, 64, 48, Settings()},
          {"Y422", kY422, 640, 480, Settings()},
          {"Y800 Bayer 5x5", kY800, 640, 480, bayer5x5},
          {"Y422", kY422, 1600, 1200, Settings()},
          {"Y800 Bayer 5x5", kY800, 1600, 1200, bayer5x5}};
}

int FramesFor(long w, long h) { return w * h > 1000000 ? 200 : 1000; }

std::vector<std::vector<uint8_t>> Inputs(const Case& c) {
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 4; ++i) frames.push_back(MakeFrame(c.kind, c.w, c.h, 100 + i));
  return frames;
}

// The core alone, on the same terms as the filter in the graph: each frame is first copied
// into one input buffer, as the source does into its sample, and only ConvertFrame is timed.
double CoreMsPerFrame(const Case& c, int frames) {
  tarvik::ConverterState state;
  state.SetInputKind(tarvik::InputKind(c.kind));
  if (!state.SetFrameSize(c.w, c.h)) return -1;
  state.ApplySettings(c.settings);
  const auto inputs = Inputs(c);
  std::vector<uint8_t> in(inputs[0].size()), out(size_t(tarvik::OutputFrameBytes(c.w, c.h)));
  std::vector<double> ms;
  for (int r = 0; r < kRepetitions; ++r) {
    std::chrono::duration<double, std::milli> spent{0};
    for (int i = 0; i < frames; ++i) {
      std::copy(inputs[size_t(i) % inputs.size()].begin(), inputs[size_t(i) % inputs.size()].end(),
                in.begin());
      auto t0 = std::chrono::steady_clock::now();
      if (!state.ConvertFrame(in.data(), in.size(), out.data(), out.size())) return -1;
      spent += std::chrono::steady_clock::now() - t0;
    }
    ms.push_back(spent.count() / frames);
  }
  return Median(ms);
}

struct GraphTimes {
  double wall = -1;     // ms per frame from Run until the source has pushed them all
  double receive = -1;  // ms per frame inside the downstream pin's Receive: what follows the source
                        // (the first frame left out)
};

// Test source -> [tarvik] -> Null Renderer, with no clock, so the renderer takes each sample
// as it comes.
GraphTimes GraphMsPerFrame(const Case& c, int frames, bool withFilter) {
  GraphTimes failed;
  ComPtr<IBaseFilter> codec, renderer;
  if (withFilter && FAILED(CreateTarvik(&codec))) return failed;
  if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              renderer.PutVoid())))
    return failed;
  Graph g;
  const long inputBytes = InputBytes(c.kind, c.w, c.h);
  if (FAILED(g.Build(TestSource::Create(InputType(c.kind, c.w, c.h, TRUE), inputBytes), codec,
                     nullptr)) ||
      FAILED(g.graph->AddFilter(renderer.Get(), L"null renderer")))
    return failed;
  ComPtr<IEnumPins> pins;
  ComPtr<IPin> rendererIn;
  if (FAILED(renderer->EnumPins(pins.Put())) || pins->Next(1, rendererIn.Put(), nullptr) != S_OK)
    return failed;
  HRESULT hr;
  if (withFilter) {
    if (FAILED(Apply(SettingsOf(codec.Get()).Get(), c.settings))) return failed;
    hr = g.ConnectInput();
    if (SUCCEEDED(hr))
      hr = g.graph->ConnectDirect(g.CodecPin(PINDIR_OUTPUT).Get(), rendererIn.Get(), nullptr);
  } else {
    hr = g.graph->ConnectDirect(&g.source->Out(), rendererIn.Get(), nullptr);
  }
  ComPtr<IMediaFilter> timing;
  if (SUCCEEDED(hr)) hr = g.graph.As(IID_IMediaFilter, &timing);
  if (SUCCEEDED(hr)) hr = timing->SetSyncSource(nullptr);
  if (FAILED(hr)) {
    std::printf("graph: %s\n", HrString(hr).c_str());
    return failed;
  }
  // The renderer finishes its pause only with a first sample.
  g.source->StartOnPause(true);
  const auto inputs = Inputs(c);
  std::vector<double> receive;
  GraphTimes t;
  t.wall = MsPerFrame(frames, [&] {
    g.source->QueueFrames(inputs, true, frames);
    // The push thread ends once the renderer has taken the last sample and the end of stream.
    bool done = SUCCEEDED(g.control->Run()) && g.source->WaitPushed(120000);
    g.control->Stop();
    // The first sample waits in the renderer until the graph runs: left out.
    const std::vector<double> took = g.source->ReceiveSeconds();
    if (took.size() < 2) return false;
    receive.push_back(1000 * std::accumulate(took.begin() + 1, took.end(), 0.0) /
                      double(took.size() - 1));
    return done && g.source->Pushed() == frames;
  });
  if (t.wall > 0) t.receive = Median(receive);
  return t;
}

// One GetBuffer and release of a sample of the system's allocator, as the filter does per frame
// for its output; ms.
double AllocatorRoundTripMs() {
  ComPtr<IMemAllocator> alloc;
  ALLOCATOR_PROPERTIES props = {};
  props.cbAlign = 1;
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IMemAllocator, alloc.PutVoid())) ||
      FAILED(SetBuffers(alloc.Get(), &props, 1, 921600)) || FAILED(alloc->Commit()))
    return -1;
  const int count = 2000;
  double ms = MsPerFrame(count, [&] {
    for (int i = 0; i < count; ++i) {
      ComPtr<IMediaSample> sample;
      if (FAILED(alloc->GetBuffer(sample.Put(), nullptr, nullptr, 0))) return false;
    }
    return true;
  });
  alloc->Decommit();
  return ms;
}

TEST(Speed, FilterInAGraphWithTheNullRendererAgainstTheCore) {
  std::printf("\n[ bench ] tarvik.ax %s, CPU features used:%s; ms per frame, median of %d runs\n",
              Build(), Features().c_str(), kRepetitions);
  std::printf(
      "  core: ConvertFrame here; filter: the source's Receive call into tarvik.ax (the\n"
      "  null renderer's share, rend, taken off); graph: from Run to the last frame\n");
  std::printf("%-16s %-9s %8s %8s %8s %8s %9s\n", "case", "size", "core", "filter", "rend",
              "f/core", "graph fps");
  for (const Case& c : Cases()) {
    const int frames = FramesFor(c.w, c.h);
    const double core = CoreMsPerFrame(c, frames);
    const GraphTimes graph = GraphMsPerFrame(c, frames, true);
    const GraphTimes direct = GraphMsPerFrame(c, frames, false);
    ASSERT_GT(core, 0) << c.name;
    ASSERT_GT(graph.wall, 0) << c.name << ": the graph did not run";
    ASSERT_GT(direct.wall, 0) << c.name << ": the graph without the filter did not run";
    const double filter = graph.receive - direct.receive;
    std::printf("%-16s %4ldx%-4ld %8.3f %8.3f %8.3f %8.3f %9.1f\n", c.name, c.w, c.h, core, filter,
                direct.receive, filter / core, 1000.0 / graph.wall);
  }
  std::printf("  one output sample of the system's allocator (GetBuffer and release): %.3f ms\n",
              AllocatorRoundTripMs());
}

// The kernels one by one, each with the SIMD paths this build chooses and with none.
TEST(Speed, CoreKernelsWithAndWithoutSimd) {
  const long w = 1600, h = 1200;
  const Case kernels[] = {
      {"Y411", kY411, w, h, Settings()},
      {"Y422", kY422, w, h, Settings()},
      {"Y444", kY444, w, h, Settings()},
      {"Y800 grey", kY800, w, h, Settings()},
      {"Y160 10 bits", kY160, w, h, Settings()},
      {"Y800 Bayer 3x3", kY800, w, h, tool_expect::Bayer(tarvik::kGB_RG, tarvik::kKernel3x3)},
      {"Y800 Bayer 5x5", kY800, w, h, tool_expect::Bayer(tarvik::kGB_RG, tarvik::kKernel5x5)},
      {"Y160 Bayer 5x5", kY160, w, h, tool_expect::Bayer(tarvik::kGB_RG, tarvik::kKernel5x5)},
  };
  std::printf("\n[ bench ] core %s %ldx%ld, ms per frame, median of %d runs; SIMD:%s\n", Build(), w,
              h, kRepetitions, Features().c_str());
  std::printf("%-16s %8s %8s %8s\n", "kernel", "SIMD", "scalar", "gain");
  const int frames = 20;
  for (const Case& c : kernels) {
    tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());
    const double simd = CoreMsPerFrame(c, frames);
    tarvik::SetCpuFeatureMask(0);
    const double scalar = CoreMsPerFrame(c, frames);
    tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());
    ASSERT_GT(simd, 0) << c.name;
    std::printf("%-16s %8.3f %8.3f %8.2f\n", c.name, simd, scalar, scalar / simd);
  }
}

}  // namespace
}  // namespace wt
