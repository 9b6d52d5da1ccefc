/*
 * Turns caps text into repeatable random frames, runs them through an element or a whole pipeline,
 * and works out what the core alone makes of the same bytes. LayoutOf reads size, stride and kind
 * from the caps, BufferOf wraps the resulting frame for GStreamer, and both Harness::Convert and
 * CoreTopDown end in packed rows of three bytes a pixel, top row first, so their results compare
 * directly. InitGstreamer has to run before the rest. A PipelineRun does all its work in its
 * constructor and then holds the samples, errors and warnings for the test to read.
 */
#include "gst_fixture.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

#include "elements.h"

// Under AddressSanitizer: whole stacks (GLib has no frame pointers), so that the one block GLib
// allocates while it loads and keeps for the whole run is told apart from a leak of ours.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
// The rule matches a function name anywhere in the allocation's stack, so it depends on the
// complete stacks asked for above.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }

namespace tarvik_gst_test {
namespace {

// The caps names of the core's kinds, written out here so that a wrong mapping in the plugin
// cannot agree with its test.
struct NamedKind {
  const char* format;
  tarvik::InputKind kind;
};
// Both GRAY16 byte orders share one kind, as the core has a single 16-bit input. The difference is
// made up by the swapSamples argument of CoreTopDown.
constexpr NamedKind kKinds[] = {
    {"UYVY", tarvik::kY422},  {"IYU1", tarvik::kY411},      {"IYU2", tarvik::kY444},
    {"GRAY8", tarvik::kY800}, {"GRAY16_BE", tarvik::kY160}, {"GRAY16_LE", tarvik::kY160},
    {"RGB", tarvik::kRGB24},
};

// An unlisted format fails the running test but still returns, with kInputNone, so the caller
// carries on.
tarvik::InputKind KindOfFormat(const char* format) {
  for (const NamedKind& k : kKinds)
    if (std::strcmp(k.format, format) == 0) return k.kind;
  ADD_FAILURE() << "no kind for " << format;
  return tarvik::kInputNone;
}

struct Layout {
  tarvik::InputKind kind;
  int32_t width, height;
  int64_t stride;  // GStreamer's own
  // The format to write into a GstVideoMeta. Bayer has no GstVideoFormat here, so GRAY8 stands in
  // with the same one byte a pixel.
  GstVideoFormat metaFormat;
};

// Expects fixed caps, as only the first structure is read and its fields are taken as single
// values. Bayer is worked out by hand because GstVideoInfo does not describe those caps; the core
// sees it as plain 8-bit samples.
Layout LayoutOf(GstCaps* caps) {
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  Layout l{};
  if (gst_structure_has_name(s, "video/x-bayer")) {
    EXPECT_TRUE(gst_structure_get_int(s, "width", &l.width));
    EXPECT_TRUE(gst_structure_get_int(s, "height", &l.height));
    l.kind = tarvik::kY800;
    // Rounds up to a multiple of 4: 38 gives 41 & ~3 = 40, and 40 stays 40.
    l.stride = (l.width + 3) & ~3;  // bayer2rgb's and rgb2bayer's rows
    l.metaFormat = GST_VIDEO_FORMAT_GRAY8;
    return l;
  }
  GstVideoInfo info;
  EXPECT_TRUE(gst_video_info_from_caps(&info, caps)) << gst_caps_to_string(caps);
  l.kind = KindOfFormat(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)));
  l.width = GST_VIDEO_INFO_WIDTH(&info);
  l.height = GST_VIDEO_INFO_HEIGHT(&info);
  l.stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  l.metaFormat = GST_VIDEO_INFO_FORMAT(&info);
  return l;
}

// The caller owns the returned caps. Text that does not parse is reported as a failure along with
// the text itself.
GstCaps* CapsOf(const std::string& text) {
  GstCaps* caps = gst_caps_from_string(text.c_str());
  EXPECT_NE(caps, nullptr) << text;
  return caps;
}

}  // namespace

// Registering comes after gst_init, which sets up the registry it needs. Without the plugin no
// test could make its element, so the program ends at once.
void InitGstreamer(int* argc, char*** argv) {
  gst_init(argc, argv);
  if (!tarvik_gst::RegisterStaticPlugin()) {
    fprintf(stderr, "cannot register the tarvik plugin\n");
    exit(1);
  }
}

// The caps are fully fixed, framerate included. The comma after the format is relied on: a test
// looks for "format=RGB," to recognise RGB input.
std::string RawCaps(const char* format, int32_t w, int32_t h) {
  return "video/x-raw,format=" + std::string(format) + ",width=" + std::to_string(w) +
         ",height=" + std::to_string(h) + ",framerate=30/1";
}

