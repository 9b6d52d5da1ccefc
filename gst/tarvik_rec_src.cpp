/*
 * Reads stored frames in order, converts each to the stream's layout and sends it with a time
 * derived from the recorded stamps. Start opens the reader and loads what timing, caps and buffer
 * size depend on, so callbacks that can run earlier check Started first. Fill advances a frame
 * counter; a seek sets that counter, and looping sends it back to 0 while an offset keeps time
 * rising. TimeOf and FrameAt map between frame numbers and stream time, and seeks, conversions and
 * buffer stamps go through them so that they agree.
 */
#include "tarvik_rec_src.h"

#include <gst/video/video.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame_pool.h"
#include "input_caps.h"
#include "recording.h"
#include "recording_caps.h"

GST_DEBUG_CATEGORY_STATIC(tarvik_rec_src_debug);
#define GST_CAT_DEFAULT tarvik_rec_src_debug

namespace {

enum Property { PROP_0, PROP_LOCATION, PROP_LOOP };

}  // namespace

// The recording being played: opened at start, its frames sent in order from m_next.
class Playback {
 public:
  void SetLocation(const char* location) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_location = location ? location : "";
  }
  std::string Location() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_location;
  }
  void SetLoop(bool loop) { m_loop = loop; }
  bool Loop() const { return m_loop; }

  // A failure after opening drops the reader again, because Started looks at nothing else and a
  // half-opened recording must not count as playing. The location is read once here, so a later
  // change takes effect at the next start.
  bool Start(std::string* why) {
    const std::string location = Location();
    if (location.empty()) {
      *why = "no location: tarvikrecsrc location=NAME.json";
      return false;
    }
    m_reader = recording::Reader::Open(location, why);
    if (!m_reader) return false;
    const recording::Format& f = m_reader->GetFormat();
    // The caps are built from the recording's format and then parsed, so m_stream matches the caps
    // that Caps() announces.
    GstCaps* caps = tarvik_gst::CapsOfRecording(f);
    const bool ok = tarvik_gst::ReadInputCaps(caps, &m_stream, why);
    gst_caps_unref(caps);
    if (!ok) {
      m_reader.reset();
      return false;
    }
    // Fill maps its buffers with this info and StreamFrameBytes takes the buffer size from it. For
    // caps with a pattern it becomes GRAY8: at 638 x 480 the rows lie 640 bytes apart and a frame
    // takes 640 * 480 = 307200 bytes.
    if (m_stream.capsPattern >= 0)
      gst_video_info_set_format(&m_stream.info, GST_VIDEO_FORMAT_GRAY8, f.width, f.height);
    if (!m_reader->Timestamps(&m_stamps, why)) {
      m_reader.reset();
      return false;
    }
    m_frame.resize(size_t(f.frameBytes));
    m_next = 0;
    m_loopOffset = 0;
    return true;
  }
  void Stop() { m_reader.reset(); }
  bool Started() const { return m_reader != nullptr; }

  GstCaps* Caps() const { return tarvik_gst::CapsOfRecording(m_reader->GetFormat()); }
  int32_t Mosaic() const {
    const recording::Format& f = m_reader->GetFormat();
    return f.bayer ? f.bayer->pattern : -1;
  }
  // The size of a stream buffer, row padding included. It can differ from frameBytes, the size of
  // a stored frame, which m_frame has.
  size_t StreamFrameBytes() const { return GST_VIDEO_INFO_SIZE(&m_stream.info); }
  int64_t Frames() const { return m_reader->Frames(); }

  // Where frame i starts on the stream's clock: its stamp less the first's (stamps are in
  // 100 ns units); at the recorded rate when the stamps do not rise.
  GstClockTime TimeOf(int64_t i) const {
    if (i <= 0 || m_stamps.empty()) return 0;
    // Past the end this gives the last frame's start plus one frame time, so the last frame has a
    // length too. With stamps 5000000, 5333333 and 5666666 at 30 frames per second, TimeOf(2) is
    // 666666 * 100 = 66666600 ns and TimeOf(3) is 66666600 + 33333333 = 99999933 ns.
    if (i >= int64_t(m_stamps.size())) return TimeOf(int64_t(m_stamps.size()) - 1) + FrameTime();
    const int64_t t = m_stamps[size_t(i)] - m_stamps[0];
    // A stamp not above the first gives way to the frame number: frame 3 at 25 frames per second
    // starts at 3 * 40000000 = 120000000 ns.
    return t > 0 ? GstClockTime(t) * 100 : GstClockTime(i) * FrameTime();
  }
  // Nanoseconds per frame, rounded down; a recording without a positive rate counts as 30 frames
  // per second.
  GstClockTime FrameTime() const {
    const double rate = m_reader->GetFormat().frameRate;
    return rate > 0 ? GstClockTime(GST_SECOND / rate) : GST_SECOND / 30;
  }
  // With as many stamps as frames, TimeOf(Frames()) is the end of the last frame.
  GstClockTime Duration() const { return Frames() > 0 ? TimeOf(Frames()) : 0; }
  // The frame shown at time t: the last that starts at or before it.
  int64_t FrameAt(GstClockTime t) const {
    int64_t lo = 0, hi = Frames();  // TimeOf(lo) <= t, or lo == 0
    // Halving relies on start times that do not fall from one frame to the next. With three frames
    // starting at 0, 33 and 67 ms and t = 50 ms, mid 1 has started, so lo = 1; mid 2 has not, so
    // hi = 2, and frame 1 is the answer.
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (TimeOf(mid) <= t ? lo : hi) = mid;
    }
    // At or past the end the answer is the frame count, one beyond the last frame, so the next
    // Fill ends the stream or loops at once.
    return t >= Duration() ? Frames() : lo;
  }

  // Time after a seek counts from the start of the recording, so the offset of the passes already
  // played is dropped.
  void SeekTo(int64_t frame) {
    m_next = frame;
    m_loopOffset = 0;
  }

  // The next frame into buffer; EOS after the last unless looping.
  GstFlowReturn Fill(GstElement* element, GstBuffer* buffer) {
    if (m_next >= Frames()) {
      // The test for no frames keeps an empty looping recording from going on to read frame 0.
      if (!m_loop || Frames() == 0) return GST_FLOW_EOS;
      // Each pass adds the whole duration: a recording of 100 ms starts its second pass at 100 ms
      // and its third at 200 ms.
      m_loopOffset += Duration();
      m_next = 0;
    }
    std::string why;
    if (!m_reader->ReadFrame(m_next, m_frame.data(), &why)) {
      GST_ELEMENT_ERROR(element, RESOURCE, READ, ("cannot read the recording: %s", why.c_str()),
                        (nullptr));
      return GST_FLOW_ERROR;
    }
    GstVideoFrame out;
    if (!gst_video_frame_map(&out, &m_stream.info, buffer, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    // The stored frame goes through m_frame because its layout can differ from the stream's. The
    // stride comes from the mapped buffer, which may carry a layout of its own in its video meta.
    tarvik_gst::RecordingToStream(m_reader->GetFormat(), m_frame.data(),
                                  static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&out, 0)),
                                  GST_VIDEO_FRAME_PLANE_STRIDE(&out, 0));
    gst_video_frame_unmap(&out);
    GST_BUFFER_PTS(buffer) = m_loopOffset + TimeOf(m_next);
    // The length is the distance to the next frame's start, so unevenly spaced stamps give uneven
    // durations.
    GST_BUFFER_DURATION(buffer) = TimeOf(m_next + 1) - TimeOf(m_next);
    // Offsets number the frames within the recording and begin at 0 again with each pass; the loop
    // offset goes into the PTS alone.
    GST_BUFFER_OFFSET(buffer) = guint64(m_next);
    GST_BUFFER_OFFSET_END(buffer) = guint64(m_next + 1);
    ++m_next;
    return GST_FLOW_OK;
  }

 private:
  mutable std::mutex m_lock;  // m_location
  std::string m_location;
  // Atomic because the property may change during play, while Fill reads it on the streaming
  // thread.
  std::atomic<bool> m_loop{false};

  // The streaming thread's (and start/stop's).
  std::unique_ptr<recording::Reader> m_reader;
  tarvik_gst::InputFormat m_stream;  // the caps' frame layout
  std::vector<int64_t> m_stamps;     // the frames' time stamps, 100 ns units
  std::vector<uint8_t> m_frame;
  // From 0 to Frames(), where Frames() itself means that the last frame has been sent or the seek
  // went past the end.
  int64_t m_next = 0;
  GstClockTime m_loopOffset = 0;
};

