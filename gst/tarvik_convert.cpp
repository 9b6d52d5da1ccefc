#include "tarvik_convert.h"

#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "converter.h"
#include "demosaic.h"
#include "frame_pool.h"
#include "input_caps.h"
#include "red_blue.h"
#include "source_plane.h"
#include "white_balance.h"
#include "worker_pool.h"

GST_DEBUG_CATEGORY_STATIC(tarvik_convert_debug);
#define GST_CAT_DEFAULT tarvik_convert_debug

namespace {

using tarvik_gst::InputFormat;
using tarvik_gst::SourcePlane;

enum Property {
  PROP_0,
  PROP_BAYER,
  PROP_KERNEL,
  PROP_RED_GAIN,
  PROP_GREEN_GAIN,
  PROP_BLUE_GAIN,
  PROP_DATA_BITS,
  PROP_ONE_PUSH,
  PROP_N_THREADS,
};

constexpr int32_t kNoMosaic = -1;
constexpr int32_t kAutoMosaic = -2;  // the caps', else the camera's when it tells, else none
// data-bits: all 16 bits significant, shown grey (the samples are shifted to 10 bits first).
constexpr int32_t kFullRangeGrey = 116;
constexpr int kFullRangeShift = 16 - 10;
// The core bounds gain factors to 32767/1024; a gain of 32.0 reaches that bound.
constexpr double kMaxGain = 32.0;

int32_t GainSetting(double gain) { return int32_t(std::lround(gain * 100)); }
double GainOf(int32_t setting) { return setting / 100.0; }

std::string DemosaicRefusal(int32_t width, int32_t height) {
  return "the Bayer demosaic takes even widths of at least 10 and heights of at least 4, not " +
         std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// The element's C++ side: the core, what the caps say about the input, and the one-push
// notices. Properties change the core's settings from any thread; the caps and the frames
// arrive on the streaming thread.
class Conversion final : public tarvik::NoticeSink {
 public:
  explicit Conversion(GstTarvikConvert* owner) : m_owner(owner), m_state(nullptr, this) {}

  tarvik::Settings CurrentSettings() const { return m_state.ReadSettings(); }

  // The element's own choices beside the core's settings.
  struct Choices {
    int32_t bayer = kAutoMosaic;  // the bayer property
    bool onePushAsked = false;    // a one-push request is out and not yet answered
    bool fullRangeGrey = false;   // data-bits=16-grey (the core is given 10)
  };
  Choices CurrentChoices() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_choices;
  }

  // Threads asked for (any thread); the streaming thread starts them between frames.
  void SetThreads(int32_t threads) { m_threads = threads; }
  int32_t Threads() const { return m_threads; }

  // Changes the settings in one step, so that a frame sees all of a change or none of it
  // (between frames: the element's choices and the core's settings go together).
  // Change(tarvik::Settings&, Choices&).
  template <typename Change>
  void Update(Change change) {
    std::string grey;
    {
      std::lock_guard<std::mutex> frame(m_frameLock);
      std::lock_guard<std::mutex> lock(m_lock);
      tarvik::Settings s = m_state.ReadSettings();
      change(s, m_choices);
      if (CompleteLocked(s)) grey = DemosaicRefusal(m_input.width, m_input.height);
      m_state.ApplySettings(s);
    }
    if (!grey.empty()) {
      GST_ELEMENT_WARNING(m_owner, STREAM, FORMAT, ("%s: the frames stay grey", grey.c_str()),
                          (nullptr));
    }
  }

  // A new input (streaming thread), from a camera that told its mosaic or not (-1). False
  // with *why set when the core cannot take it.
  bool SetInput(const InputFormat& in, int32_t cameraMosaic, const GstVideoInfo& out,
                std::string* why) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cameraMosaic = cameraMosaic;
    const int32_t mosaic = MosaicLocked(in);
    if (mosaic != kNoMosaic && !tarvik::DemosaicSizeOk(in.width, in.height)) {
      *why = DemosaicRefusal(in.width, in.height);
      return false;
    }
    if (!m_state.SetFrameSize(in.width, in.height)) {
      *why =
          "no memory for frames of " + std::to_string(in.width) + "x" + std::to_string(in.height);
      return false;
    }
    m_deep = GST_VIDEO_INFO_FORMAT(&out) == GST_VIDEO_FORMAT_RGBA64_LE;
    if (m_deep && in.kind != tarvik::kY160) {
      *why = std::string(tarvik_gst::kDeepFormat) + " output is made from GRAY16 frames only";
      return false;
    }
    m_state.SetInputKind(in.kind);
    m_input = in;
    m_out = out;
    tarvik::Settings s = m_state.ReadSettings();
    CompleteLocked(s);
    m_state.ApplySettings(s);
    return true;
  }

