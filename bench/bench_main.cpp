// tarvik_bench: our conversions side by side with peer libraries, on one thread each and, for
// the large frames, on all threads of the machine.
#include <string>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "bench_common.h"
#include "bench_frames.h"
#include "cpu.h"

namespace tarvik_bench {

// OpenCV takes a negative count as a request for its default number of threads.
OpenCvDefaultThreads::OpenCvDefaultThreads() { cv::setNumThreads(-1); }
// Sets one thread rather than the count found at construction, so with nested objects the inner
// one's end would also end the outer one's effect.
OpenCvDefaultThreads::~OpenCvDefaultThreads() { cv::setNumThreads(1); }

void ConvertFrames(benchmark::State& st, int w, int h, int kind, const tarvik::Settings& u,
                   const uint8_t* src, size_t srcBytes, int threads, Rows rows, int mask) {
  tarvik::SetCpuFeatureMask(mask);
  tarvik::ConverterState cs;
  cs.SetThreads(threads);
  cs.SetInputKind(tarvik::InputKind(kind));
  if (!cs.SetFrameSize(w, h)) {
    st.SkipWithError("SetFrameSize failed");
    return;
  }
  cs.ApplySettings(u);
  Bytes dst(size_t(tarvik::OutputFrameBytes(w, h)));
  const ptrdiff_t stride = ptrdiff_t(tarvik::DestStride(w));
  const bool reversed = rows == Rows::kTopDown && kind != tarvik::kRGB24;
  // The destination pointer is the start of the buffer for both row orders; the sign of the stride
  // alone tells ConvertFrame which way the rows go.
  const tarvik::FrameBuffers frame{
      src,        srcBytes,   ptrdiff_t(tarvik::SourceRowStride(kind, w)),
      dst.data(), dst.size(), reversed ? -stride : stride};
  size_t produced = 0;
  Loop(st, w, h, [&] { produced = cs.ConvertFrame(frame).bytes; });
  tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());
  // produced is overwritten on each iteration, so this judges the last frame converted.
  if (produced == 0) st.SkipWithError("ConvertFrame produced no frame");
}

}  // namespace tarvik_bench

namespace {

// Each name brings a trailing space and the final one is cut off, so SSE2 with SSSE3 gives "sse2
// ssse3" and an empty mask gives "none".
std::string FeatureNames(int f) {
  std::string s;
  if (f & tarvik::kCpuSSE2) s += "sse2 ";
  if (f & tarvik::kCpuSSSE3) s += "ssse3 ";
  if (f & tarvik::kCpuAVX2) s += "avx2 ";
  return s.empty() ? "none" : s.substr(0, s.size() - 1);
}

}  // namespace

int main(int argc, char** argv) {
  return tarvik_bench::RunWithRatioTable(argc, argv, [] {
    cv::setNumThreads(1);  // one thread for OpenCV too (0 leaves getNumThreads() at the core count)
    tarvik::SetCpuFeatureMask(tarvik::AllCpuFeatures());
    benchmark::AddCustomContext("tarvik_cpu_features", FeatureNames(tarvik::CpuFeatures()));
    benchmark::AddCustomContext("opencv_threads", std::to_string(cv::getNumThreads()));
    {
      // The enclosing block ends this object's life right after the count is read, which puts
      // OpenCV back on one thread before any benchmark runs.
      tarvik_bench::OpenCvDefaultThreads all;
      benchmark::AddCustomContext("opencv_default_threads", std::to_string(cv::getNumThreads()));
    }
    benchmark::AddCustomContext("tarvik_threads",
                                std::to_string(tarvik_bench::MachineThreadCount()));

    tarvik_bench::RegisterYuvBenchmarks();
    tarvik_bench::RegisterBayerBenchmarks();
    tarvik_bench::RegisterToolBenchmarks();
  });
}