struct _GstTarvikRecSrc {
  GstPushSrc parent;
  Playback* playback;
};

G_DEFINE_TYPE(GstTarvikRecSrc, gst_tarvik_rec_src, GST_TYPE_PUSH_SRC)
GST_ELEMENT_REGISTER_DEFINE(tarvikrecsrc, "tarvikrecsrc", GST_RANK_NONE, GST_TYPE_TARVIK_REC_SRC)

namespace {

Playback& PlaybackOf(gpointer object) { return *GST_TARVIK_REC_SRC(object)->playback; }

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  if (id == PROP_LOCATION)
    PlaybackOf(object).SetLocation(g_value_get_string(value));
  else if (id == PROP_LOOP)
    PlaybackOf(object).SetLoop(g_value_get_boolean(value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id == PROP_LOCATION)
    g_value_set_string(value, PlaybackOf(object).Location().c_str());
  else if (id == PROP_LOOP)
    g_value_set_boolean(value, PlaybackOf(object).Loop());
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void Finalize(GObject* object) {
  delete GST_TARVIK_REC_SRC(object)->playback;
  G_OBJECT_CLASS(gst_tarvik_rec_src_parent_class)->finalize(object);
}

gboolean Start(GstBaseSrc* src) {
  std::string why;
  Playback& p = PlaybackOf(src);
  if (!p.Start(&why)) {
    GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ,
                      ("cannot play the recording %s: %s", p.Location().c_str(), why.c_str()),
                      (nullptr));
    return FALSE;
  }
  // The base class answers duration queries in time from this segment, and other threads may read
  // it, hence the object lock.
  GST_OBJECT_LOCK(src);
  src->segment.duration = p.Duration();
  GST_OBJECT_UNLOCK(src);
  return TRUE;
}

gboolean Stop(GstBaseSrc* src) {
  PlaybackOf(src).Stop();
  return TRUE;
}

// May be called before Start. Until a recording is open its kind and size are unknown, so the
// answer is the pad template's caps.
GstCaps* GetCaps(GstBaseSrc* src, GstCaps* filter) {
  GstCaps* caps = PlaybackOf(src).Started() ? PlaybackOf(src).Caps()
                                            : gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(src));
  return tarvik_gst::Filtered(caps, filter);
}