  // One frame (streaming thread).
  GstFlowReturn Convert(GstBuffer* inbuf, GstBuffer* outbuf) {
    FollowThreads();
    SourcePlane src;
    if (!src.Map(m_input, inbuf)) {
      // Once a stream: a source that sends one short buffer usually sends many.
      if (!m_shortSaid) {
        GST_ELEMENT_WARNING(m_owner, STREAM, FORMAT,
                            ("a buffer smaller than its frame was dropped (and so will others "
                             "of this stream be)"),
                            ("%" GST_PTR_FORMAT, inbuf));
      }
      m_shortSaid = true;
      GST_DEBUG_OBJECT(m_owner, "dropped %" GST_PTR_FORMAT, inbuf);
      return GST_BASE_TRANSFORM_FLOW_DROPPED;
    }
    GstVideoFrame out;
    if (!gst_video_frame_map(&out, &m_out, outbuf, GST_MAP_WRITE)) {
      GST_ELEMENT_ERROR(m_owner, STREAM, FAILED, ("cannot write the output buffer"), (nullptr));
      return GST_FLOW_ERROR;
    }
    auto* dst = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&out, 0));
    const size_t dstBytes = out.map[0].size - size_t(dst - out.map[0].data);
    tarvik::FrameRefusal refusal;
    {
      std::lock_guard<std::mutex> frame(m_frameLock);
      if (m_deep)
        refusal = ConvertDeep(src, dst, GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0));
      else
        refusal = ConvertPlane(src, dst, dstBytes, GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0));
    }
    gst_video_frame_unmap(&out);
    // Messages and notices go out after the frame: their handlers may set properties.
    PostWhiteBalance();
    if (refusal == tarvik::FrameRefusal::kNone) return GST_FLOW_OK;
    GST_ELEMENT_ERROR(m_owner, STREAM, FAILED, ("%s", tarvik::FrameRefusalText(refusal)),
                      (nullptr));
    return GST_FLOW_ERROR;
  }

  // The stream ended (no frame is converting): the helper threads end, the warnings are said
  // again in the next stream.
  void EndStream() {
    m_state.SetThreads(1);
    m_threadsStarted = 1;
    m_shortSaid = false;
  }

  // The core tells, during a frame, that a one-push request ended; one request gets one
  // message (the core announces one that converges as it times out twice).
  void OnePushFinished(tarvik::WindowHandle, int32_t, int32_t red, int32_t green,
                       int32_t blue) override {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_choices.onePushAsked) return;
    m_choices.onePushAsked = false;
    tarvik::Settings s = m_state.ReadSettings();
    if (!s.bConvert) {
      // Without a mosaic there is nothing to balance: the request ends at once and keeps
      // the gains (the core would answer it on every frame with a fixed 1000).
      s.bOnePush = 0;
      m_state.ApplySettings(s);
      red = s.nRGain;
      green = s.nGGain;
      blue = s.nBGain;
    }
    m_balanced = {true, red, green, blue};
  }

 private:
  // The mosaic the core demosaics for this input: the caps', else for mono the property's
  // (auto: the camera's, when it told).
  int32_t MosaicLocked(const InputFormat& in) const {
    if (in.capsPattern != kNoMosaic) return in.capsPattern;
    if (!tarvik::IsMosaic(in.kind)) return kNoMosaic;
    return m_choices.bayer == kAutoMosaic ? m_cameraMosaic : m_choices.bayer;
  }

  // Fills in the fields the input and the bayer property decide. True when the input is a
  // mosaic of a size the demosaic cannot take (it stays grey).
  bool CompleteLocked(tarvik::Settings& s) const {
    const int32_t mosaic = MosaicLocked(m_input);
    s.bConvert = mosaic != kNoMosaic;
    if (s.bConvert) s.nPattern = mosaic;
    return s.bConvert && m_input.kind != tarvik::kInputNone &&
           !tarvik::DemosaicSizeOk(m_input.width, m_input.height);
  }

  // 0: what the core gives a live stream of this size (one thread below 2 MP). The machine's
  // budget keeps several elements in one process from running more threads than it has cores.
  void FollowThreads() {
    const int32_t wanted = m_threads;
    const int32_t threads =
        wanted ? wanted : tarvik::StreamingThreads(m_input.width, m_input.height);
    if (threads == m_threadsStarted) return;
    m_state.SetThreads(threads, &tarvik::ThreadBudget::Machine());
    m_threadsStarted = threads;
    GST_DEBUG_OBJECT(m_owner, "%d threads asked for, %d running", threads, m_state.Threads());
  }

  // The message and notices of a one-push request that ended in the last frame.
  void PostWhiteBalance() {
    Balanced b;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      b = m_balanced;
      m_balanced.done = false;
    }
    if (!b.done) return;
    GstStructure* gains = gst_structure_new(
        "tarvik-white-balance", "red-gain", G_TYPE_DOUBLE, GainOf(b.red), "green-gain",
        G_TYPE_DOUBLE, GainOf(b.green), "blue-gain", G_TYPE_DOUBLE, GainOf(b.blue), nullptr);
    GST_INFO_OBJECT(m_owner, "one-push white balance done: %" GST_PTR_FORMAT, gains);
    gst_element_post_message(GST_ELEMENT(m_owner),
                             gst_message_new_element(GST_OBJECT(m_owner), gains));
    for (const char* name : {"one-push", "red-gain", "green-gain", "blue-gain"})
      g_object_notify(G_OBJECT(m_owner), name);
  }

  // Source rows as the buffer has them; output rows top-down (the core turns converted rows
  // over for a negative stride). RGB in is BGR out here: RGB to RGB is passed through.
  // Under m_frameLock.
  tarvik::FrameRefusal ConvertPlane(const SourcePlane& src, uint8_t* dst, size_t dstBytes,
                                    int64_t dstStride) {
    if (m_input.kind == tarvik::kRGB24) {
      for (int32_t y = 0; y < m_input.height; ++y) {
        tarvik_gst::CopyExchangingRedAndBlue(src.data + y * src.stride, dst + y * dstStride,
                                             m_input.width);
      }
      return tarvik::FrameRefusal::kNone;
    }
    tarvik::FrameBuffers f;
    f.src = src.data;
    f.srcBytes = src.bytes;
    const int shift =
        m_input.kind == tarvik::kY160 && CurrentChoices().fullRangeGrey ? kFullRangeShift : 0;
    if (m_input.littleEndian || shift) {
      f.src = PreparedSamples(src, shift);
      f.srcBytes = m_prepared.size();
    }
    f.srcStride = src.stride;
    f.dst = dst;
    f.dstBytes = dstBytes;
    f.dstStride = -dstStride;
    return m_state.ConvertFrame(f).refusal;
  }

  // RGBA64_LE out of a GRAY16 frame, the samples' data bits kept (shifted up to 16, alpha
  // opaque): the mosaic demosaiced at 16 bits with the gains, or grey. No one-push here.
  // Under m_frameLock.
  tarvik::FrameRefusal ConvertDeep(const SourcePlane& src, uint8_t* dst, int64_t dstStride) {
    const tarvik::Settings s = m_state.ReadSettings();
    const int bits = CurrentChoices().fullRangeGrey || s.nDataBits == 16 ? 16 : s.nDataBits;
    const int32_t w = m_input.width, h = m_input.height;
    const int high = m_input.littleEndian ? 1 : 0;
    m_deepPlane.resize(size_t(w) * size_t(h));
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* from = src.data + r * src.stride;
      for (int32_t x = 0; x < w; ++x)
        m_deepPlane[size_t(r) * w + x] = uint16_t(from[2 * x + high] << 8 | from[2 * x + 1 - high]);
    }
    const bool mosaic = s.bConvert && tarvik::DemosaicTakes(s.nPattern, s.nAlgorithm);
    if (mosaic) {
      m_deepPixels.resize(size_t(3) * w * h);
      tarvik::DemosaicFrame16(tarvik::FactorsFromSettings(s.nRGain, s.nGGain, s.nBGain),
                              tarvik::PlaneRows16{m_deepPlane.data(), w},
                              tarvik::PixelRows16{m_deepPixels.data(), 3 * ptrdiff_t(w)}, w, h,
                              bits, s.nPattern, s.nAlgorithm);
    }
    const int up = 16 - bits;
    const unsigned top = (1u << bits) - 1;
    for (int32_t r = 0; r < h; ++r) {
      uint8_t* to = dst + r * dstStride;
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = size_t(r) * w + x;
        const unsigned grey = std::min<unsigned>(m_deepPlane[i], top);
        const uint16_t* bgr = mosaic ? &m_deepPixels[3 * i] : nullptr;
        const unsigned rgb[3] = {bgr ? bgr[2] : grey, bgr ? bgr[1] : grey, bgr ? bgr[0] : grey};
        for (int c = 0; c < 4; ++c) {
          const unsigned v = c < 3 ? rgb[c] << up : 0xFFFFu;
          to[8 * x + 2 * c] = uint8_t(v);
          to[8 * x + 2 * c + 1] = uint8_t(v >> 8);
        }
      }
    }
    return tarvik::FrameRefusal::kNone;
  }

  // GRAY16 rows as the core reads them: high byte first (GRAY16_LE swapped), shifted right.
  const uint8_t* PreparedSamples(const SourcePlane& src, int shift) {
    const int64_t rowBytes = tarvik::SourceRowBytes(m_input.kind, m_input.width);
    const int high = m_input.littleEndian ? 1 : 0;
    m_prepared.resize(size_t(src.stride * (m_input.height - 1) + rowBytes));
    for (int32_t r = 0; r < m_input.height; ++r) {
      const uint8_t* from = src.data + r * src.stride;
      uint8_t* to = m_prepared.data() + r * src.stride;
      for (int64_t i = 0; i + 1 < rowBytes; i += 2) {
        const unsigned sample = unsigned(from[i + high]) << 8 | from[i + 1 - high];
        to[i] = uint8_t(sample >> shift >> 8);
        to[i + 1] = uint8_t(sample >> shift);
      }
    }
    return m_prepared.data();
  }

  GstTarvikConvert* const m_owner;
  tarvik::ConverterState m_state;

  // Held by a frame's conversion and by a change of settings (never by messages or notices).
  std::mutex m_frameLock;
  mutable std::mutex m_lock;  // m_choices, m_balanced, and the writes of m_input
  Choices m_choices;
  struct Balanced {
    bool done = false;
    int32_t red = 0, green = 0, blue = 0;
  } m_balanced;                        // a one-push request ended, with these gains
  int32_t m_cameraMosaic = kNoMosaic;  // what upstream's camera told, for m_input
  InputFormat m_input;  // written under m_lock by the streaming thread, which reads it freely
  GstVideoInfo m_out{};
  std::vector<uint8_t> m_prepared;                  // GRAY16 frames as the core reads them
  bool m_deep = false;                              // RGBA64_LE output (the streaming thread's)
  std::vector<uint16_t> m_deepPlane, m_deepPixels;  // its samples and demosaiced pixels
  std::atomic<int32_t> m_threads{0};
  int32_t m_threadsStarted = 1;  // the streaming thread's: what the core was last given
  bool m_shortSaid = false;      // the streaming thread's: a short buffer was warned of
};

