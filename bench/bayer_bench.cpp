// Bayer GB/RG plane (row 0: G B, row 1: R G) to 24-bit BGR: our kernels against OpenCV,
// libdc1394 and LibRaw; and 12-bit planes to 48-bit BGR.
#include <cstring>
#include <vector>

#include <dc1394/conversions.h>
#include <opencv2/imgproc.hpp>

#include "bench_common.h"
#include "bench_frames.h"
#include "converter.h"
#include "cpu.h"
#include "demosaic.h"
#include "libraw_peer.h"

namespace tarvik_bench {
namespace {

using namespace tarvik;

// OpenCV names a pattern by the second and third sample of its second row, so our GB/RG
// layout is its "GR". The quality check confirms the mapping on real images.
constexpr int kOpenCvBilinear = cv::COLOR_BayerGR2BGR;
constexpr int kOpenCvEdgeAware = cv::COLOR_BayerGR2BGR_EA;
constexpr int kOpenCvVng = cv::COLOR_BayerGR2BGR_VNG;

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

// The whole path of a Bayer Y800 frame through ConvertFrame: gain refresh and demosaic, on
// `threads` threads, into the filter's bottom-up frame or top-down.
void TarvikFrame(benchmark::State& st, int w, int h, int algorithm, int threads = 1,
                 Rows rows = Rows::kBottomUp) {
  Settings u;
  u.bConvert = 1;
  u.nPattern = kGB_RG;
  u.nAlgorithm = algorithm;
  const Bytes plane = Plane(w, h);
  ConvertFrames(st, w, h, kY800, u, plane.data(), plane.size(), threads, rows, AllCpuFeatures());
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

// LibRaw from the plane to its own image (it has no other way in); top-down RGB.
void LibRaw(benchmark::State& st, int w, int h, int quality) {
  const Bytes plane = Plane(w, h);
  const std::vector<uint8_t> in(plane.data(), plane.data() + plane.size());
  bool done = true;
  Loop(st, w, h, [&] { done = LibRawDemosaic(in, w, h, quality).width == w && done; });
  if (!done) st.SkipWithError("LibRaw failed");
}

// The directional kernel against the peers of its quality (the demosaics that score near it
// on the quality table), on one thread and on all.
void RegisterDirectional() {
  const char* const kase = "BayerDirectional";
  const int k = kKernelDirectional;
  Register(kase, "tarvik",
           [=](benchmark::State& st, int w, int h) { Tarvik(st, w, h, k, AllCpuFeatures()); });
  Register(kase, "tarvik_scalar",
           [=](benchmark::State& st, int w, int h) { Tarvik(st, w, h, k, 0); });
  Register(kase, "tarvik_frame",
           [=](benchmark::State& st, int w, int h) { TarvikFrame(st, w, h, k); });
  Register(kase, "opencv_ea",
           [](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvEdgeAware); });
  Register(kase, "opencv_vng",
           [](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvVng); });
  Register(kase, "dc1394_hqlinear", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, DC1394_BAYER_METHOD_HQLINEAR);
  });
  Register(kase, "dc1394_vng",
           [](benchmark::State& st, int w, int h) { Dc1394(st, w, h, DC1394_BAYER_METHOD_VNG); });
  Register(kase, "dc1394_ahd",
           [](benchmark::State& st, int w, int h) { Dc1394(st, w, h, DC1394_BAYER_METHOD_AHD); });
  Register(kase, "libraw_ahd",
           [](benchmark::State& st, int w, int h) { LibRaw(st, w, h, kLibRawAhd); });
  Register(kase, "libraw_dcb",
           [](benchmark::State& st, int w, int h) { LibRaw(st, w, h, kLibRawDcb); });
  Register(kase, "memcpy", Memcpy);
  const int all = MachineThreadCount();
  Register(kase, "tarvik_threads", kThreadSizes, [=](benchmark::State& st, int w, int h) {
    TarvikFrame(st, w, h, k, all, Rows::kTopDown);
  });
  Register(kase, "opencv_threads", kThreadSizes, [](benchmark::State& st, int w, int h) {
    OpenCvDefaultThreads allThreads;
    OpenCv(st, w, h, kOpenCvEdgeAware);
  });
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
  // edge-aware (5x5) demosaic with its default threads, top-down like OpenCV's and in the
  // filter's layout; the 20 MP latency of the filter's layout on 2 and 4 threads.
  const int code = algorithm == kKernel3x3 ? kOpenCvBilinear : kOpenCvEdgeAware;
  auto frame = [=](int threads, Rows rows) {
    return [=](benchmark::State& st, int w, int h) {
      TarvikFrame(st, w, h, algorithm, threads, rows);
    };
  };
  const int all = MachineThreadCount();
  Register(kase, "tarvik_topdown", frame(1, Rows::kTopDown));
  Register(kase, "tarvik", kLargeSize, [=](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, algorithm, AllCpuFeatures());
  });
  Register(kase, "tarvik_frame", kLargeSize, frame(1, Rows::kBottomUp));
  Register(kase, "tarvik_topdown", kLargeSize, frame(1, Rows::kTopDown));
  Register(kase, "opencv", kLargeSize,
           [=](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvBilinear); });
  Register(kase, "opencv_ea", kLargeSize,
           [=](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kOpenCvEdgeAware); });
  Register(kase, "memcpy", kLargeSize, Memcpy);
  for (int threads : {2, 4})
    Register(kase, "tarvik_" + std::to_string(threads) + "threads", kLargeSize,
             frame(threads, Rows::kBottomUp));
  Register(kase, "tarvik_threads", kThreadSizes, frame(all, Rows::kTopDown));
  Register(kase, "tarvik_threads_bottomup", kThreadSizes, frame(all, Rows::kBottomUp));
  Register(kase, "opencv_threads", kThreadSizes, [=](benchmark::State& st, int w, int h) {
    OpenCvDefaultThreads allThreads;
    OpenCv(st, w, h, code);
  });
  Register(kase, "memcpy_threads", kThreadSizes, MemcpyThreads);
}

