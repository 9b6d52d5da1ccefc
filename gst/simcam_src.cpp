/*
 * A live GStreamer source that renders frames of a simulated camera and stamps them from a frame
 * counter. The profile property selects a camera, Start pins it for the run, SetCaps puts it into
 * the negotiated mode, and Fill then renders each frame into a scratch buffer and copies it row by
 * row into the pipeline's buffer. The selected camera and its name are guarded by a mutex. The
 * pinned camera, mode and counter are not, and rely on the order start, caps, fill, stop.
 */
#include "simcam_src.h"

#include <gst/video/video.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "converter.h"
#include "iidc_rates.h"
#include "frame_pool.h"
#include "input_caps.h"
#include "pixel_kinds.h"
#include "profiles.h"
#include "red_blue.h"
#include "sim_camera.h"

GST_DEBUG_CATEGORY_STATIC(simcam_src_debug);
#define GST_CAT_DEFAULT simcam_src_debug

namespace {

// GObject property ids start at 1, so PROP_0 only fills the unused zero.
enum Property { PROP_0, PROP_PROFILE };

constexpr const char* kDefaultProfile = "1.31";

// The value must be fresh from G_VALUE_INIT, as g_value_init refuses one that already has a type.
void SetRate(GValue* value, int32_t rate) {
  g_value_init(value, GST_TYPE_FRACTION);
  gst_value_set_fraction(value, int(iidc::RateNumerator(rate)), iidc::kRateDenominator);
}

// One fixed mode as dc1394src describes it: format, size and the list of its rates.
GstStructure* ModeStructure(const char* name, const char* format, const simcam::FixedMode& m) {
  GstStructure* s = gst_structure_new(name, "format", G_TYPE_STRING, format, "width", G_TYPE_INT,
                                      m.nWidth, "height", G_TYPE_INT, m.nHeight, nullptr);
  GValue rates = G_VALUE_INIT;
  gst_value_list_init(&rates, iidc::kRateCount);
  for (int32_t r = 0; r < iidc::kRateCount; ++r) {
    // Bit r of the mask stands for rate index r: a mask of 0x18 has bits 3 and 4 set, so the list
    // gets rates 3 and 4.
    if (!(m.dwRateMask >> r & 1)) continue;
    GValue v = G_VALUE_INIT;
    SetRate(&v, r);
    // The list takes over the contents of v, so v must not be unset here; the structure takes over
    // the list in the same way below.
    gst_value_list_append_and_take_value(&rates, &v);
  }
  gst_structure_take_value(s, "framerate", &rates);
  return s;
}

}  // namespace