struct _GstTarvikConvert {
  GstBaseTransform parent;
  Conversion* conversion;
  GstCaps* refused;  // the caps last refused (upstream offers them again and again), or null
};

G_DEFINE_TYPE(GstTarvikConvert, gst_tarvik_convert, GST_TYPE_BASE_TRANSFORM)

GType gst_tarvik_bayer_get_type(void) {
  static const GEnumValue values[] = {
      {kAutoMosaic,
       "The caps' mosaic, else the camera's when it tells it (simcamsrc does), else grey", "auto"},
      {kNoMosaic, "No mosaic: grey", "none"},
      {tarvik::kBG_GR, "Rows blue-green, green-red", tarvik_gst::PatternName(tarvik::kBG_GR)},
      {tarvik::kGB_RG, "Rows green-blue, red-green", tarvik_gst::PatternName(tarvik::kGB_RG)},
      {tarvik::kGR_BG, "Rows green-red, blue-green", tarvik_gst::PatternName(tarvik::kGR_BG)},
      {tarvik::kRG_GB, "Rows red-green, green-blue", tarvik_gst::PatternName(tarvik::kRG_GB)},
      {0, nullptr, nullptr}};
  static const GType type = g_enum_register_static("GstTarvikBayer", values);
  return type;
}

GType gst_tarvik_kernel_get_type(void) {
  // The kernels' table, and the zero row that ends a GEnumValue list.
  static const std::vector<GEnumValue> values = [] {
    std::vector<GEnumValue> v;
    for (const tarvik::KernelRow& k : tarvik::kKernels)
      v.push_back({k.kernel, k.description, k.name});
    v.push_back({0, nullptr, nullptr});
    return v;
  }();
  static const GType type = g_enum_register_static("GstTarvikKernel", values.data());
  return type;
}

