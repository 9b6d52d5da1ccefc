// What the benchmark programs share: the sizes, registration, the copy rows and the run with
// the ratio table.
#include "bench_common.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>

#include "bench_frames.h"
#include "ratio_reporter.h"
#include "stream_copy.h"
#include "worker_pool.h"

namespace tarvik_bench {

// These feed the two-size Register overload and must stay at two entries, because that overload
// passes the count 2 as a literal.
const FrameSize kSizes[2] = {{640, 480}, {1600, 1200}};
const FrameSize kThreadSizes[2] = {{1600, 1200}, {5472, 3648}};
const FrameSize kLargeSize[1] = {{5472, 3648}};

void RegisterSizes(const std::string& kase, const std::string& impl, const FrameSize* sizes,
                   size_t count, BenchBody body) {
  for (size_t i = 0; i < count; ++i) {
    const std::string name =
        kase + "/" + impl + "/" + std::to_string(sizes[i].w) + "x" + std::to_string(sizes[i].h);
    const int w = sizes[i].w, h = sizes[i].h;
    // The lambda holds its own copies of body, w and h, because it runs later, inside
    // RunSpecifiedBenchmarks, when this loop's variables are gone.
    benchmark::RegisterBenchmark(name.c_str(), [body, w, h](benchmark::State& st) {
      body(st, w, h);
    })->UseRealTime();
  }
}

void Register(const std::string& kase, const std::string& impl, BenchBody body) {
  RegisterSizes(kase, impl, kSizes, 2, body);
}

int MachineThreadCount() { return tarvik::MachineThreads(); }

void Memcpy(benchmark::State& st, int w, int h) {
  Bytes src(size_t(3) * w * h), dst(size_t(3) * w * h);
  FillSmooth(src.data(), 3 * w, h, 7);
  Loop(st, w, h, [&] { std::memcpy(dst.data(), src.data(), src.size()); });
}

// Rows copied in bands over the same kind of pool the converter uses, frames as large as the
// converter writes past the cache written so too.
void MemcpyThreads(benchmark::State& st, int w, int h) {
  Bytes src(size_t(3) * w * h), dst(size_t(3) * w * h);
  FillSmooth(src.data(), 3 * w, h, 7);
  const int threads = MachineThreadCount();
  tarvik::WorkerPool pool(threads - 1);
  const int bands = 4 * threads;
  const size_t row = size_t(3) * w;
  const bool stream = int64_t(dst.size()) >= tarvik::kStreamOutputBytes;
  const tarvik::StreamCopy copy = tarvik::PickStreamCopy();
  auto band = [&](int32_t i) {
    // Multiplying before dividing makes the end of band i the begin of band i + 1, so every row is
    // copied once and no two bands write the same row. With 1200 rows and 32 bands, band 0 takes
    // rows 0 to 36 and band 1 rows 37 to 74.
    const size_t begin = size_t(h) * i / bands, end = size_t(h) * (i + 1) / bands;
    uint8_t* to = dst.data() + begin * row;
    const uint8_t* from = src.data() + begin * row;
    if (!stream) {
      std::memcpy(to, from, (end - begin) * row);
      return;
    }
    copy.copy(to, from, (end - begin) * row);
    // Stores that go past the cache are weakly ordered, so each band fences on the thread that
    // made them, before it counts as finished.
    copy.fence();
  };
  Loop(st, w, h, [&] { pool.Run(bands, pool.Workers(), band); });
}

int RunWithRatioTable(int argc, char** argv, const std::function<void()>& prepare) {
  // The format flag picks the display reporter; we build it ourselves to wrap it.
  std::string format = "console";
  bool color = isatty(STDOUT_FILENO);
  // This scan has to come before Initialize, which removes the flags it recognises from argv.
  // Colour starts from whether stdout is a terminal, and the flags looked for here can only switch
  // it off.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) format = argv[i] + 19;
    if (std::strcmp(argv[i], "--benchmark_color=false") == 0 ||
        std::strcmp(argv[i], "--benchmark_color=no") == 0)
      color = false;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prepare();

  std::unique_ptr<benchmark::BenchmarkReporter> inner;
  if (format == "json")
    inner = std::make_unique<benchmark::JSONReporter>();
  else if (format == "csv") {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The library marks CSVReporter as deprecated, so the warning is silenced around this one use.
    inner = std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
  } else
    inner = std::make_unique<benchmark::ConsoleReporter>(
        color ? benchmark::ConsoleReporter::OO_ColorTabular
              : benchmark::ConsoleReporter::OO_Tabular);
  // For json and csv the wrapper is given stderr, which keeps stdout parseable by whatever reads
  // the results.
  RatioReporter reporter(std::move(inner), format == "console" ? &std::cout : &std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarvik_bench