std::string BayerCaps(const char* pattern, int32_t w, int32_t h) {
  return "video/x-bayer,format=" + std::string(pattern) + ",width=" + std::to_string(w) +
         ",height=" + std::to_string(h) + ",framerate=30/1";
}

// The same caps, seed and extra stride give the same bytes. Padding is random as well, so a
// converter that reads it as pixels gives a wrong result instead of passing on zeros. GRAY8 at
// 37x7 with 12 extra has rows of 40 + 12 = 52 bytes, 364 in all.
GstFrame RandomFrame(const std::string& caps, uint32_t seed, int extraStride) {
  GstCaps* c = CapsOf(caps);
  const Layout l = LayoutOf(c);
  gst_caps_unref(c);
  GstFrame f{caps, l.kind, l.width, l.height, l.stride + extraStride, extraStride > 0, {}};
  f.bytes.resize(size_t(f.stride * f.height));
  std::mt19937_64 random(seed);
  for (size_t i = 0; i < f.bytes.size(); i += 8) {
    const uint64_t word = random();
    // The last word may be cut short: with 364 bytes the step at 360 copies only 4.
    std::memcpy(&f.bytes[i], &word, std::min<size_t>(8, f.bytes.size() - i));
  }
  return f;
}

GstFrame SwappedSamples(const GstFrame& frame, const std::string& caps) {
  GstFrame f = frame;
  f.caps = caps;
  // Runs over the whole buffer, padding included. Pairs line up with samples only while the stride
  // is even, as every row must then start at an even offset.
  for (size_t i = 0; i + 1 < f.bytes.size(); i += 2) std::swap(f.bytes[i], f.bytes[i + 1]);
  return f;
}

// The bytes are copied, so the buffer does not depend on the frame. The meta is added only on
// request; without it a reader falls back to the stride that the caps imply.
GstBuffer* BufferOf(const GstFrame& frame) {
  GstBuffer* buffer = gst_buffer_new_memdup(frame.bytes.data(), frame.bytes.size());
  if (frame.meta) {
    GstCaps* c = CapsOf(frame.caps);
    const Layout l = LayoutOf(c);
    gst_caps_unref(c);
    gsize offset[GST_VIDEO_MAX_PLANES] = {0};
    gint stride[GST_VIDEO_MAX_PLANES] = {gint(frame.stride)};
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, l.metaFormat, guint(l.width),
                                   guint(l.height), 1, offset, stride);
  }
  return buffer;
}

// For BGR or RGB only, since three bytes are taken for each pixel. Mapping as a video frame
// honours a stride carried by the buffer, and each row is then copied without its padding.
std::vector<uint8_t> OutputRows(GstBuffer* buffer, GstCaps* caps) {
  GstVideoInfo info;
  EXPECT_TRUE(gst_video_info_from_caps(&info, caps));
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    ADD_FAILURE() << "cannot map the output";
    return {};
  }
  const int32_t w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < h; ++y)
    rows.insert(rows.end(), data + y * stride, data + y * stride + 3 * w);
  gst_video_frame_unmap(&frame);
  return rows;
}

GstFrame FrameOfSample(GstSample* sample) {
  // Caps and buffer are borrowed from the sample, so neither is released here.
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  gchar* text = gst_caps_to_string(caps);
  const Layout l = LayoutOf(caps);
  GstFrame f{text, l.kind, l.width, l.height, l.stride, false, {}};
  g_free(text);
  // A stride stated by the buffer wins over the one worked out from the caps. The offset has to be
  // 0 because rows are later counted from the first byte.
  if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
    EXPECT_EQ(meta->offset[0], 0u);
    f.stride = meta->stride[0];
  }
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    ADD_FAILURE() << "cannot map a sample of " << f.caps;
    return f;
  }
  f.bytes.assign(map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  // CoreTopDown steps through the bytes by stride and height, so a shorter buffer is reported
  // here.
  EXPECT_GE(int64_t(f.bytes.size()), f.stride * f.height) << f.caps;
  return f;
}