GType gst_tarvik_data_bits_get_type(void) {
  static const GEnumValue values[] = {
      {10, "10 significant bits (IIDC cameras, simcamsrc): bits 9 to 2 are shown", "10"},
      {12, "12 significant bits: bits 11 to 4 are shown", "12"},
      {14, "14 significant bits: bits 13 to 6 are shown", "14"},
      {16,
       "False colour of 16-bit samples: high byte as blue, low byte as green (a mosaic is read "
       "as 10 bits)",
       "16"},
      {kFullRangeGrey,
       "All 16 bits significant (GenICam Mono16, as aravissrc sends it): the high byte is "
       "shown, grey or demosaiced",
       "16-grey"},
      {0, nullptr, nullptr}};
  static const GType type = g_enum_register_static("GstTarvikDataBits", values);
  return type;
}

namespace {

Conversion& ConversionOf(gpointer object) { return *GST_TARVIK_CONVERT(object)->conversion; }

// The core's setting behind a property that is one; null for the others.
int32_t tarvik::Settings::*SettingOf(guint id) {
  switch (id) {
    case PROP_KERNEL:
      return &tarvik::Settings::nAlgorithm;
    case PROP_RED_GAIN:
      return &tarvik::Settings::nRGain;
    case PROP_GREEN_GAIN:
      return &tarvik::Settings::nGGain;
    case PROP_BLUE_GAIN:
      return &tarvik::Settings::nBGain;
    case PROP_DATA_BITS:
      return &tarvik::Settings::nDataBits;
    case PROP_ONE_PUSH:
      return &tarvik::Settings::bOnePush;
    default:
      return nullptr;
  }
}

// Gains are doubles (hundredths in the core), one-push a boolean, the others enums.
int32_t SettingFromValue(const GValue* value) {
  if (G_VALUE_HOLDS_DOUBLE(value)) return GainSetting(g_value_get_double(value));
  if (G_VALUE_HOLDS_BOOLEAN(value)) return g_value_get_boolean(value) ? 1 : 0;
  return g_value_get_enum(value);
}

void ValueFromSetting(int32_t setting, GValue* value) {
  if (G_VALUE_HOLDS_DOUBLE(value))
    g_value_set_double(value, GainOf(setting));
  else if (G_VALUE_HOLDS_BOOLEAN(value))
    g_value_set_boolean(value, setting != 0);
  else
    g_value_set_enum(value, setting);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  Conversion& c = ConversionOf(object);
  if (int32_t tarvik::Settings::*setting = SettingOf(id)) {
    c.Update([&](tarvik::Settings& s, Conversion::Choices& choices) {
      s.*setting = SettingFromValue(value);
      if (id == PROP_ONE_PUSH) choices.onePushAsked = s.bOnePush != 0;
      if (id == PROP_DATA_BITS) {
        choices.fullRangeGrey = s.nDataBits == kFullRangeGrey;
        if (choices.fullRangeGrey) s.nDataBits = 16 - kFullRangeShift;
      }
    });
  } else if (id == PROP_BAYER) {
    c.Update([&](tarvik::Settings&, Conversion::Choices& choices) {
      choices.bayer = g_value_get_enum(value);
    });
  } else if (id == PROP_N_THREADS) {
    c.SetThreads(int32_t(g_value_get_uint(value)));
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  Conversion& c = ConversionOf(object);
  if (id == PROP_DATA_BITS && c.CurrentChoices().fullRangeGrey)
    g_value_set_enum(value, kFullRangeGrey);
  else if (int32_t tarvik::Settings::*setting = SettingOf(id))
    ValueFromSetting(c.CurrentSettings().*setting, value);
  else if (id == PROP_BAYER)
    g_value_set_enum(value, c.CurrentChoices().bayer);
  else if (id == PROP_N_THREADS)
    g_value_set_uint(value, guint(c.Threads()));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void Finalize(GObject* object) {
  gst_caps_replace(&GST_TARVIK_CONVERT(object)->refused, nullptr);
  delete GST_TARVIK_CONVERT(object)->conversion;
  G_OBJECT_CLASS(gst_tarvik_convert_parent_class)->finalize(object);
}

GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                       GstCaps* filter) {
  GstCaps* other = tarvik_gst::TransformCaps(direction, caps, filter);
  GST_DEBUG_OBJECT(trans, "%s %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT,
                   direction == GST_PAD_SINK ? "sink" : "src", caps, other);
  return other;
}

// What the sink pad takes. Upstream that may choose among sizes (a filter) is offered the
// video/x-bayer sizes the demosaic takes; upstream that can only send another size, or asks
// without a filter (a link check), is told it may, so that such caps reach set_caps and are
// refused there with words (an empty answer fails the link or negotiation without saying why).
gboolean Query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
  if (!GST_BASE_TRANSFORM_CLASS(gst_tarvik_convert_parent_class)->query(trans, direction, query))
    return FALSE;
  if (direction != GST_PAD_SINK || GST_QUERY_TYPE(query) != GST_QUERY_CAPS) return TRUE;
  GstCaps *filter = nullptr, *result = nullptr;
  gst_query_parse_caps(query, &filter);
  gst_query_parse_caps_result(query, &result);
  if (filter && result && !gst_caps_is_empty(result)) return TRUE;
  GstCaps* downstream = gst_pad_peer_query_caps(GST_BASE_TRANSFORM_SRC_PAD(trans), nullptr);
  GstCaps* anySize = tarvik_gst::TransformCaps(GST_PAD_SRC, downstream, filter, false);
  gst_caps_unref(downstream);
  GST_DEBUG_OBJECT(trans, "any size for %" GST_PTR_FORMAT ": %" GST_PTR_FORMAT, filter, anySize);
  gst_query_set_caps_result(query, anySize);
  gst_caps_unref(anySize);
  return TRUE;
}

// Bytes of one frame of fixed caps in GStreamer's own layout.
bool FrameSize(GstCaps* caps, gsize* size) {
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(s, "video/x-bayer")) {
    int width, height;
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height))
      return false;
    *size = gsize(tarvik_gst::BayerRowStride(width) * height);
    return true;
  }
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps)) return false;
  *size = GST_VIDEO_INFO_SIZE(&info);
  return true;
}

