// Packed YUV and mono frames to 24-bit BGR: ours against OpenCV, libyuv, libswscale and
// libdc1394 on the same source frame.
#include <cstring>
#include <vector>

#include <dc1394/conversions.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <opencv2/imgproc.hpp>
extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "bench_common.h"
#include "bench_frames.h"
#include "converter.h"
#include "cpu.h"

namespace tarvik_bench {
namespace {

using namespace tarvik;

// A top-down source frame of the kind, rows SourceRowStride apart, with smooth content.
Bytes SourceFrame(int kind, int w, int h) {
  const int stride = int(SourceRowStride(kind, w));
  Bytes src(size_t(InputSize(kind, w, h)));
  if (kind == kY160)
    FillSmooth16(src.data(), w, h, stride, 10, 7);
  else
    FillSmooth(src.data(), stride, h, 7);
  return src;
}

// ConvertFrame as the filter calls it. mask 0: scalar reference, AllCpuFeatures(): dispatched.
void Tarvik(benchmark::State& st, int w, int h, int kind, int mask, int dataBits, int threads = 1) {
  SetCpuFeatureMask(mask);
  ConverterState cs;
  cs.SetThreads(threads);
  cs.SetInputKind(InputKind(kind));
  if (!cs.SetFrameSize(w, h)) {
    st.SkipWithError("SetFrameSize failed");
    return;
  }
  Settings u;
  u.nDataBits = dataBits;
  cs.ApplySettings(u);
  Bytes src = SourceFrame(kind, w, h);
  Bytes dst(size_t(OutputFrameBytes(w, h)));
  size_t produced = 0;
  Loop(st, w, h,
       [&] { produced = cs.ConvertFrame(src.data(), src.size(), dst.data(), dst.size()); });
  SetCpuFeatureMask(AllCpuFeatures());
  if (produced != size_t(OutputFrameBytes(w, h)))
    st.SkipWithError("ConvertFrame produced no frame");
}

void OpenCv(benchmark::State& st, int w, int h, int kind, int code) {
  Bytes src = SourceFrame(kind, w, h);
  const int type = kind == kY422 ? CV_8UC2 : kind == kY444 || kind == kRGB24 ? CV_8UC3 : CV_8UC1;
  Bytes dst(size_t(3) * w * h);
  cv::Mat in(h, w, type, src.data(), size_t(SourceRowStride(kind, w)));
  cv::Mat out(h, w, CV_8UC3, dst.data());
  Loop(st, w, h, [&] { cv::cvtColor(in, out, code); });
  if (out.data != dst.data()) st.SkipWithError("OpenCV reallocated the output");
}

// libyuv of this version has no direct UYVY or grey to RGB24 ("RGB24" in libyuv is B, G, R
// in memory, our order); its own way is through ARGB. We do that a row at a time so the ARGB
// row stays in L1.
void LibyuvUyvy(benchmark::State& st, int w, int h) {
  Bytes src = SourceFrame(kY422, w, h);
  Bytes dst(size_t(3) * w * h);
  Bytes argb(size_t(4) * w);
  const int stride = int(SourceRowStride(kY422, w));
  Loop(st, w, h, [&] {
    for (int y = 0; y < h; ++y) {
      libyuv::UYVYToARGB(src.data() + size_t(y) * stride, stride, argb.data(), 4 * w, w, 1);
      libyuv::ARGBToRGB24(argb.data(), 4 * w, dst.data() + size_t(y) * 3 * w, 3 * w, w, 1);
    }
  });
}

// Same through planar 4:2:2 with the full-range BT.601 matrix (our colour equations).
void LibyuvUyvyI422(benchmark::State& st, int w, int h) {
  Bytes src = SourceFrame(kY422, w, h);
  Bytes dst(size_t(3) * w * h);
  Bytes yrow{size_t(w)}, urow{size_t(w / 2)}, vrow{size_t(w / 2)};
  const int stride = int(SourceRowStride(kY422, w));
  Loop(st, w, h, [&] {
    for (int y = 0; y < h; ++y) {
      libyuv::UYVYToI422(src.data() + size_t(y) * stride, stride, yrow.data(), w, urow.data(),
                         w / 2, vrow.data(), w / 2, w, 1);
      libyuv::I422ToRGB24Matrix(yrow.data(), w, urow.data(), w / 2, vrow.data(), w / 2,
                                dst.data() + size_t(y) * 3 * w, 3 * w, &libyuv::kYuvJPEGConstants,
                                w, 1);
    }
  });
}

void LibyuvGrey(benchmark::State& st, int w, int h) {
  Bytes src = SourceFrame(kY800, w, h);
  Bytes dst(size_t(3) * w * h);
  Bytes argb(size_t(4) * w);
  Loop(st, w, h, [&] {
    for (int y = 0; y < h; ++y) {
      libyuv::J400ToARGB(src.data() + size_t(y) * w, w, argb.data(), 4 * w, w, 1);
      libyuv::ARGBToRGB24(argb.data(), 4 * w, dst.data() + size_t(y) * 3 * w, 3 * w, w, 1);
    }
  });
}

SwsContext* SwsFor(int w, int h, AVPixelFormat from, int flags) {
  SwsContext* c = sws_alloc_context();
  if (!c) return nullptr;
  av_opt_set_int(c, "srcw", w, 0);
  av_opt_set_int(c, "srch", h, 0);
  av_opt_set_int(c, "src_format", from, 0);
  av_opt_set_int(c, "dstw", w, 0);
  av_opt_set_int(c, "dsth", h, 0);
  av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGR24, 0);
  av_opt_set_int(c, "sws_flags", flags, 0);
  av_opt_set_int(c, "threads", 1, 0);
  av_opt_set_int(c, "src_range", 1, 0);  // full-range input, as our cameras send
  av_opt_set_int(c, "dst_range", 1, 0);
  if (sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  return c;
}

// Same-size conversion; SWS_FAST_BILINEAR measured faster than SWS_POINT here.
void Swscale(benchmark::State& st, int w, int h, int kind, AVPixelFormat from) {
  SwsContext* c = SwsFor(w, h, from, SWS_FAST_BILINEAR);
  if (!c) {
    st.SkipWithError("sws_init_context failed");
    return;
  }
  Bytes src = SourceFrame(kind, w, h);
  Bytes dst(size_t(3) * w * h);
  const uint8_t* in[4] = {src.data(), nullptr, nullptr, nullptr};
  const int inStride[4] = {int(SourceRowStride(kind, w)), 0, 0, 0};
  uint8_t* out[4] = {dst.data(), nullptr, nullptr, nullptr};
  const int outStride[4] = {3 * w, 0, 0, 0};
  int rows = 0;
  Loop(st, w, h, [&] { rows = sws_scale(c, in, inStride, 0, h, out, outStride); });
  sws_freeContext(c);
  if (rows != h) st.SkipWithError("sws_scale did not convert the frame");
}

void Dc1394(benchmark::State& st, int w, int h, int kind, dc1394color_coding_t coding, int bits) {
  Bytes src = SourceFrame(kind, w, h);
  Bytes dst(size_t(3) * w * h);
  dc1394error_t err = DC1394_SUCCESS;
  Loop(st, w, h, [&] {
    err = dc1394_convert_to_RGB8(src.data(), dst.data(), uint32_t(w), uint32_t(h),
                                 DC1394_BYTE_ORDER_UYVY, coding, uint32_t(bits));
  });
  if (err != DC1394_SUCCESS) st.SkipWithError("dc1394_convert_to_RGB8 failed");
}

void RegisterOurs(const char* kase, int kind, int bits = 10) {
  Register(kase, "tarvik", [=](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, kind, AllCpuFeatures(), bits);
  });
  Register(kase, "tarvik_scalar",
           [=](benchmark::State& st, int w, int h) { Tarvik(st, w, h, kind, 0, bits); });
}

// The kinds OpenCV converts, at 20 MP on one thread and at 2 and 20 MP on all of them, ours
// and OpenCV's (with its default threads), and the copy of the output on one and on all.
void RegisterThreaded(const char* kase, int kind, int code) {
  Register(kase, "tarvik", kLargeSize, [=](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, kind, AllCpuFeatures(), 10);
  });
  Register(kase, "opencv", kLargeSize,
           [=](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kind, code); });
  Register(kase, "memcpy", kLargeSize, Memcpy);
  Register(kase, "tarvik_threads", kThreadSizes, [=](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, kind, AllCpuFeatures(), 10, MachineThreadCount());
  });
  Register(kase, "opencv_threads", kThreadSizes, [=](benchmark::State& st, int w, int h) {
    OpenCvDefaultThreads all;
    OpenCv(st, w, h, kind, code);
  });
  Register(kase, "memcpy_threads", kThreadSizes, MemcpyThreads);
}

}  // namespace