// The camera behind the element: chosen by the profile, streaming one negotiated mode.
class SimcamStream {
 public:
  // Any thread, while the element is not streaming.
  void SetProfile(const char* name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_profileName = name ? name : "";
    simcam::ProfileId id;
    // An unknown name leaves no camera but keeps the text. Setting the property thus does not
    // fail; Start does, and quotes the name.
    m_camera.reset();
    if (simcam::ProfileFromName(m_profileName, &id))
      m_camera = std::make_shared<simcam::SimCamera>(id);
  }
  std::string ProfileName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_profileName;
  }

  // The camera's fixed modes, its default mode first (mono 8-bit ones as their mosaic first);
  // null for an unknown profile.
  GstCaps* Caps() const {
    // Holding a shared_ptr of its own keeps the camera and its profile alive through this call,
    // even if SetProfile replaces the camera meanwhile.
    std::shared_ptr<simcam::SimCamera> camera = Camera();
    if (!camera) return nullptr;
    const simcam::CameraProfile& p = camera->Profile();
    GstCaps* caps = gst_caps_new_empty();
    auto add = [&](const simcam::FixedMode& m) {
      const tarvik::PixelKind* kind = tarvik::FindPixelKind(m.nKind);
      if (!kind) return;
      // Mono frames carry the sensor's mosaic: offered as that first, so that a pipeline that
      // asks for nothing gets colour.
      if (m.nKind == tarvik::kY800) {
        gst_caps_append_structure(
            caps, ModeStructure("video/x-bayer", tarvik_gst::PatternName(p.nBayerPattern), m));
      }
      gst_caps_append_structure(caps, ModeStructure("video/x-raw", kind->gstFormat, m));
    };
    // An index beyond the list adds nothing here, and the loop below then adds all the modes in
    // their own order.
    if (p.nDefaultMode < p.fixedModes.size()) add(p.fixedModes[p.nDefaultMode]);
    for (size_t i = 0; i < p.fixedModes.size(); ++i)
      if (i != p.nDefaultMode) add(p.fixedModes[i]);
    return caps;
  }

  // The sensor's mosaic, -1 without a camera.
  int32_t Mosaic() const {
    std::shared_ptr<simcam::SimCamera> camera = Camera();
    return camera ? camera->Profile().nBayerPattern : -1;
  }

  int32_t DefaultRate() const {
    std::shared_ptr<simcam::SimCamera> camera = Camera();
    return camera ? camera->Profile().nDefaultRate : 0;
  }

  bool Start(std::string* why) {
    // The run keeps this reference, so a later SetProfile changes what Caps and Mosaic report but
    // not the camera that is rendering.
    m_streamingCamera = Camera();
    if (!m_streamingCamera) {
      *why =
          "unknown camera profile \"" + ProfileName() + "\" (1.31, 1.30, no-trigger or many-modes)";
      return false;
    }
    m_frame = 0;
    return true;
  }
  void Stop() { m_streamingCamera.reset(); }

  // Streaming thread: the camera switches to the mode of fixed caps.
  bool SetCaps(GstCaps* caps, std::string* why) {
    tarvik_gst::InputFormat in;
    if (!m_streamingCamera || !tarvik_gst::ReadInputCaps(caps, &in, why)) return false;
    const simcam::CameraProfile& p = m_streamingCamera->Profile();
    int num = 0, den = 1;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    // Rate -1 marks caps without a framerate or with a fraction that is no IIDC rate; both are
    // refused below.
    const int32_t rate = gst_structure_get_fraction(s, "framerate", &num, &den)
                             ? iidc::RateOfFraction(num, den)
                             : -1;
    simcam::FormatRequest request;
    request.nKind = in.kind;
    request.nWidth = in.width;
    request.nHeight = in.height;
    request.llFrameInterval = rate >= 0 ? iidc::RateInterval(rate, p.bIntervalsRoundedUp) : 0;
    // SetFormat comes last in the chain, so the camera is asked to switch only after byte order,
    // rate and mosaic have passed. The zero interval of an unknown rate never reaches it.
    if (in.littleEndian || rate < 0 || (in.capsPattern >= 0 && in.capsPattern != p.nBayerPattern) ||
        !simcam::Succeeded(m_streamingCamera->SetFormat(request, false))) {
      *why = "the camera has no such mode";
      return false;
    }
    // ReadInputCaps fills info for video/x-raw only. Bayer samples are one byte each, so GRAY8 of
    // the same size describes the frame, and FrameBytes and the mapping in Fill can use it.
    if (in.capsPattern >= 0)
      gst_video_info_set_format(&in.info, GST_VIDEO_FORMAT_GRAY8, in.width, in.height);
    // The members change only once the camera has accepted the mode; refused caps leave the
    // previous mode's values in place.
    m_input = in;
    // Nanoseconds per frame, rounded down: 30/1 gives 33333333 and 15/8 gives 533333333.
    m_interval = gst_util_uint64_scale_int(GST_SECOND, den, num);
    // Sized for padded rows, the layout that CopyRows steps through; Fill requires RenderFrame to
    // return exactly this size.
    m_scratch.resize(
        size_t(tarvik::FrameBytes(in.kind, in.width, in.height, tarvik::RowLayout::kPadded)));
    return true;
  }

  size_t FrameBytes() const { return GST_VIDEO_INFO_SIZE(&m_input.info); }
  // Zero until caps have been set, which Query uses to tell whether a latency is known.
  GstClockTime Interval() const { return m_interval; }

  // The next frame into `buffer`, stamped with its time on the pipeline clock.
  GstFlowReturn Fill(GstElement* element, GstBuffer* buffer) {
    // A camera sends on: frames a slow pipeline did not take are gone.
    if (GstClock* clock = gst_element_get_clock(element)) {
      // The clock is read before the base time is subtracted to get the running time;
      // gst_element_get_clock returned a reference, which is dropped below.
      const GstClockTime time = gst_clock_get_time(clock),
                         base = gst_element_get_base_time(element);
      gst_object_unref(clock);
      // Testing time > base first keeps the unsigned subtraction from wrapping. The counter only
      // moves forward: with an interval of 33333333 ns and m_frame 3, a running time of 200 ms is
      // past 4 intervals, so m_frame becomes 6 and frames 3 to 5 are skipped.
      if (time > base && time - base > (m_frame + 1) * m_interval)
        m_frame = (time - base) / m_interval;
    }
    m_streamingCamera->AcquireFrame();
    if (m_streamingCamera->RenderFrame(m_scratch.data(), m_scratch.size(), m_frame) !=
        m_scratch.size()) {
      GST_ELEMENT_ERROR(element, STREAM, FAILED, ("the camera sent no frame"), (nullptr));
      return GST_FLOW_ERROR;
    }
    GstVideoFrame out;
    // The mapping honours a GstVideoMeta on the buffer, so the stride must be read from the mapped
    // frame and not computed from the width.
    if (!gst_video_frame_map(&out, &m_input.info, buffer, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    CopyRows(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&out, 0)),
             GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0));
    gst_video_frame_unmap(&out);
    // Times and offsets both derive from the counter, so skipped frames show as a gap in both.
    // GetTimes reads this stamp and the duration.
    GST_BUFFER_PTS(buffer) = m_frame * m_interval;
    GST_BUFFER_DURATION(buffer) = m_interval;
    GST_BUFFER_OFFSET(buffer) = m_frame;
    GST_BUFFER_OFFSET_END(buffer) = m_frame + 1;
    ++m_frame;
    return GST_FLOW_OK;
  }

 private:
  // The lock covers only the copying of the pointer; callers use the camera after it is released.
  std::shared_ptr<simcam::SimCamera> Camera() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_camera;
  }

  // The camera's frame in GStreamer's layout. Its RGB24 is a bottom-up BGR DIB; GStreamer's
  // RGB is top-down red, green, blue, as IIDC cameras send it.
  void CopyRows(uint8_t* dst, int64_t dstStride) const {
    // The source stride is the core's and the destination stride the buffer's; they may differ, so
    // rows are copied one at a time and only their pixel bytes are written.
    const int32_t w = m_input.width, h = m_input.height;
    const int64_t stride = tarvik::SourceRowStride(m_input.kind, w);
    const size_t rowBytes = size_t(tarvik::SourceRowBytes(m_input.kind, w));
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* to = dst + y * dstStride;
      if (m_input.kind != tarvik::kRGB24) {
        std::memcpy(to, m_scratch.data() + y * stride, rowBytes);
        continue;
      }
      tarvik_gst::CopyExchangingRedAndBlue(m_scratch.data() + (h - 1 - y) * stride, to, w);
    }
  }

  mutable std::mutex m_lock;  // m_profileName, m_camera
  std::string m_profileName;
  std::shared_ptr<simcam::SimCamera> m_camera;

  // The streaming thread's.
  std::shared_ptr<simcam::SimCamera> m_streamingCamera;
  tarvik_gst::InputFormat m_input;
  GstClockTime m_interval = 0;
  // Number of the next frame to send; it also selects the scene that RenderFrame draws.
  uint64_t m_frame = 0;
  std::vector<uint8_t> m_scratch;
};