gboolean DecideAllocation(GstBaseSrc* src, GstQuery* query) {
  if (!tarvik_gst::DecideFramePool(query, guint(PlaybackOf(src).StreamFrameBytes()))) {
    GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("no buffer pool for the frames"), (nullptr));
    return FALSE;
  }
  return GST_BASE_SRC_CLASS(gst_tarvik_rec_src_parent_class)->decide_allocation(src, query);
}

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

// A seek by frame (GST_FORMAT_DEFAULT) is the seek to that frame's time.
gboolean PrepareSeekSegment(GstBaseSrc* src, GstEvent* seek, GstSegment* segment) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType startType, stopType;
  gint64 start, stop;
  gst_event_parse_seek(seek, &rate, &format, &flags, &startType, &start, &stopType, &stop);
  // Seeks in time, and those that come before a recording is open, are left to the base class.
  if (format != GST_FORMAT_DEFAULT || !PlaybackOf(src).Started())
    return GST_BASE_SRC_CLASS(gst_tarvik_rec_src_parent_class)
        ->prepare_seek_segment(src, seek, segment);
  Playback& p = PlaybackOf(src);
  auto timeOf = [&](GstSeekType type, gint64 frame) {
    // No seek type and negative values pass unchanged: a stop of -1 means no stop, while TimeOf
    // would turn it into 0, the very start.
    return type == GST_SEEK_TYPE_NONE || frame < 0 ? frame : gint64(p.TimeOf(frame));
  };
  gst_segment_init(segment, GST_FORMAT_TIME);
  return gst_segment_do_seek(segment, rate, GST_FORMAT_TIME, flags, startType,
                             guint64(timeOf(startType, start)), stopType,
                             guint64(timeOf(stopType, stop)), nullptr);
}