// 12-bit samples in 16-bit words (top-down rows of w samples).
std::vector<uint16_t> Plane12(int w, int h) {
  Bytes big(size_t(2) * w * h);
  FillSmooth16(big.data(), w, h, 2 * w, 12, 11);
  std::vector<uint16_t> p(size_t(w) * h);
  const uint8_t* b = big.data();
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint16_t(b[2 * i] << 8 | b[2 * i + 1]);
  return p;
}

// Our 16-bit demosaic of pattern 0, gains x1.00, into top-down 16-bit BGR.
void Tarvik16(benchmark::State& st, int w, int h, int kernel, int mask) {
  SetCpuFeatureMask(mask);
  const std::vector<uint16_t> plane = Plane12(w, h);
  std::vector<uint16_t> dst(size_t(3) * w * h);
  bool done = false;
  Loop(st, w, h, [&] {
    done = DemosaicFrame16(GainFactors{}, PlaneRows16{plane.data(), w},
                           PixelRows16{dst.data(), 3 * w}, w, h, 12, kGB_RG, kernel);
  });
  SetCpuFeatureMask(AllCpuFeatures());
  if (!done) st.SkipWithError("DemosaicFrame16 refused the frame");
}

void OpenCv16(benchmark::State& st, int w, int h, int code) {
  std::vector<uint16_t> plane = Plane12(w, h);
  std::vector<uint16_t> dst(size_t(3) * w * h);
  cv::Mat in(h, w, CV_16UC1, plane.data());
  cv::Mat out(h, w, CV_16UC3, dst.data());
  Loop(st, w, h, [&] { cv::cvtColor(in, out, code); });
  if (out.data != reinterpret_cast<uint8_t*>(dst.data()))
    st.SkipWithError("OpenCV reallocated the output");
}

void Dc1394Bits16(benchmark::State& st, int w, int h, dc1394bayer_method_t method) {
  std::vector<uint16_t> plane = Plane12(w, h);
  std::vector<uint16_t> dst(size_t(3) * w * h);
  dc1394error_t err = DC1394_SUCCESS;
  Loop(st, w, h, [&] {
    err = dc1394_bayer_decoding_16bit(plane.data(), dst.data(), uint32_t(w), uint32_t(h),
                                      DC1394_COLOR_FILTER_GBRG, method, 12);
  });
  if (err != DC1394_SUCCESS) st.SkipWithError("dc1394_bayer_decoding_16bit failed");
}

// 12-bit mosaics: our kernels (AVX2 or the scalar reference) beside our 8-bit path on a plane
// of the same size and the peers that take 16-bit samples.
void RegisterDeep(const char* kase, int kernel) {
  Register(kase, "tarvik", [=](benchmark::State& st, int w, int h) {
    Tarvik16(st, w, h, kernel, AllCpuFeatures());
  });
  Register(kase, "tarvik_scalar",
           [=](benchmark::State& st, int w, int h) { Tarvik16(st, w, h, kernel, 0); });
  Register(kase, "tarvik_8bit",
           [=](benchmark::State& st, int w, int h) { Tarvik(st, w, h, kernel, AllCpuFeatures()); });
  Register(kase, "opencv",
           [](benchmark::State& st, int w, int h) { OpenCv16(st, w, h, kOpenCvBilinear); });
  Register(kase, "opencv_ea",
           [](benchmark::State& st, int w, int h) { OpenCv16(st, w, h, kOpenCvEdgeAware); });
  Register(kase, "dc1394_bilinear", [](benchmark::State& st, int w, int h) {
    Dc1394Bits16(st, w, h, DC1394_BAYER_METHOD_BILINEAR);
  });
  Register(kase, "dc1394_hqlinear", [](benchmark::State& st, int w, int h) {
    Dc1394Bits16(st, w, h, DC1394_BAYER_METHOD_HQLINEAR);
  });
  if (kernel == kKernelDirectional) {
    Register(kase, "dc1394_vng", [](benchmark::State& st, int w, int h) {
      Dc1394Bits16(st, w, h, DC1394_BAYER_METHOD_VNG);
    });
    Register(kase, "dc1394_ahd", [](benchmark::State& st, int w, int h) {
      Dc1394Bits16(st, w, h, DC1394_BAYER_METHOD_AHD);
    });
  }
  Register(kase, "memcpy", Memcpy);
}

}  // namespace

void RegisterBayerBenchmarks() {
  RegisterCase("Bayer3x3", kKernel3x3);
  RegisterCase("Bayer5x5", kKernel5x5);
  RegisterDirectional();
  RegisterDeep("Bayer3x3_12bit", kKernel3x3);
  RegisterDeep("Bayer5x5_12bit", kKernel5x5);
  RegisterDeep("BayerDirectional_12bit", kKernelDirectional);
}

}  // namespace tarvik_bench
