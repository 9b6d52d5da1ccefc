// Bayer GB/RG plane (row 0: G B, row 1: R G) to 24-bit BGR: our two kernels against OpenCV
// and libdc1394.
#include <cstring>

#include <dc1394/conversions.h>
#include <opencv2/imgproc.hpp>

#include "bench_common.h"
#include "bench_frames.h"
#include "converter.h"
#include "cpu.h"
#include "demosaic.h"

namespace tarvik_bench {
namespace {

using namespace tarvik;

// OpenCV names a pattern by the second and third sample of its second row, so our GB/RG
// layout is its "GR". The quality check confirms the mapping on real images.
constexpr int kOpenCvBilinear = cv::COLOR_BayerGR2BGR;
constexpr int kOpenCvEdgeAware = cv::COLOR_BayerGR2BGR_EA;

Bytes Plane(int w, int h) {
  Bytes p(size_t(w) * h);
  FillSmooth(p.data(), w, h, 11);
  return p;
}

// The demosaic of pattern 0, gains x1.00.
void Tarvik(benchmark::State& st, int w, int h, int kernel, int mask) {
  SetCpuFeatureMask(mask);
  Bytes plane = Plane(w, h);
  Bytes dst(size_t(OutputFrameBytes(w, h)));
  bool done = false;
  Loop(st, w, h, [&] {
    done = DemosaicFrame(GainFactors{}, plane.data(), dst.data(), w, h, kGB_RG, kernel);
  });
  SetCpuFeatureMask(AllCpuFeatures());
  if (!done) st.SkipWithError("DemosaicFrame refused the frame");
}

// The whole filter path of a Bayer Y800 frame: gain refresh and demosaic, on `threads` threads.
void TarvikFrame(benchmark::State& st, int w, int h, int algorithm, int threads = 1) {
  ConverterState cs;
  cs.SetThreads(threads);
  cs.SetInputKind(kY800);
  if (!cs.SetFrameSize(w, h)) {
    st.SkipWithError("SetFrameSize failed");
    return;
  }
  Settings u;
  u.bConvert = 1;
  u.nPattern = kGB_RG;
  u.nAlgorithm = algorithm;
  cs.ApplySettings(u);
  Bytes plane = Plane(w, h);
  Bytes dst(size_t(OutputFrameBytes(w, h)));
  size_t produced = 0;
  Loop(st, w, h,
       [&] { produced = cs.ConvertFrame(plane.data(), plane.size(), dst.data(), dst.size()); });
  if (produced != size_t(OutputFrameBytes(w, h)))
    st.SkipWithError("ConvertFrame produced no frame");
}

void OpenCv(benchmark::State& st, int w, int h, int code) {
  Bytes plane = Plane(w, h);
  Bytes dst(size_t(3) * w * h);
  cv::Mat in(h, w, CV_8UC1, plane.data());
  cv::Mat out(h, w, CV_8UC3, dst.data());
  Loop(st, w, h, [&] { cv::cvtColor(in, out, code); });
  if (out.data != dst.data()) st.SkipWithError("OpenCV reallocated the output");
}

void Dc1394(benchmark::State& st, int w, int h, dc1394bayer_method_t method) {
  Bytes plane = Plane(w, h);
  Bytes dst(size_t(3) * w * h);
  dc1394error_t err = DC1394_SUCCESS;
  Loop(st, w, h, [&] {
    err = dc1394_bayer_decoding_8bit(plane.data(), dst.data(), uint32_t(w), uint32_t(h),
                                     DC1394_COLOR_FILTER_GBRG, method);
  });
  if (err != DC1394_SUCCESS) st.SkipWithError("dc1394_bayer_decoding_8bit failed");
}

void RegisterCase(const char* kase, int algorithm) {
  Register(kase, "tarvik", [=](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, algorithm, AllCpuFeatures());
  });
  Register(kase, "tarvik_scalar",
           [=](benchmark::State& st, int w, int h) { Tarvik(st, w, h, algorithm, 0); });
  Register(kase, "tarvik_frame",
           [=](benchmark::State& st, int w, int h) { TarvikFrame(st, w, h, algorithm); });
  Register(kase, "opencv",
           [](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvBilinear); });
  Register(kase, "opencv_ea",
           [](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvEdgeAware); });
  Register(kase, "dc1394_bilinear", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, DC1394_BAYER_METHOD_BILINEAR);
  });
  Register(kase, "dc1394_hqlinear", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, DC1394_BAYER_METHOD_HQLINEAR);
  });
  Register(kase, "memcpy", Memcpy);

  // 20 MP on one thread, 2 and 20 MP on all: ours against OpenCV's bilinear (3x3) or
  // edge-aware (5x5) demosaic with its default threads; the 20 MP latency on 2 and 4 threads.
  const int code = algorithm == kKernel3x3 ? kOpenCvBilinear : kOpenCvEdgeAware;
  Register(kase, "tarvik", kLargeSize, [=](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, algorithm, AllCpuFeatures());
  });
  Register(kase, "tarvik_frame", kLargeSize,
           [=](benchmark::State& st, int w, int h) { TarvikFrame(st, w, h, algorithm); });
  Register(kase, "opencv", kLargeSize,
           [=](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvBilinear); });
  Register(kase, "opencv_ea", kLargeSize,
           [=](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvEdgeAware); });
  Register(kase, "memcpy", kLargeSize, Memcpy);
  for (int threads : {2, 4}) {
    Register(
        kase, "tarvik_" + std::to_string(threads) + "threads", kLargeSize,
        [=](benchmark::State& st, int w, int h) { TarvikFrame(st, w, h, algorithm, threads); });
  }
  Register(kase, "tarvik_threads", kThreadSizes, [=](benchmark::State& st, int w, int h) {
    TarvikFrame(st, w, h, algorithm, MachineThreadCount());
  });
  Register(kase, "opencv_threads", kThreadSizes, [=](benchmark::State& st, int w, int h) {
    OpenCvDefaultThreads all;
    OpenCv(st, w, h, code);
  });
  Register(kase, "memcpy_threads", kThreadSizes, MemcpyThreads);
}

}  // namespace

void RegisterBayerBenchmarks() {
  RegisterCase("Bayer3x3", kKernel3x3);
  RegisterCase("Bayer5x5", kKernel5x5);
}

}  // namespace tarvik_bench
