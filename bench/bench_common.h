// Registration helpers: every benchmark is CASE/IMPL/WxH and counts pixels as items.
#pragma once

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace tarvik_bench {

struct FrameSize {
  int w, h;
};
// The two sizes every case runs at.
extern const FrameSize kSizes[2];

using BenchBody = std::function<void(benchmark::State&, int w, int h)>;

// Registers CASE/IMPL/WxH for both sizes.
void Register(const std::string& kase, const std::string& impl, BenchBody body);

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