// The caller applies the settings first; kind and size are set here for each frame. Rows are
// repacked from the frame's stride to the one the core expects, then converted and put in top-down
// order.
std::vector<uint8_t> CoreTopDown(tarvik::ConverterState& core, const GstFrame& frame,
                                 bool swapSamples) {
  const int32_t w = frame.width, h = frame.height;
  core.SetInputKind(frame.kind);
  EXPECT_TRUE(core.SetFrameSize(w, h));
  const int64_t stride = tarvik::SourceRowStride(frame.kind, w);
  const int64_t rowBytes = tarvik::SourceRowBytes(frame.kind, w);
  std::vector<uint8_t> packed(size_t(stride * h));
  for (int32_t r = 0; r < h; ++r) {
    std::memcpy(&packed[size_t(r * stride)], &frame.bytes[size_t(r * frame.stride)],
                size_t(rowBytes));
    if (swapSamples) {
      // Stops at the row's own bytes, so the exchange never runs on into the next row.
      for (int64_t i = r * stride; i + 1 < r * stride + rowBytes; i += 2)
        std::swap(packed[size_t(i)], packed[size_t(i + 1)]);
    }
  }
  std::vector<uint8_t> bottomUp(size_t(tarvik::OutputFrameBytes(w, h)));
  // The return value is the number of bytes written and must equal the whole output frame.
  EXPECT_EQ(core.ConvertFrame(packed.data(), packed.size(), bottomUp.data(), bottomUp.size()),
            bottomUp.size());
  const int64_t outStride = tarvik::DestStride(w);
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < h; ++y) {
    // The core writes the bottom row first, except for RGB24, which keeps its order. With 8 rows,
    // output row 0 is taken from row 7.
    const int32_t from = frame.kind == tarvik::kRGB24 ? y : h - 1 - y;
    const uint8_t* row = &bottomUp[size_t(from * outStride)];
    rows.insert(rows.end(), row, row + 3 * w);
  }
  return rows;
}

// A negative pattern means no demosaic. The pattern number is then set to 0, and bConvert alone
// says that it is not used.
tarvik::Settings CoreSettings(const Expected& e) {
  tarvik::Settings s;
  s.bConvert = e.pattern >= 0;
  s.nPattern = e.pattern >= 0 ? e.pattern : 0;
  s.nAlgorithm = e.kernel;
  s.nRGain = e.red;
  s.nGGain = e.green;
  s.nBGain = e.blue;
  s.nDataBits = e.dataBits;
  return s;
}

namespace {

// The element itself (gst_harness_new_parse would wrap it in a bin).
GstElement* ParseElement(const char* launchLine) {
  GError* error = nullptr;
  GstElement* e = gst_parse_launch(launchLine, &error);
  if (!e) {
    ADD_FAILURE() << launchLine << ": " << (error ? error->message : "?");
    g_clear_error(&error);
    // A launch line that fails is already recorded as a failure. A plain identity element then
    // lets the harness be built all the same.
    e = gst_element_factory_make("identity", nullptr);
  }
  return e;
}

}  // namespace

Harness::Harness(const char* launchLine)
    : m_harness(gst_harness_new_with_element(ParseElement(launchLine), "sink", "src")),
      m_bus(gst_bus_new()) {
  gst_object_unref(m_harness->element);  // the harness holds it
  // The element stands outside any pipeline, so it gets a bus of its own; MessageText reads its
  // errors and warnings from there.
  gst_element_set_bus(m_harness->element, m_bus);
}

Harness::~Harness() {
  gst_harness_teardown(m_harness);
  gst_object_unref(m_bus);
}

// Returns nothing both when the push fails and when the element drops the frame. The pull does not
// wait, so a dropped frame costs no time.
std::vector<uint8_t> Harness::Convert(const GstFrame& frame) {
  if (Push(frame) != GST_FLOW_OK) return {};
  GstBuffer* out = gst_harness_try_pull(m_harness);
  if (!out) return {};
  GstCaps* caps = OutputCaps();
  std::vector<uint8_t> rows = OutputRows(out, caps);
  gst_caps_unref(caps);
  gst_buffer_unref(out);
  return rows;
}

GstCaps* Harness::OutputCaps() const { return gst_pad_get_current_caps(m_harness->sinkpad); }

// Takes the oldest message of this type off the bus, or returns an empty string. Popping with a
// filter discards the other messages in front of it, so asking for an error loses any earlier
// warning.
std::string Harness::MessageText(GstMessageType type) {
  GstMessage* m = gst_bus_pop_filtered(m_bus, type);
  if (!m) return "";
  GError* error = nullptr;
  gchar* debug = nullptr;
  if (type == GST_MESSAGE_ERROR)
    gst_message_parse_error(m, &error, &debug);
  else
    gst_message_parse_warning(m, &error, &debug);
  std::string text = error ? error->message : "";
  g_clear_error(&error);
  g_free(debug);
  gst_message_unref(m);
  return text;
}