// GObject allocates this struct as raw zeroed memory and runs no C++ constructors, so the C++
// state sits behind a pointer: created in gst_simcam_src_init, deleted in Finalize. The parent
// must stay the first member for the GObject casts to work.
struct _GstSimcamSrc {
  GstPushSrc parent;
  SimcamStream* stream;
};

G_DEFINE_TYPE(GstSimcamSrc, gst_simcam_src, GST_TYPE_PUSH_SRC)

namespace {

SimcamStream& StreamOf(gpointer object) { return *GST_SIMCAM_SRC(object)->stream; }

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  if (id == PROP_PROFILE) {
    // The camera is chosen before it streams.
    GST_OBJECT_LOCK(object);
    // GST_STATE is read under the object lock, which is released before the warning and SetProfile
    // take place.
    const GstState state = GST_STATE(object);
    GST_OBJECT_UNLOCK(object);
    // Beyond READY means PAUSED or PLAYING, when caps may already have been negotiated from the
    // current profile's modes.
    if (state > GST_STATE_READY) {
      GST_WARNING_OBJECT(object, "the profile stays %s: it is changed in NULL or READY only",
                         StreamOf(object).ProfileName().c_str());
      return;
    }
    StreamOf(object).SetProfile(g_value_get_string(value));
  } else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id == PROP_PROFILE)
    g_value_set_string(value, StreamOf(object).ProfileName().c_str());
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void Finalize(GObject* object) {
  // Deleted before chaining up, since the instance must not be touched once the parent's finalize
  // has run.
  delete GST_SIMCAM_SRC(object)->stream;
  G_OBJECT_CLASS(gst_simcam_src_parent_class)->finalize(object);
}