// A frame gives a frame, whatever padding the input's GstVideoMeta describes.
gboolean TransformSize(GstBaseTransform*, GstPadDirection, GstCaps*, gsize, GstCaps* othercaps,
                       gsize* othersize) {
  return FrameSize(othercaps, othersize);
}

// What the camera upstream says its mosaic is, for mono input; -1 when it says nothing.
int32_t CameraMosaic(GstBaseTransform* trans, const InputFormat& in) {
  if (in.capsPattern != kNoMosaic || !tarvik::IsMosaic(in.kind)) return kNoMosaic;
  const int32_t mosaic = tarvik_gst::AskCameraMosaic(GST_BASE_TRANSFORM_SINK_PAD(trans));
  GST_DEBUG_OBJECT(trans, "the camera's mosaic: %s",
                   mosaic >= 0 ? tarvik_gst::PatternName(mosaic) : "none told");
  return mosaic;
}

gboolean SetCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* outcaps) {
  InputFormat in;
  GstVideoInfo out;
  std::string why;
  bool ok = tarvik_gst::ReadInputCaps(incaps, &in, &why);
  if (ok && !gst_video_info_from_caps(&out, outcaps)) {
    ok = false;
    why = "not an output format tarvikconvert writes";
  }
  if (ok) ok = ConversionOf(trans).SetInput(in, CameraMosaic(trans, in), out, &why);
  if (!ok) {
    // One refusal, one error.
    GstCaps*& refused = GST_TARVIK_CONVERT(trans)->refused;
    if (refused && gst_caps_is_equal(refused, incaps)) return FALSE;
    gst_caps_replace(&refused, incaps);
    GST_ELEMENT_ERROR(trans, CORE, NEGOTIATION, ("tarvikconvert refuses the caps: %s", why.c_str()),
                      ("%" GST_PTR_FORMAT, incaps));
    return FALSE;
  }
  GST_DEBUG_OBJECT(trans, "in %" GST_PTR_FORMAT " out %" GST_PTR_FORMAT, incaps, outcaps);
  return TRUE;
}

