// The elements in pipelines with GStreamer's own: rgb2bayer's mosaics of solid colours come back
// as those colours, and simcamsrc's frames of every kind through tarvikconvert equal the core's
// conversion of the same frames (kept by a tee).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gst_fixture.h"
#include "sim_camera.h"

namespace tarvik_gst_test {
namespace {

std::vector<uint8_t> RowsOf(GstSample* sample) {
  return OutputRows(gst_sample_get_buffer(sample), gst_sample_get_caps(sample));
}

// Each converted frame equals the core's conversion of the camera's frame the tee kept.
void ExpectConvertedLikeTheCore(PipelineRun& run, const Expected& expected, size_t frames) {
  // A sink name that does not match gives an empty list, which the size checks below then catch.
  const std::vector<GstSample*>& raw = run.Samples("raw");
  const std::vector<GstSample*>& out = run.Samples("out");
  ASSERT_EQ(raw.size(), frames);
  ASSERT_EQ(out.size(), frames);
  // One core converts all the frames in turn, just as the one element did.
  tarvik::ConverterState core;
  core.ApplySettings(CoreSettings(expected));
  for (size_t i = 0; i < frames; ++i) {
    // Frames are paired by their order of arrival. The samples are not swapped, so 16-bit sources
    // must be big-endian here.
    EXPECT_TRUE(RowsOf(out[i]) == CoreTopDown(core, FrameOfSample(raw[i]))) << "frame " << i;
    // Equal timestamps show that the two really are the same frame and that the element passes the
    // time on.
    EXPECT_EQ(GST_BUFFER_PTS(gst_sample_get_buffer(out[i])),
              GST_BUFFER_PTS(gst_sample_get_buffer(raw[i])));
  }
}

// Each branch has a queue and so a thread of its own. Without them the first appsink to wait in
// preroll would block the tee, and the other would never get its frame. The names "out" and "raw"
// are those ExpectConvertedLikeTheCore asks for.
std::string Tee(const std::string& source, const std::string& convert) {
  return source + " ! tee name=t ! queue ! " + convert +
         " ! appsink name=out sync=false  t. ! queue ! appsink name=raw sync=false";
}

TEST(Rgb2bayer, SolidColoursComeBackForEveryPatternAndKernel) {
  const struct {
    const char* name;
    uint8_t blue, green, red;
  } colours[] = {{"red", 0, 0, 255}, {"green", 0, 255, 0}, {"blue", 255, 0, 0}};
  const int w = 64, h = 48;
  for (const auto& p : kBayerPatterns) {
    for (const char* kernel : {"3x3", "5x5", "directional"}) {
      for (const auto& c : colours) {
        SCOPED_TRACE(std::string(p.name) + " " + kernel + " " + c.name);
        PipelineRun run(Tee("videotestsrc num-buffers=1 pattern=" + std::string(c.name) +
                                " ! video/x-raw,format=ARGB,width=64,height=48 ! rgb2bayer ! "
                                "video/x-bayer,format=" +
                                p.name,
                            std::string("tarvikconvert kernel=") + kernel));
        ASSERT_EQ(run.Error(), "");
        ExpectConvertedLikeTheCore(run, {p.pattern, tarvik::KernelNamed(kernel)}, 1);
        const std::vector<uint8_t> rows = RowsOf(run.Samples("out")[0]);
        // 3x3 and directional: a flat mosaic is its colour exactly. 5x5: its correction lifts
        // the missing colours at some sites (to 127 next to a saturated one), the colour stays
        // on top.
        const bool exact = std::string(kernel) != "5x5";
        const uint8_t want[3] = {c.blue, c.green, c.red};
        int wrong = 0;
        // The directional kernel has no border interpolation: every pixel counts.
        const bool whole = std::string(kernel) == "directional";
        for (int y = whole ? 0 : 2; y < (whole ? h : h - 2); ++y) {
          for (int x = whole ? 0 : 4; x < (whole ? w : w - 8); ++x) {
            const uint8_t* px = &rows[size_t(3 * (y * w + x))];
            for (int ch = 0; ch < 3; ++ch)
              wrong += exact || want[ch] ? px[ch] != want[ch] : px[ch] > 127;
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// Frames from simcamsrc of every kind the camera sends, the mono ones also as mosaics.
TEST(Simcamsrc, EveryKindThroughTarvikconvertEqualsTheCore) {
  // Each at the fastest rate its mode offers, to keep the test short.
  const struct {
    const char* caps;  // after "simcamsrc num-buffers=2 "
    const char* convert;
    Expected expected;
  } cases[] = {
      {"! video/x-raw,format=IYU2,width=160,height=120,framerate=60/1", "tarvikconvert", {}},
      {"! video/x-raw,format=UYVY,width=320,height=240,framerate=60/1", "tarvikconvert", {}},
      {"! video/x-raw,format=UYVY,width=640,height=480,framerate=30/1", "tarvikconvert", {}},
      {"! video/x-raw,format=IYU1,width=640,height=480,framerate=60/1", "tarvikconvert", {}},
      {"! video/x-raw,format=RGB,width=640,height=480,framerate=30/1", "tarvikconvert", {}},
      // GRAY8 and GRAY16 from a camera that tells its mosaic: bayer=auto takes it.
      {"! video/x-raw,format=GRAY8,width=320,height=240,framerate=60/1",
       "tarvikconvert",
       {tarvik::kRG_GB}},
      {"! video/x-raw,format=GRAY8,width=320,height=240,framerate=60/1",
       "tarvikconvert bayer=none",
       {}},
      {"! video/x-raw,format=GRAY8,width=320,height=240,framerate=60/1",
       "tarvikconvert bayer=bggr",
       {tarvik::kBG_GR}},
      {"! video/x-raw,format=GRAY8,width=640,height=480,framerate=60/1",
       "tarvikconvert bayer=rggb kernel=5x5",
       {tarvik::kRG_GB, tarvik::kKernel5x5}},
      {"! video/x-bayer,format=rggb,width=640,height=480,framerate=60/1",
       "tarvikconvert red-gain=1.25",
       {tarvik::kRG_GB, tarvik::kKernel3x3, 125}},
      {"! video/x-raw,format=GRAY16_BE,width=320,height=240,framerate=60/1",
       "tarvikconvert",
       {tarvik::kRG_GB}},
      {"! video/x-raw,format=GRAY16_BE,width=320,height=240,framerate=60/1",
       "tarvikconvert bayer=none",
       {}},
      // The 1.30 camera's mosaic is GB/RG.
      {"profile=1.30 ! video/x-raw,format=GRAY8,width=640,height=480,framerate=30/1",
       "tarvikconvert",
       {tarvik::kGB_RG}},
      {"! video/x-raw,format=GRAY16_BE,width=640,height=480,framerate=30/1",
       "tarvikconvert bayer=rggb kernel=5x5 data-bits=10",
       {tarvik::kRG_GB, tarvik::kKernel5x5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caps);
    PipelineRun run(Tee(std::string("simcamsrc num-buffers=2 ") + c.caps, c.convert));
    ASSERT_EQ(run.Error(), "");
    ExpectConvertedLikeTheCore(run, c.expected, 2);
  }
}

// simcamsrc's frames are the camera model's frames of the same number, in GStreamer's layout:
// RGB top-down in red, green, blue order (the model renders a bottom-up BGR DIB).
TEST(Simcamsrc, SendsTheCamerasFramesInGStreamersLayout) {
  const struct {
    const char* caps;
    tarvik::InputKind kind;
  } cases[] = {
      {"video/x-raw,format=RGB,width=640,height=480,framerate=30/1", tarvik::kRGB24},
      {"video/x-raw,format=IYU1,width=640,height=480,framerate=60/1", tarvik::kY411},
      {"video/x-bayer,format=rggb,width=320,height=240,framerate=60/1", tarvik::kY800},
      {"video/x-raw,format=GRAY16_BE,width=640,height=480,framerate=30/1", tarvik::kY160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caps);
    PipelineRun run(std::string("simcamsrc num-buffers=2 ! ") + c.caps +
                    " ! appsink name=out sync=false");
    ASSERT_EQ(run.Error(), "");
    ASSERT_EQ(run.Samples("out").size(), 2u);
    const GstFrame sent = FrameOfSample(run.Samples("out")[1]);
    simcam::SimCamera camera(simcam::ProfileId::kIidc131);
    simcam::FormatRequest mode;
    mode.nKind = c.kind;
    mode.nWidth = sent.width;
    mode.nHeight = sent.height;
    ASSERT_TRUE(simcam::Succeeded(camera.SetFormat(mode, false)));
    std::vector<uint8_t> model(
        size_t(tarvik::FrameBytes(c.kind, sent.width, sent.height, tarvik::RowLayout::kPadded)));
    const uint64_t number = GST_BUFFER_OFFSET(gst_sample_get_buffer(run.Samples("out")[1]));
    ASSERT_EQ(camera.RenderFrame(model.data(), model.size(), number), model.size());
    const int64_t modelStride = tarvik::SourceRowStride(c.kind, sent.width);
    const int64_t rowBytes = tarvik::SourceRowBytes(c.kind, sent.width);
    int wrongRows = 0;
    for (int32_t y = 0; y < sent.height; ++y) {
      const uint8_t* got = &sent.bytes[size_t(y * sent.stride)];
      std::vector<uint8_t> want(model.begin() + y * modelStride,
                                model.begin() + y * modelStride + rowBytes);
      if (c.kind == tarvik::kRGB24) {
        const uint8_t* dib = &model[size_t((sent.height - 1 - y) * modelStride)];
        for (int64_t i = 0; i < rowBytes; i += 3) {
          want[size_t(i)] = dib[i + 2];
          want[size_t(i + 1)] = dib[i + 1];
          want[size_t(i + 2)] = dib[i];
        }
      }
      wrongRows += !std::equal(want.begin(), want.end(), got);
    }
    EXPECT_EQ(wrongRows, 0);
  }
}

TEST(Simcamsrc, OffersTheProfilesFixedModesAtTheirRatesLiveAndTimestamped) {
  GstElement* src = gst_element_factory_make("simcamsrc", nullptr);
  ASSERT_NE(src, nullptr);
  GstPad* pad = gst_element_get_static_pad(src, "src");
  GstCaps* caps = gst_pad_query_caps(pad, nullptr);
  // The 1.31 profile: 12 fixed modes, the five mono-8 ones also as video/x-bayer rggb; the
  // default mode (GRAY8 640x480) first, as its mosaic.
  ASSERT_EQ(gst_caps_get_size(caps), 12u + 5u);
  for (guint i : {0u, 1u}) {
    gchar* first = gst_structure_to_string(gst_caps_get_structure(caps, i));
    EXPECT_STREQ(first, i == 0 ? "video/x-bayer, format=(string)rggb, width=(int)640, "
                                 "height=(int)480, framerate=(fraction){ 15/8, 15/4, 15/2, 15/1, "
                                 "30/1, 60/1 };"
                               : "video/x-raw, format=(string)GRAY8, width=(int)640, "
                                 "height=(int)480, framerate=(fraction){ 15/8, 15/4, 15/2, 15/1, "
                                 "30/1, 60/1 };");
    g_free(first);
  }
  GstCaps* bayer = gst_caps_from_string("video/x-bayer,format=rggb,width=1600,height=1200");
  EXPECT_TRUE(gst_caps_can_intersect(bayer, caps));
  gst_caps_unref(bayer);
  gst_caps_unref(caps);
  g_object_set(src, "profile", "many-modes", nullptr);
  caps = gst_pad_query_caps(pad, nullptr);
  EXPECT_GT(gst_caps_get_size(caps), 17u);
  gst_caps_unref(caps);
  gst_object_unref(pad);
  gst_object_unref(src);

  // Live: frames one frame time apart on the pipeline clock, at the default rate.
  PipelineRun run("simcamsrc num-buffers=4 ! appsink name=out sync=false");
  ASSERT_EQ(run.Error(), "");
  const std::vector<GstSample*>& out = run.Samples("out");
  ASSERT_EQ(out.size(), 4u);
  gchar* text = gst_caps_to_string(gst_sample_get_caps(out[0]));
  EXPECT_STREQ(text,
               "video/x-bayer, format=(string)rggb, width=(int)640, height=(int)480, "
               "framerate=(fraction)30/1");
  g_free(text);
  const GstClockTime interval = GST_SECOND / 30;
  for (size_t i = 1; i < out.size(); ++i) {
    GstBuffer* a = gst_sample_get_buffer(out[i - 1]);
    GstBuffer* b = gst_sample_get_buffer(out[i]);
    EXPECT_EQ(GST_BUFFER_DURATION(b), interval);
    EXPECT_EQ((GST_BUFFER_PTS(b) - GST_BUFFER_PTS(a)) % interval, 0u);
    EXPECT_GT(GST_BUFFER_PTS(b), GST_BUFFER_PTS(a));
  }
}

// A live source's latency: a frame is late by one frame time at least, and it may wait
// longer (nothing overwrites a frame it sent), so a sink's processing deadline fits in.
TEST(Simcamsrc, ReportsLatencyASyncingSinkCanMeet) {
  for (const char* sink : {"fakesink sync=true", "fakesink sync=true processing-deadline=40000000",
                           "queue ! fakesink sync=true"}) {
    SCOPED_TRACE(sink);
    PipelineRun run(std::string("simcamsrc num-buffers=6 ! video/x-raw,framerate=60/1 ! ") + sink);
    EXPECT_EQ(run.Error(), "");
    EXPECT_TRUE(run.Warnings().empty()) << testing::PrintToString(run.Warnings());
  }
  GstElement* pipeline = gst_parse_launch(
      "simcamsrc name=src ! video/x-raw,framerate=30/1 ! fakesink name=sink", nullptr);
  ASSERT_NE(pipeline, nullptr);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstPad* pad = gst_element_get_static_pad(camera, "src");
  for (int i = 0; i < 500 && !gst_pad_has_current_caps(pad); ++i) g_usleep(10000);
  gst_object_unref(pad);
  GstQuery* latency = gst_query_new_latency();
  ASSERT_TRUE(gst_element_query(camera, latency));
  gboolean live = FALSE;
  GstClockTime min = 0, max = 0;
  gst_query_parse_latency(latency, &live, &min, &max);
  EXPECT_TRUE(live);
  EXPECT_EQ(min, GST_SECOND / 30);
  EXPECT_EQ(max, GST_CLOCK_TIME_NONE);
  gst_query_unref(latency);
  gst_object_unref(camera);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// A camera sends on while the pipeline is late: the frames it could not take are gone, and the
// next one is the camera's frame of that moment, stamped with its own time (basesrc shifts
// every stamp by the running time of the first).
TEST(Simcamsrc, SkipsTheFramesALatePipelineMissed) {
  PipelineRun run(
      "simcamsrc num-buffers=5 ! video/x-raw,format=GRAY8,width=320,height=240,framerate=60/1 "
      "! identity sleep-time=70000 ! appsink name=out sync=false");
  ASSERT_EQ(run.Error(), "");
  const std::vector<GstSample*>& out = run.Samples("out");
  ASSERT_EQ(out.size(), 5u);
  const GstClockTime interval = gst_util_uint64_scale_int(GST_SECOND, 1, 60);
  for (size_t i = 1; i < out.size(); ++i) {
    GstBuffer* a = gst_sample_get_buffer(out[i - 1]);
    GstBuffer* b = gst_sample_get_buffer(out[i]);
    // 70 ms apart at 60 frames a second: at least three frames were missed each time.
    EXPECT_GE(GST_BUFFER_OFFSET(b) - GST_BUFFER_OFFSET(a), 4u) << "frame " << i;
    EXPECT_EQ(GST_BUFFER_PTS(b) - GST_BUFFER_PTS(a),
              (GST_BUFFER_OFFSET(b) - GST_BUFFER_OFFSET(a)) * interval);
  }
}

// Frames come from a buffer pool, and the camera is not swapped while it streams.
TEST(Simcamsrc, SendsPooledFramesAndKeepsItsProfileWhileStreaming) {
  GstHarness* h = gst_harness_new("simcamsrc");
  gst_harness_use_systemclock(h);
  gst_harness_set_sink_caps_str(h, "video/x-raw,format=GRAY8,width=320,height=240");
  gst_harness_play(h);
  GstBuffer* frame = gst_harness_pull(h);
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->pool, nullptr);
  EXPECT_EQ(gst_buffer_get_size(frame), 320u * 240u);
  gst_buffer_unref(frame);
  g_object_set(h->element, "profile", "1.30", nullptr);
  gchar* profile = nullptr;
  g_object_get(h->element, "profile", &profile, nullptr);
  EXPECT_STREQ(profile, "1.31");
  g_free(profile);
  frame = gst_harness_pull(h);
  ASSERT_NE(frame, nullptr);
  gst_buffer_unref(frame);
  gst_harness_teardown(h);
}

TEST(Simcamsrc, RefusesAnUnknownProfileAndAModeTheCameraHasNot) {
  PipelineRun unknown("simcamsrc profile=1.99 num-buffers=1 ! appsink name=out sync=false");
  // This text is simcamsrc's own, so it is compared. For the two runs below it is enough that they
  // do not reach the end of the stream.
  EXPECT_NE(unknown.Error().find("unknown camera profile \"1.99\""), std::string::npos)
      << unknown.Error();
  PipelineRun noMode(
      "simcamsrc num-buffers=1 ! video/x-raw,format=UYVY,width=1600,height=1200 ! "
      "appsink name=out sync=false");
  EXPECT_NE(noMode.Error(), "");
  // The camera's mosaic is rggb, so a filter that asks for bggr leaves no mode to agree on.
  PipelineRun otherMosaic(
      "simcamsrc num-buffers=1 ! video/x-bayer,format=bggr ! appsink name=out sync=false");
  EXPECT_NE(otherMosaic.Error(), "");
}

// What a newcomer's pipelines negotiate when they ask for little: the camera's mosaic in
// colour, behind any sink and behind OpenCV's appsink; a size upstream may choose among is
// one the demosaic takes.
TEST(Negotiation, AskingLittleGetsTheCamerasMosaicInColour) {
  const struct {
    const char* pipeline;
    const char* camera;  // the caps the camera was asked for
    const char* out;
  } cases[] = {
      {"simcamsrc num-buffers=1 ! tee name=t ! queue ! tarvikconvert ! appsink name=out "
       "sync=false t. ! queue ! appsink name=raw sync=false",
       "video/x-bayer, format=(string)rggb, width=(int)640, height=(int)480, "
       "framerate=(fraction)30/1",
       "video/x-raw, format=(string)BGR, width=(int)640, height=(int)480, "
       "framerate=(fraction)30/1"},
      // The caps OpenCV's GStreamer back end gives its appsink.
      {"simcamsrc num-buffers=1 ! tee name=t ! queue ! tarvikconvert ! appsink name=out "
       "sync=false caps=\"video/x-raw,format=(string){BGR,GRAY8};video/x-bayer,format=(string){"
       "rggb,bggr,grbg,gbrg};image/jpeg\" t. ! queue ! appsink name=raw sync=false",
       "video/x-bayer, format=(string)rggb, width=(int)640, height=(int)480, "
       "framerate=(fraction)30/1",
       "video/x-raw, format=(string)BGR, width=(int)640, height=(int)480, "
       "framerate=(fraction)30/1"},
      {"simcamsrc num-buffers=1 ! video/x-raw,format=RGB ! tee name=t ! queue ! tarvikconvert ! "
       "appsink name=out sync=false caps=video/x-raw,format=BGR t. ! queue ! appsink name=raw "
       "sync=false",
       "video/x-raw, format=(string)RGB, width=(int)640, height=(int)480, "
       "framerate=(fraction)30/1",
       "video/x-raw, format=(string)BGR, width=(int)640, height=(int)480, "
       "framerate=(fraction)30/1"},
      {"videotestsrc num-buffers=1 ! video/x-raw,width=[321,400],height=240 ! rgb2bayer ! tee "
       "name=t ! queue ! tarvikconvert ! appsink name=out sync=false t. ! queue ! appsink "
       "name=raw sync=false",
       nullptr, "video/x-raw, format=(string)BGR, width=(int)322, height=(int)240"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pipeline);
    PipelineRun run(c.pipeline);
    ASSERT_EQ(run.Error(), "");
    ASSERT_EQ(run.Samples("out").size(), 1u);
    auto capsOf = [&](const char* sink) {
      gchar* text = gst_caps_to_string(gst_sample_get_caps(run.Samples(sink)[0]));
      std::string t = text;
      g_free(text);
      return t;
    };
    if (c.camera) {
      EXPECT_EQ(capsOf("raw"), c.camera);
    }
    EXPECT_EQ(capsOf("out").rfind(c.out, 0), 0u) << capsOf("out");
  }
}

// A refused size is said once, however often upstream offers the caps again.
TEST(RefusedCaps, OneErrorFromTarvikconvertPerRefusal) {
  for (const char* caps : {"video/x-raw,width=321,height=240 ! rgb2bayer",
                           "video/x-raw,format=GRAY8,width=9,height=240"}) {
    SCOPED_TRACE(caps);
    PipelineRun run(std::string("videotestsrc num-buffers=3 ! ") + caps +
                    " ! tarvikconvert name=c bayer=rggb ! appsink name=out sync=false");
    int ours = 0;
    for (const std::string& e : run.Errors()) ours += e.rfind("c: ", 0) == 0;
    EXPECT_EQ(ours, 1) << testing::PrintToString(run.Errors());
    EXPECT_NE(run.Error().find("the Bayer demosaic takes even widths"), std::string::npos)
        << run.Error();
  }
}

}  // namespace
}  // namespace tarvik_gst_test