GstCaps* GetCaps(GstBaseSrc* src, GstCaps* filter) {
  GstCaps* caps = StreamOf(src).Caps();
  // With an unknown profile the template's caps stand in, so a caps query still gets an answer;
  // Start is what reports the profile.
  if (!caps) caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(src));
  return tarvik_gst::Filtered(caps, filter);
}

// The first mode offered, at the camera's default rate when it has it.
GstCaps* Fixate(GstBaseSrc* src, GstCaps* caps) {
  // Truncating keeps only the first structure, so the order of the offered caps decides the mode.
  // Both calls take over the caps passed in, hence the reassignment.
  caps = gst_caps_truncate(gst_caps_make_writable(caps));
  GstStructure* s = gst_caps_get_structure(caps, 0);
  // Rate index r is 15 * 2^r / 8 frames per second: index 3 gives 120/8 = 15 and index 4 gives
  // 240/8 = 30. If the mode lacks that rate, the nearest in its list is taken.
  gst_structure_fixate_field_nearest_fraction(s, "framerate", 15 << StreamOf(src).DefaultRate(), 8);
  return GST_BASE_SRC_CLASS(gst_simcam_src_parent_class)->fixate(src, caps);
}

gboolean SetCaps(GstBaseSrc* src, GstCaps* caps) {
  std::string why;
  if (!StreamOf(src).SetCaps(caps, &why)) {
    GST_ELEMENT_ERROR(src, CORE, NEGOTIATION, ("simcamsrc refuses the caps: %s", why.c_str()),
                      ("%" GST_PTR_FORMAT, caps));
    return FALSE;
  }
  return TRUE;
}

gboolean Start(GstBaseSrc* src) {
  std::string why;
  if (StreamOf(src).Start(&why)) return TRUE;
  GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("%s", why.c_str()), (nullptr));
  return FALSE;
}

gboolean Stop(GstBaseSrc* src) {
  // Only the run's reference goes; the selected camera remains for the next Start.
  StreamOf(src).Stop();
  return TRUE;
}

// Frames are sent when their time comes.
void GetTimes(GstBaseSrc*, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
  *start = GST_BUFFER_PTS(buffer);
  *end = *start + GST_BUFFER_DURATION(buffer);
}

// A frame is whole one frame time after it starts; it may then wait as long as downstream
// likes (every frame is a buffer of its own, never written over).
// The camera tells its mosaic.
gboolean Query(GstBaseSrc* src, GstQuery* query) {
  // Before caps are set the interval is zero and the query falls through to the parent class.
  // Afterwards the minimum latency is one frame interval, e.g. 33333333 ns at 30/1, with no
  // maximum.
  if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY && StreamOf(src).Interval()) {
    gst_query_set_latency(query, TRUE, StreamOf(src).Interval(), GST_CLOCK_TIME_NONE);
    return TRUE;
  }
  if (tarvik_gst::AnswerCameraMosaic(query, StreamOf(src).Mosaic())) return TRUE;
  return GST_BASE_SRC_CLASS(gst_simcam_src_parent_class)->query(src, query);
}

