// Registration helpers: every benchmark is CASE/IMPL/WxH and counts pixels as items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "converter.h"

namespace tarvik_bench {

struct FrameSize {
  int w, h;
};
// The two sizes every case runs at.
extern const FrameSize kSizes[2];
// The sizes of the rows on many threads: 2 MP and a 20 MP sensor.
extern const FrameSize kThreadSizes[2];
// The 20 MP size alone.
extern const FrameSize kLargeSize[1];

using BenchBody = std::function<void(benchmark::State&, int w, int h)>;

// Registers CASE/IMPL/WxH for both of kSizes, or for the sizes given. Times are wall-clock
// times, so that rows on several threads compare with rows on one.
void Register(const std::string& kase, const std::string& impl, BenchBody body);
template <size_t n>
void Register(const std::string& kase, const std::string& impl, const FrameSize (&sizes)[n],
              BenchBody body);
void RegisterSizes(const std::string& kase, const std::string& impl, const FrameSize* sizes,
                   size_t count, BenchBody body);
template <size_t n>
void Register(const std::string& kase, const std::string& impl, const FrameSize (&sizes)[n],
              BenchBody body) {
  RegisterSizes(kase, impl, sizes, n, body);
}

// Threads of the machine: what tarvik_threads runs on.
int MachineThreadCount();

// OpenCV with its default thread pool while one lives (the benchmark runs with one thread
// otherwise).
class OpenCvDefaultThreads {
 public:
  OpenCvDefaultThreads();
  ~OpenCvDefaultThreads();
};

// Which way the output rows go in memory: the filter's bottom-up frame (the image's last row
// first) or top-down (the first row first, the only way OpenCV, libswscale and libdc1394
// write). RGB24 frames are copied: their rows keep the source's order in both.
enum class Rows { kBottomUp, kTopDown };

// Frames of the kind converted from src through ConvertFrame with the settings, on `threads`
// threads, into rows in the given order; mask as for SetCpuFeatureMask.
void ConvertFrames(benchmark::State& st, int w, int h, int kind, const tarvik::Settings& u,
                   const uint8_t* src, size_t srcBytes, int threads, Rows rows, int mask);

// The bandwidth bound: one output frame (3*w*h bytes) copied, on one thread or on all.
void Memcpy(benchmark::State& st, int w, int h);
void MemcpyThreads(benchmark::State& st, int w, int h);

// Runs the benchmarks the command line selects with the ratio table after them; prepare()
// registers them and adds the context, after the command line is read.
int RunWithRatioTable(int argc, char** argv, const std::function<void()>& prepare);

// Runs step() once per iteration and reports w*h pixels per iteration.
template <typename Step>
void Loop(benchmark::State& st, int w, int h, Step step) {
  for (auto _ : st) {
    step();
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * w * h);
}

void RegisterYuvBenchmarks();
void RegisterBayerBenchmarks();
void RegisterToolBenchmarks();

}  // namespace tarvik_bench
