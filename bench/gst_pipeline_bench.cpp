// The converters in a running pipeline, videotestsrc ! rgb2bayer ! CONVERTER ! fakesink, as
// gst-launch-1.0 runs them: frames per second of the whole pipeline in its steady state (the
// source and rgb2bayer run in the same thread, so their time is in every row). The copy row is
// the memory bound: the same pipeline with benchcopy, which writes a plain copy of a BGR frame
// into a pooled buffer, in place of the converter.
#include "gst_pipeline_bench.h"

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_common.h"

namespace tarvik_bench {
namespace {

// Frames that reached the sink, counted by its handoff signal.
struct Arrivals {
  std::mutex lock;
  std::condition_variable arrived;
  uint64_t frames = 0;
};

void OnHandoff(GstElement*, GstBuffer*, GstPad*, gpointer data) {
  auto* a = static_cast<Arrivals*>(data);
  {
    std::lock_guard<std::mutex> hold(a->lock);
    ++a->frames;
  }
  a->arrived.notify_one();
}

constexpr uint64_t kFramesPerIteration = 10;

void Pipeline(benchmark::State& st, const std::string& converter, int w, int h) {
  const std::string description =
      "videotestsrc ! video/x-raw,format=ARGB,width=" + std::to_string(w) +
      ",height=" + std::to_string(h) +
      ",framerate=30/1 ! rgb2bayer ! video/x-bayer,format=bggr ! " + converter +
      " ! fakesink name=sink sync=false signal-handoffs=true";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline || error) {
    st.SkipWithError(error ? error->message : "no pipeline");
    g_clear_error(&error);
    if (pipeline) gst_object_unref(pipeline);
    return;
  }
  Arrivals arrivals;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_signal_connect(sink, "handoff", G_CALLBACK(OnHandoff), &arrivals);
  gst_object_unref(sink);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Frames the pipeline takes until the next count (false when it stopped sending them).
  auto waitFor = [&](uint64_t count) {
    std::unique_lock<std::mutex> hold(arrivals.lock);
    return arrivals.arrived.wait_for(hold, std::chrono::seconds(10),
                                     [&] { return arrivals.frames >= count; });
  };
  bool ok = waitFor(2);  // negotiated, pools made, threads started
  uint64_t target = 2;
  for (auto _ : st) {
    target += kFramesPerIteration;
    if (ok) ok = waitFor(target);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (!ok) st.SkipWithError(("the pipeline stopped: " + description).c_str());
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(kFramesPerIteration) * w * h);
}

}  // namespace

void RegisterPipelineBenchmarks() {
  for (const char* kernel : {"3x3", "5x5"}) {
    const std::string kase = std::string("Pipe") + kernel;
    const std::string ours = std::string("tarvikconvert kernel=") + kernel;
    const struct {
      const char* impl;
      std::string converter;
    } rows[] = {
        {"tarvik", ours},
        {"tarvik_1", ours + " n-threads=1"},
        {"tarvik_2", ours + " n-threads=2"},
        {"tarvik_4", ours + " n-threads=4"},
        {"copy", "benchcopy"},
        {"bayer2rgb", "bayer2rgb ! video/x-raw,format=BGRx"},
        {"bayer2rgb_vc", "bayer2rgb ! video/x-raw,format=BGRx ! videoconvert n-threads=1 ! "
                         "video/x-raw,format=BGR"},
    };
    for (const auto& r : rows) {
      const std::string converter = r.converter;
      Register(kase, r.impl, [converter](benchmark::State& st, int w, int h) {
        Pipeline(st, converter, w, h);
      });
    }
  }
}

}  // namespace tarvik_bench
