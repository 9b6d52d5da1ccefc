// tarvik_gst_bench: tarvikconvert next to GStreamer's own converters (bayer2rgb, videoconvert),
// each in a GstHarness that is handed one frame and gives one back per iteration, on one thread
// (tarvik_threads: tarvikconvert on all of the machine's).
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "bench_frames.h"
#include "elements.h"
#include "frame_copy_element.h"
#include "gst_pipeline_bench.h"

namespace tarvik_bench {

namespace {

// What goes in: caps text for a size, and how the frame's rows are filled.
struct Input {
  const char* media;   // "video/x-bayer" or "video/x-raw"
  const char* format;  // caps format name
  bool sixteenBit;
};

std::string CapsOf(const Input& in, int w, int h) {
  return std::string(in.media) + ",format=" + in.format + ",width=" + std::to_string(w) +
         ",height=" + std::to_string(h) + ",framerate=30/1";
}

// A frame in GStreamer's layout for the caps, with smooth content.
GstBuffer* Frame(const Input& in, int w, int h) {
  int64_t stride = (int64_t(w) + 3) & ~int64_t(3);  // video/x-bayer rows
  size_t bytes = size_t(stride * h);
  if (std::strcmp(in.media, "video/x-raw") == 0) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(in.format), guint(w), guint(h));
    stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    bytes = GST_VIDEO_INFO_SIZE(&info);
  }
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  if (in.sixteenBit)
    FillSmooth16(map.data, w, h, int(stride), 12, 5);
  else
    FillSmooth(map.data, int(stride), h, 5);
  gst_buffer_unmap(buffer, &map);
  return buffer;
}

// One frame in, one out, per iteration through the elements of `launch`.
void Convert(benchmark::State& st, const std::string& launch, const Input& in, const char* out,
             int w, int h) {
  GstHarness* harness = gst_harness_new_parse(launch.c_str());
  gst_harness_set_src_caps_str(harness, CapsOf(in, w, h).c_str());
  gst_harness_set_sink_caps_str(harness, out);
  GstBuffer* frame = Frame(in, w, h);
  bool ok = true;
  Loop(st, w, h, [&] {
    ok = ok && gst_harness_push(harness, gst_buffer_ref(frame)) == GST_FLOW_OK;
    if (GstBuffer* converted = gst_harness_try_pull(harness))
      gst_buffer_unref(converted);
    else
      ok = false;
  });
  if (!ok) st.SkipWithError(("no frame came out of " + launch).c_str());
  gst_buffer_unref(frame);
  gst_harness_teardown(harness);
}

// A live stream's latency: one frame each 1/30 s, the helper threads asleep between frames;
// only the frame's way through the element is timed.
void LiveConvert(benchmark::State& st, const std::string& launch, const Input& in, int w, int h) {
  GstHarness* harness = gst_harness_new_parse(launch.c_str());
  gst_harness_set_src_caps_str(harness, CapsOf(in, w, h).c_str());
  gst_harness_set_sink_caps_str(harness, "video/x-raw,format=BGR");
  GstBuffer* frame = Frame(in, w, h);
  bool ok = true;
  for (auto _ : st) {
    st.PauseTiming();
    g_usleep(G_USEC_PER_SEC / 30);
    st.ResumeTiming();
    ok = ok && gst_harness_push(harness, gst_buffer_ref(frame)) == GST_FLOW_OK;
    if (GstBuffer* converted = gst_harness_try_pull(harness))
      gst_buffer_unref(converted);
    else
      ok = false;
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * w * h);
  if (!ok) st.SkipWithError(("no frame came out of " + launch).c_str());
  gst_buffer_unref(frame);
  gst_harness_teardown(harness);
}

void RegisterAll() {
  constexpr const char* kBgr = "video/x-raw,format=BGR";
  // bayer2rgb writes 32-bit pixels only; videoconvert takes them to BGR where BGR is needed.
  const Input bayer{"video/x-bayer", "bggr", false};
  for (const char* kernel : {"3x3", "5x5"}) {
    const std::string kase = std::string("Gst") + kernel;
    Register(kase, "tarvik", [=](benchmark::State& st, int w, int h) {
      Convert(st, std::string("tarvikconvert kernel=") + kernel, bayer, kBgr, w, h);
    });
    // A frame's time on 1, 2 and 4 threads: the latency of a live stream's frame.
    for (int threads : {1, 2, 4}) {
      Register(kase, "tarvik_" + std::to_string(threads), [=](benchmark::State& st, int w, int h) {
        Convert(st,
                std::string("tarvikconvert kernel=") + kernel +
                    " n-threads=" + std::to_string(threads),
                bayer, kBgr, w, h);
      });
    }
    Register(kase, "tarvik_threads", [=](benchmark::State& st, int w, int h) {
      Convert(st,
              std::string("tarvikconvert kernel=") + kernel +
                  " n-threads=" + std::to_string(MachineThreadCount()),
              bayer, kBgr, w, h);
    });
    Register(kase, "bayer2rgb", [=](benchmark::State& st, int w, int h) {
      Convert(st, "bayer2rgb", bayer, "video/x-raw,format=BGRx", w, h);
    });
    Register(kase, "bayer2rgb_vc", [=](benchmark::State& st, int w, int h) {
      Convert(st, "bayer2rgb ! video/x-raw,format=BGRx ! videoconvert n-threads=1", bayer, kBgr, w,
              h);
    });
  }
  // The default thread count against fixed ones, frames arriving as a camera sends them.
  for (const char* kernel : {"3x3", "5x5"}) {
    const std::string ours = std::string("tarvikconvert kernel=") + kernel;
    for (const char* threads : {"", "1", "2", "4"}) {
      const std::string launch = *threads ? ours + " n-threads=" + threads : ours;
      Register(std::string("Live") + kernel, *threads ? std::string("tarvik_") + threads : "tarvik",
               [=](benchmark::State& st, int w, int h) { LiveConvert(st, launch, bayer, w, h); });
    }
  }
  const struct {
    const char* kase;
    Input input;
  } yuv[] = {{"GstUYVY", {"video/x-raw", "UYVY", false}},
             {"GstIYU1", {"video/x-raw", "IYU1", false}},
             {"GstIYU2", {"video/x-raw", "IYU2", false}},
             {"GstGRAY16", {"video/x-raw", "GRAY16_BE", true}}};
  for (const auto& y : yuv) {
    const Input in = y.input;
    Register(y.kase, "tarvik", [=](benchmark::State& st, int w, int h) {
      Convert(st, "tarvikconvert data-bits=12", in, kBgr, w, h);
    });
    Register(y.kase, "videoconvert", [=](benchmark::State& st, int w, int h) {
      Convert(st, "videoconvert n-threads=1", in, kBgr, w, h);
    });
  }
}

}  // namespace
}  // namespace tarvik_bench

int main(int argc, char** argv) {
  return tarvik_bench::RunWithRatioTable(argc, argv, [] {
    gst_init(nullptr, nullptr);
    if (!tarvik_gst::RegisterStaticPlugin() || !tarvik_bench::RegisterFrameCopyElement())
      std::abort();
    benchmark::AddCustomContext("gstreamer", gst_version_string());
    tarvik_bench::RegisterAll();
    tarvik_bench::RegisterPipelineBenchmarks();
  });
}
