// tarvik_bench: our conversions side by side with peer libraries, one thread each.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "bench_common.h"
#include "cpu.h"
#include "ratio_reporter.h"

namespace tarvik_bench {

const FrameSize kSizes[2] = {{640, 480}, {1600, 1200}};

void Register(const std::string& kase, const std::string& impl, BenchBody body) {
  for (const FrameSize& s : kSizes) {
    const std::string name =
        kase + "/" + impl + "/" + std::to_string(s.w) + "x" + std::to_string(s.h);
    const int w = s.w, h = s.h;
    benchmark::RegisterBenchmark(name.c_str(),
                                 [body, w, h](benchmark::State& st) { body(st, w, h); });
  }
}

}  // namespace tarvik_bench

namespace {

std::string FeatureNames(int f) {
  std::string s;
  if (f & tarvik::kCpuSSE2) s += "sse2 ";
  if (f & tarvik::kCpuSSSE3) s += "ssse3 ";
  if (f & tarvik::kCpuAVX2) s += "avx2 ";
  return s.empty() ? "none" : s.substr(0, s.size() - 1);
}

}  // namespace

int main(int argc, char** argv) {
  // The format flag picks the display reporter; we build it ourselves to wrap it.
  std::string format = "console";
  bool color = isatty(STDOUT_FILENO);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) format = argv[i] + 19;
    if (std::strcmp(argv[i], "--benchmark_color=false") == 0 ||
        std::strcmp(argv[i], "--benchmark_color=no") == 0)
      color = false;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  cv::setNumThreads(1);  // one thread for OpenCV too (0 leaves getNumThreads() at the core count)
  tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());
  benchmark::AddCustomContext("tarvik_cpu_features", FeatureNames(tarvik::CpuFeatures()));
  benchmark::AddCustomContext("opencv_threads", std::to_string(cv::getNumThreads()));

  tarvik_bench::RegisterYuvBenchmarks();
  tarvik_bench::RegisterBayerBenchmarks();
  tarvik_bench::RegisterToolBenchmarks();

  std::unique_ptr<benchmark::BenchmarkReporter> inner;
  if (format == "json")
    inner = std::make_unique<benchmark::JSONReporter>();
  else if (format == "csv") {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    inner = std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
  } else
    inner = std::make_unique<benchmark::ConsoleReporter>(
        color ? benchmark::ConsoleReporter::OO_ColorTabular
              : benchmark::ConsoleReporter::OO_Tabular);
  tarvik_bench::RatioReporter reporter(std::move(inner),
                                       format == "console" ? &std::cout : &std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
