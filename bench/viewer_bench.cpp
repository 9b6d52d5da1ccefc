// tarvik_viewer_bench: the viewer's histogram of a shown frame (every pixel, and every second
// pixel of every second row as the viewer counts it) beside OpenCV's calcHist of the same
// frame's three channels, on one thread.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "frame_layout.h"
#include "inspect.h"

namespace tarvik_bench {
namespace {

using Bytes = std::vector<uint8_t>;

// A bottom-up BGR frame with every value in each channel.
Bytes ShownFrame(int w, int h) {
  Bytes f(size_t(tarvik::DestStride(w) * h));
  uint32_t s = 12345;
  for (uint8_t& b : f) b = uint8_t((s = s * 1103515245u + 12345u) >> 24);
  return f;
}

void Ours(benchmark::State& st, int w, int h, int step) {
  const Bytes f = ShownFrame(w, h);
  viewer::Histogram hist;
  Loop(st, w, h, [&] { viewer::CountShown(f.data(), f.size(), w, h, step, &hist); });
  if (hist.pixels == 0) st.SkipWithError("nothing counted");
}

void OpenCv(benchmark::State& st, int w, int h) {
  Bytes f = ShownFrame(w, h);
  const cv::Mat frame(h, w, CV_8UC3, f.data(), size_t(tarvik::DestStride(w)));
  const int histSize[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat counts[3];
  Loop(st, w, h, [&] {
    for (int c = 0; c < 3; ++c)
      cv::calcHist(&frame, 1, &c, cv::Mat(), counts[c], 1, histSize, ranges);
  });
}

}  // namespace
}  // namespace tarvik_bench

int main(int argc, char** argv) {
  return tarvik_bench::RunWithRatioTable(argc, argv, [] {
    cv::setNumThreads(1);
    using tarvik_bench::Register;
    Register("Histogram", "tarvik",
             [](benchmark::State& st, int w, int h) { tarvik_bench::Ours(st, w, h, 1); });
    Register("Histogram", "tarvik_step2",
             [](benchmark::State& st, int w, int h) { tarvik_bench::Ours(st, w, h, 2); });
    Register("Histogram", "opencv_calcHist",
             [](benchmark::State& st, int w, int h) { tarvik_bench::OpenCv(st, w, h); });
  });
}