// Output frames from a pool (downstream's, or ours when it offers none).
gboolean DecideAllocation(GstBaseTransform* trans, GstQuery* query) {
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstVideoInfo info;
  if (!caps || !gst_video_info_from_caps(&info, caps) ||
      !tarvik_gst::DecideFramePool(query, guint(GST_VIDEO_INFO_SIZE(&info)))) {
    GST_ELEMENT_ERROR(trans, RESOURCE, SETTINGS, ("no buffer pool for the frames"), (nullptr));
    return FALSE;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_tarvik_convert_parent_class)->decide_allocation(trans, query);
}

// Upstream may send padded frames: we read their GstVideoMeta.
gboolean ProposeAllocation(GstBaseTransform*, GstQuery*, GstQuery* query) {
  gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  return TRUE;
}

// The stream's threads end; a new stream may be refused again, and says so.
gboolean Stop(GstBaseTransform* trans) {
  gst_caps_replace(&GST_TARVIK_CONVERT(trans)->refused, nullptr);
  ConversionOf(trans).EndStream();
  return TRUE;
}

GstFlowReturn Transform(GstBaseTransform* trans, GstBuffer* inbuf, GstBuffer* outbuf) {
  return ConversionOf(trans).Convert(inbuf, outbuf);
}

constexpr GParamFlags kFlags =
    GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);

}  // namespace