gboolean DoSeek(GstBaseSrc* src, GstSegment* segment) {
  Playback& p = PlaybackOf(src);
  if (!p.Started()) return FALSE;
  // The frame that covers the start is chosen, so the first buffer may begin before it: a seek to
  // 50 ms with frames 33 ms apart begins with the one at 33 ms. The base class holds the stream
  // lock during a seek, so Fill does not run while the counter changes.
  p.SeekTo(p.FrameAt(segment->start));
  segment->time = segment->start;
  return TRUE;
}

// Frames and times convert both ways; a camera that tells its mosaic is what the recording
// says.
gboolean Query(GstBaseSrc* src, GstQuery* query) {
  Playback& p = PlaybackOf(src);
  if (p.Started() && tarvik_gst::AnswerCameraMosaic(query, p.Mosaic())) return TRUE;
  if (GST_QUERY_TYPE(query) == GST_QUERY_CONVERT && p.Started()) {
    GstFormat from, to;
    gint64 value;
    gst_query_parse_convert(query, &from, &value, &to, nullptr);
    // Stays -1 for a pair of formats not handled below, and the query then fails.
    gint64 result = -1;
    if (from == to)
      result = value;
    else if (from == GST_FORMAT_DEFAULT && to == GST_FORMAT_TIME)
      result = gint64(p.TimeOf(value));
    else if (from == GST_FORMAT_TIME && to == GST_FORMAT_DEFAULT)
      result = p.FrameAt(GstClockTime(value));
    if (result < 0) return FALSE;
    gst_query_set_convert(query, from, value, to, result);
    return TRUE;
  }
  // A length in frames is answered here; one in time goes on to the base class, which has it from
  // Start.
  if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION && p.Started()) {
    GstFormat format;
    gst_query_parse_duration(query, &format, nullptr);
    if (format == GST_FORMAT_DEFAULT) {
      gst_query_set_duration(query, format, p.Frames());
      return TRUE;
    }
  }
  return GST_BASE_SRC_CLASS(gst_tarvik_rec_src_parent_class)->query(src, query);
}

GstFlowReturn Fill(GstPushSrc* src, GstBuffer* buffer) {
  return PlaybackOf(src).Fill(GST_ELEMENT(src), buffer);
}

GstCaps* TemplateCaps() {
  GstCaps* caps = tarvik_gst::SinkTemplateCaps();  // every kind tarvikconvert takes
  return caps;
}

}  // namespace

static void gst_tarvik_rec_src_class_init(GstTarvikRecSrcClass* klass) {
  GST_DEBUG_CATEGORY_INIT(tarvik_rec_src_debug, "tarvikrecsrc", 0, "recordings played");
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = SetProperty;
  gobject->get_property = GetProperty;
  gobject->finalize = Finalize;
  const GParamFlags flags =
      GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
  g_object_class_install_property(
      gobject, PROP_LOCATION,
      g_param_spec_string("location", "Location",
                          "The recording: NAME.json (or NAME, or NAME.raw), its frames in NAME.raw",
                          "", flags));
  g_object_class_install_property(
      gobject, PROP_LOOP,
      g_param_spec_boolean(
          "loop", "Loop", "Start again after the last frame, time running on", FALSE,
          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Camera recording source", "Source/File/Video",
      "Plays a camera recording (the viewer's, the tool's, tarvikrecsink's) with its time stamps",
      "tarvik developers");
  tarvik_gst::AddPadTemplate(element, "src", GST_PAD_SRC, TemplateCaps());
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = Start;
  base->stop = Stop;
  base->get_caps = GetCaps;
  base->decide_allocation = DecideAllocation;
  base->is_seekable = IsSeekable;
  base->prepare_seek_segment = PrepareSeekSegment;
  base->do_seek = DoSeek;
  base->query = Query;
  GST_PUSH_SRC_CLASS(klass)->fill = Fill;
}

static void gst_tarvik_rec_src_init(GstTarvikRecSrc* self) {
  self->playback = new Playback();
  // The base class counts in bytes by default; time makes its segments and seeks fit the PTS that
  // Fill sets.
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