// Frames come from a pool: downstream's when it offers one, else a pool of frames of ours.
gboolean DecideAllocation(GstBaseSrc* src, GstQuery* query) {
  // The buffer size comes from the negotiated info, so caps must have been set. The pool is
  // settled before the parent's decide_allocation works on the same query.
  if (!tarvik_gst::DecideFramePool(query, guint(StreamOf(src).FrameBytes()))) {
    GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("no buffer pool for the frames"), (nullptr));
    return FALSE;
  }
  return GST_BASE_SRC_CLASS(gst_simcam_src_parent_class)->decide_allocation(src, query);
}

GstFlowReturn Fill(GstPushSrc* src, GstBuffer* buffer) {
  return StreamOf(src).Fill(GST_ELEMENT(src), buffer);
}

// The template names what any profile may send; the pad offers the chosen profile's modes.
GstCaps* TemplateCaps() {
  // Built while the class is set up, when no instance and so no profile exists; it therefore uses
  // the full tables of kinds and rates.
  GstCaps* caps = gst_caps_new_empty();
  GValue formats = G_VALUE_INIT;
  gst_value_list_init(&formats, tarvik::kPixelKindCount);
  for (const tarvik::PixelKind& k : tarvik::kPixelKinds) {
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_TYPE_STRING);
    g_value_set_string(&v, k.gstFormat);
    gst_value_list_append_and_take_value(&formats, &v);
  }
  GValue rates = G_VALUE_INIT;
  gst_value_list_init(&rates, iidc::kRateCount);
  for (int32_t r = 0; r < iidc::kRateCount; ++r) {
    GValue v = G_VALUE_INIT;
    SetRate(&v, r);
    gst_value_list_append_and_take_value(&rates, &v);
  }
  for (const char* name : {"video/x-raw", "video/x-bayer"}) {
    GstStructure* s =
        gst_structure_new(name, "width", GST_TYPE_INT_RANGE, 1, tarvik::kMaxDimension, "height",
                          GST_TYPE_INT_RANGE, 1, tarvik::kMaxDimension, nullptr);
    // gst_structure_set_value copies, so both structures can share one rate list, and the two
    // lists are unset after the loop.
    gst_structure_set_value(s, "framerate", &rates);
    // The video/x-bayer structure carries no format field, which leaves it open to every mosaic
    // name.
    if (std::strcmp(name, "video/x-raw") == 0) gst_structure_set_value(s, "format", &formats);
    gst_caps_append_structure(caps, s);
  }
  g_value_unset(&formats);
  g_value_unset(&rates);
  return caps;
}

}  // namespace

static void gst_simcam_src_class_init(GstSimcamSrcClass* klass) {
  // The category must be registered before the first GST_WARNING_OBJECT of this element uses it.
  GST_DEBUG_CATEGORY_INIT(simcam_src_debug, "simcamsrc", 0, "the simulated IIDC camera");
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = SetProperty;
  gobject->get_property = GetProperty;
  gobject->finalize = Finalize;
  g_object_class_install_property(
      gobject, PROP_PROFILE,
      g_param_spec_string(
          "profile", "Camera profile", "The simulated camera: 1.31, 1.30, no-trigger or many-modes",
          kDefaultProfile,
          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Simulated IIDC camera", "Source/Video",
      "A simulated IIDC camera sending a moving test scene in its fixed modes and IIDC rates",
      "tarvik developers");
  // AddPadTemplate takes the caps, so they are not unreferenced here.
  tarvik_gst::AddPadTemplate(element, "src", GST_PAD_SRC, TemplateCaps());

  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->get_caps = GetCaps;
  base->fixate = Fixate;
  base->set_caps = SetCaps;
  base->start = Start;
  base->stop = Stop;
  base->get_times = GetTimes;
  base->query = Query;
  base->decide_allocation = DecideAllocation;
  GST_PUSH_SRC_CLASS(klass)->fill = Fill;
}

static void gst_simcam_src_init(GstSimcamSrc* self) {
  self->stream = new SimcamStream();
  // GObject does not apply a plain property's default by itself, so the camera is selected here
  // from the same constant that the property declares.
  self->stream->SetProfile(kDefaultProfile);
  // Being live, the source produces no buffers in PAUSED, and the base class waits on the clock
  // for the times GetTimes returns.
  gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
  // The segment must be in time format for the buffer timestamps to count as running times.
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