static void gst_tarvik_convert_class_init(GstTarvikConvertClass* klass) {
  GST_DEBUG_CATEGORY_INIT(tarvik_convert_debug, "tarvikconvert", 0,
                          "IIDC camera frames to BGR through the tarvik core");
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = SetProperty;
  gobject->get_property = GetProperty;
  gobject->finalize = Finalize;

  g_object_class_install_property(
      gobject, PROP_BAYER,
      g_param_spec_enum("bayer", "Bayer pattern",
                        "The colour mosaic of GRAY8 and GRAY16 input, named by its first two "
                        "rows (video/x-bayer input names its own in the caps)",
                        gst_tarvik_bayer_get_type(), kAutoMosaic, kFlags));
  g_object_class_install_property(
      gobject, PROP_KERNEL,
      g_param_spec_enum("kernel", "Demosaic kernel", "Interpolation of the Bayer mosaic",
                        gst_tarvik_kernel_get_type(), tarvik::kKernel3x3, kFlags));
  const struct {
    Property id;
    const char *name, *nick, *blurb;
  } gains[] = {
      {PROP_RED_GAIN, "red-gain", "Red gain", "Gain of red in the Bayer path (1.0 = unity)"},
      {PROP_GREEN_GAIN, "green-gain", "Green gain",
       "Gain of green in the Bayer path (1.0 = unity)"},
      {PROP_BLUE_GAIN, "blue-gain", "Blue gain", "Gain of blue in the Bayer path (1.0 = unity)"},
  };
  for (const auto& g : gains) {
    g_object_class_install_property(
        gobject, g.id, g_param_spec_double(g.name, g.nick, g.blurb, 0.0, kMaxGain, 1.0, kFlags));
  }
  g_object_class_install_property(
      gobject, PROP_DATA_BITS,
      g_param_spec_enum("data-bits", "Data bits",
                        "Significant bits of GRAY16 samples: the 8 highest of them are shown "
                        "(higher bits set wrap the picture into bands)",
                        gst_tarvik_data_bits_get_type(), 10, kFlags));
  g_object_class_install_property(
      gobject, PROP_ONE_PUSH,
      g_param_spec_boolean("one-push", "One-push white balance",
                           "Set TRUE to balance white on the next Bayer frames; reads FALSE "
                           "again when done, and the element posts a \"tarvik-white-balance\" "
                           "message with the gains",
                           FALSE, kFlags));
  g_object_class_install_property(
      gobject, PROP_N_THREADS,
      g_param_spec_uint("n-threads", "Threads",
                        "Threads a frame is converted on, in row bands (0 = automatic: one "
                        "below 2 megapixels, up to 4 above, within the machine's cores)",
                        0, tarvik::kMaxThreads, 0, kFlags));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "IIDC camera frame converter", "Filter/Converter/Video",
      "Converts IIDC camera frames (packed YUV 4:1:1, 4:2:2, 4:4:4, 8- and 16-bit mono, RGB) to "
      "BGR; demosaics Bayer frames with a 3x3, 5x5 or directional kernel, with gains and one-push "
      "white balance; 16-bit mono to RGBA64_LE with all its data bits when downstream asks",
      "tarvik developers");
  tarvik_gst::AddPadTemplate(element, "sink", GST_PAD_SINK, tarvik_gst::SinkTemplateCaps());
  tarvik_gst::AddPadTemplate(element, "src", GST_PAD_SRC, tarvik_gst::SourceTemplateCaps());

  GstBaseTransformClass* transform = GST_BASE_TRANSFORM_CLASS(klass);
  transform->passthrough_on_same_caps = TRUE;  // RGB to RGB
  transform->transform_caps = TransformCaps;
  transform->query = Query;
  transform->transform_size = TransformSize;
  transform->set_caps = SetCaps;
  transform->propose_allocation = ProposeAllocation;
  transform->decide_allocation = DecideAllocation;
  transform->transform = Transform;
  transform->stop = Stop;

  gst_type_mark_as_plugin_api(gst_tarvik_bayer_get_type(), GstPluginAPIFlags(0));
  gst_type_mark_as_plugin_api(gst_tarvik_kernel_get_type(), GstPluginAPIFlags(0));
  gst_type_mark_as_plugin_api(gst_tarvik_data_bits_get_type(), GstPluginAPIFlags(0));
}

static void gst_tarvik_convert_init(GstTarvikConvert* self) {
  self->conversion = new Conversion(self);
}