void RegisterYuvBenchmarks() {
  RegisterOurs("Y411", kY411);
  // libswscale lists UYYVYY411 but does not take it as input; libdc1394 is the only peer.
  Register("Y411", "dc1394", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, kY411, DC1394_COLOR_CODING_YUV411, 8);
  });
  Register("Y411", "memcpy", Memcpy);

  RegisterOurs("Y422", kY422);
  Register("Y422", "opencv", [](benchmark::State& st, int w, int h) {
    OpenCv(st, w, h, kY422, cv::COLOR_YUV2BGR_UYVY);
  });
  Register("Y422", "libyuv", LibyuvUyvy);
  Register("Y422", "libyuv_i422", LibyuvUyvyI422);
  Register("Y422", "swscale", [](benchmark::State& st, int w, int h) {
    Swscale(st, w, h, kY422, AV_PIX_FMT_UYVY422);
  });
  Register("Y422", "dc1394", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, kY422, DC1394_COLOR_CODING_YUV422, 8);
  });
  Register("Y422", "memcpy", Memcpy);
  RegisterThreaded("Y422", kY422, cv::COLOR_YUV2BGR_UYVY);

  RegisterOurs("Y444", kY444);
  // OpenCV's packed 4:4:4 is Y, U, V; ours is U, Y, V. Same work, so fine for speed.
  Register("Y444", "opencv",
           [](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kY444, cv::COLOR_YUV2BGR); });
  Register("Y444", "dc1394", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, kY444, DC1394_COLOR_CODING_YUV444, 8);
  });
  Register("Y444", "memcpy", Memcpy);
  RegisterThreaded("Y444", kY444, cv::COLOR_YUV2BGR);

  RegisterOurs("Y800", kY800);
  Register("Y800", "opencv",
           [](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kY800, cv::COLOR_GRAY2BGR); });
  Register("Y800", "libyuv", LibyuvGrey);
  Register("Y800", "swscale",
           [](benchmark::State& st, int w, int h) { Swscale(st, w, h, kY800, AV_PIX_FMT_GRAY8); });
  Register("Y800", "dc1394", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, kY800, DC1394_COLOR_CODING_MONO8, 8);
  });
  Register("Y800", "memcpy", Memcpy);
  RegisterThreaded("Y800", kY800, cv::COLOR_GRAY2BGR);

  RegisterOurs("Y160", kY160, 10);
  Register("Y160", "tarvik_16bit", [](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, kY160, AllCpuFeatures(), 16);
  });
  Register("Y160", "swscale", [](benchmark::State& st, int w, int h) {
    Swscale(st, w, h, kY160, AV_PIX_FMT_GRAY10BE);
  });
  Register("Y160", "dc1394", [](benchmark::State& st, int w, int h) {
    Dc1394(st, w, h, kY160, DC1394_COLOR_CODING_MONO16, 10);
  });
  Register("Y160", "memcpy", Memcpy);

  Register("RGB24", "tarvik", [](benchmark::State& st, int w, int h) {
    Tarvik(st, w, h, kRGB24, AllCpuFeatures(), 10);
  });
  Register("RGB24", "memcpy", Memcpy);
  // OpenCV's nearest to passing RGB24 on: swapping red and blue, one more shuffle than a copy.
  Register("RGB24", "opencv",
           [](benchmark::State& st, int w, int h) { OpenCv(st, w, h, kRGB24, cv::COLOR_BGR2RGB); });
  RegisterThreaded("RGB24", kRGB24, cv::COLOR_BGR2RGB);
}

}  // namespace tarvik_bench