namespace {

// Where one appsink's samples go (appsink holds back EOS until its queue is pulled empty).
struct SinkTarget {
  std::mutex* lock;
  std::vector<GstSample*>* samples;
};

// Keeps a copy: some sources (aravissrc) free their buffers' memory when they stop.
GstFlowReturn KeepSample(GstAppSink* sink, gpointer data) {
  auto* target = static_cast<SinkTarget*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstBuffer* copy = gst_buffer_copy_deep(gst_sample_get_buffer(sample));
  GstSample* kept = gst_sample_new(copy, gst_sample_get_caps(sample), nullptr, nullptr);
  gst_buffer_unref(copy);
  gst_sample_unref(sample);
  std::lock_guard<std::mutex> hold(*target->lock);
  target->samples->push_back(kept);
  return GST_FLOW_OK;
}

// An error's or warning's "element: message (debug)".
std::string MessageText(GstMessage* m) {
  GError* e = nullptr;
  gchar* debug = nullptr;
  if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
    gst_message_parse_error(m, &e, &debug);
  else
    gst_message_parse_warning(m, &e, &debug);
  gchar* name = GST_MESSAGE_SRC(m) ? gst_object_get_name(GST_MESSAGE_SRC(m)) : nullptr;
  std::string text = std::string(name ? name : "?") + ": " + (e ? e->message : "?") + " (" +
                     (debug ? debug : "") + ")";
  g_free(name);
  g_clear_error(&e);
  g_free(debug);
  return text;
}

}  // namespace

PipelineRun::PipelineRun(const std::string& description, int timeoutSeconds) {
  GError* parseError = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
  // Parsing can return a pipeline and an error together, for instance when only part of the line
  // could be built. That counts as a failure too, and the partial pipeline is released.
  if (!pipeline || parseError) {
    m_errors.push_back(parseError ? parseError->message : "cannot make the pipeline");
    g_clear_error(&parseError);
    if (pipeline) gst_object_unref(pipeline);
    return;
  }
  // The callbacks hold plain pointers to this lock and to the targets. Both outlive their use,
  // because the pipeline is taken down before the constructor returns.
  std::mutex lock;
  std::vector<std::unique_ptr<SinkTarget>> targets;
  GstIterator* it = gst_bin_iterate_sinks(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    if (GST_IS_APP_SINK(e)) {
      gchar* name = gst_element_get_name(e);
      // Each target is allocated separately, so its address holds while the vector grows. Looking
      // up the name also creates the entry, so a sink that gets no samples still appears with an
      // empty list.
      targets.push_back(std::make_unique<SinkTarget>(SinkTarget{&lock, &m_samples[name]}));
      g_free(name);
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = KeepSample;
      gst_app_sink_set_callbacks(GST_APP_SINK(e), &callbacks, targets.back().get(), nullptr);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);

  GstBus* bus = gst_element_get_bus(pipeline);
  const bool started =
      gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  const GstClockTime wait = started ? GstClockTime(timeoutSeconds) * GST_SECOND : 0;
  // Until the end of stream or the first error; the warnings on the way are kept.
  const gint64 deadline = g_get_monotonic_time() + gint64(wait / GST_USECOND);
  GstMessage* m = nullptr;
  while (started) {
    const gint64 left = deadline - g_get_monotonic_time();
    // Past the deadline the timeout is 0, which still picks up a message that is already waiting.
    m = gst_bus_timed_pop_filtered(
        bus, left > 0 ? GstClockTime(left) * GST_USECOND : 0,
        GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
    if (!m || GST_MESSAGE_TYPE(m) != GST_MESSAGE_WARNING) break;
    m_warnings.push_back(MessageText(m));
    gst_message_unref(m);
  }
  // No message at all means that time ran out.
  if (!m && started)
    m_errors.push_back("no end of stream within " + std::to_string(timeoutSeconds) + " s");
  if (m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) m_errors.push_back(MessageText(m));
  if (m) gst_message_unref(m);
  // READY joins the streaming threads; every error they posted is on the bus then (NULL
  // flushes it).
  gst_element_set_state(pipeline, GST_STATE_READY);
  while ((m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING)))) {
    (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR ? m_errors : m_warnings).push_back(MessageText(m));
    gst_message_unref(m);
  }
  // A failed start usually posts its own error; this text is added only when none was found.
  if (!started && m_errors.empty()) m_errors.push_back("cannot start the pipeline");
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// The samples made by KeepSample are owned here, so a test may use them only while the run exists.
PipelineRun::~PipelineRun() {
  for (auto& named : m_samples)
    for (GstSample* s : named.second) gst_sample_unref(s);
}

}  // namespace tarvik_gst_test
