/*
 * Writes a raw video stream to a recording on disk, one stored frame per buffer. The first caps
 * open the writer and fix the kind and size; each buffer is then mapped, repacked into the
 * recording's layout and appended with its time. End of stream or stop finishes the writer,
 * whichever comes first, and the later one finds nothing to do. The element's callbacks forward to
 * Recorder and turn its error text into element errors. The location has a lock because
 * applications may set it from their own threads.
 */
#include "tarvik_rec_sink.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input_caps.h"
#include "recording.h"
#include "recording_caps.h"
#include "source_plane.h"

GST_DEBUG_CATEGORY_STATIC(tarvik_rec_sink_debug);
#define GST_CAT_DEFAULT tarvik_rec_sink_debug

namespace {

enum Property { PROP_0, PROP_LOCATION };

}  // namespace

// The recording being written: created with the first caps, a frame per buffer, finished at
// the end of the stream (or when the element stops).
class Recorder {
 public:
  // A null string from the property becomes an empty location, which SetCaps refuses.
  void SetLocation(const char* location) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_location = location ? location : "";
  }
  std::string Location() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_location;
  }

  // Streaming thread. The format cannot change within a recording.
  bool SetCaps(GstCaps* caps, int32_t cameraMosaic, std::string* why) {
    recording::Format format;
    tarvik_gst::InputFormat in;
    // The two results belong together: format describes the frame as stored, in the layout of the
    // incoming buffers. Both stay local at first, so refused caps leave a recording under way
    // untouched.
    if (!tarvik_gst::RecordingFormatOf(caps, cameraMosaic, &format, &in, why)) return false;
    // Caps can arrive again in mid-stream. With the same kind, width and height the open writer
    // carries on; a different one is refused, since the writer was created, and m_frame sized, for
    // the first format.
    if (m_writer) {
      const recording::Format& now = m_writer->GetFormat();
      if (now.kind == format.kind && now.width == format.width && now.height == format.height)
        return true;
      *why = "the stream's format changed; a recording holds one";
      return false;
    }
    // Works on a copy, so the lock is not held while the writer is created.
    const std::string location = Location();
    if (location.empty()) {
      *why = "no location: tarvikrecsink location=NAME.json";
      return false;
    }
    // A sink holds the pipeline back rather than drop: a live source upstream drops in its
    // own queue, a file source loses nothing.
    recording::Writer::Options options;
    options.whenFull = recording::Writer::WhenFull::kWait;
    m_writer = recording::Writer::Create(recording::NameOf(location), format, options, why);
    if (!m_writer) return false;
    m_in = in;
    // Caps with a pattern get their buffer layout set as GRAY8: one plane, one byte per pixel,
    // rows padded to a multiple of 4. A row of 638 pixels thus takes 640 bytes.
    if (m_in.capsPattern >= 0)
      gst_video_info_set_format(&m_in.info, GST_VIDEO_FORMAT_GRAY8, in.width, in.height);
    // Scratch space for one stored frame, sized once here and filled anew by each Render.
    m_frame.resize(size_t(format.frameBytes));
    return true;
  }

  // One buffer, one frame; its time stamp in the recording's 100 ns units.
  bool Render(GstBuffer* buffer, std::string* why) {
    if (!m_writer) {
      *why = "no caps before the first frame";
      return false;
    }
    tarvik_gst::SourcePlane src;
    if (!src.Map(m_in, buffer)) {
      *why = "a buffer smaller than its frame";
      return false;
    }
    tarvik_gst::StreamToRecording(m_writer->GetFormat(), m_in, src.data, src.stride,
                                  m_frame.data());
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    // A buffer without a time stamp is placed by its number at 30 frames per second: with 2 frames
    // already written, 2 * 1000000000 / 30 = 66666666 ns, stored as 666666 units. Multiplying
    // before dividing keeps the rounding error from growing with the frame number.
    if (!GST_CLOCK_TIME_IS_VALID(pts)) pts = GstClockTime(m_writer->Frames()) * GST_SECOND / 30;
    return m_writer->Append(m_frame.data(), m_frame.size(), int64_t(pts / 100), why);
  }

  // The end: the final sidecar. True when there was nothing to finish.
  bool Finish(std::string* why) {
    if (!m_writer) return true;
    const bool ok = m_writer->Finish(why);
    // The writer goes even when finishing failed, so the stop that follows a failed end of stream
    // does not report the same error again.
    m_writer.reset();
    return ok;
  }

 private:
  mutable std::mutex m_lock;  // m_location
  std::string m_location;

  // The streaming thread's (and stop's).
  std::unique_ptr<recording::Writer> m_writer;
  tarvik_gst::InputFormat m_in;
  std::vector<uint8_t> m_frame;
};

struct _GstTarvikRecSink {
  GstBaseSink parent;
  // Owned by the element: made in init, deleted in Finalize.
  Recorder* recorder;
};

G_DEFINE_TYPE(GstTarvikRecSink, gst_tarvik_rec_sink, GST_TYPE_BASE_SINK)
GST_ELEMENT_REGISTER_DEFINE(tarvikrecsink, "tarvikrecsink", GST_RANK_NONE, GST_TYPE_TARVIK_REC_SINK)

namespace {

Recorder& RecorderOf(gpointer object) { return *GST_TARVIK_REC_SINK(object)->recorder; }

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  if (id == PROP_LOCATION)
    RecorderOf(object).SetLocation(g_value_get_string(value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  if (id == PROP_LOCATION)
    g_value_set_string(value, RecorderOf(object).Location().c_str());
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void Finalize(GObject* object) {
  delete GST_TARVIK_REC_SINK(object)->recorder;
  G_OBJECT_CLASS(gst_tarvik_rec_sink_parent_class)->finalize(object);
}

gboolean SetCaps(GstBaseSink* sink, GstCaps* caps) {
  std::string why;
  // The mosaic is asked for over the sink pad first, because the recording's format is worked out
  // from the caps and this answer together.
  const int32_t mosaic = tarvik_gst::AskCameraMosaic(GST_BASE_SINK_PAD(sink));
  if (!RecorderOf(sink).SetCaps(caps, mosaic, &why)) {
    GST_ELEMENT_ERROR(sink, RESOURCE, OPEN_WRITE, ("cannot record: %s", why.c_str()),
                      ("%" GST_PTR_FORMAT, caps));
    return FALSE;
  }
  return TRUE;
}

GstFlowReturn Render(GstBaseSink* sink, GstBuffer* buffer) {
  std::string why;
  if (RecorderOf(sink).Render(buffer, &why)) return GST_FLOW_OK;
  GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("cannot record a frame: %s", why.c_str()), (nullptr));
  return GST_FLOW_ERROR;
}

bool Finish(GstBaseSink* sink) {
  std::string why;
  if (RecorderOf(sink).Finish(&why)) return true;
  GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("cannot finish the recording: %s", why.c_str()),
                    (nullptr));
  return false;
}

// The end of the stream finishes the recording before the pipeline hears of it.
gboolean Event(GstBaseSink* sink, GstEvent* event) {
  // On failure the event goes no further, so the application gets the error and no end-of-stream
  // message from this sink. The event belongs to this function, which must therefore unref it when
  // it is not passed to the parent.
  if (GST_EVENT_TYPE(event) == GST_EVENT_EOS && !Finish(sink)) {
    gst_event_unref(event);
    return FALSE;
  }
  return GST_BASE_SINK_CLASS(gst_tarvik_rec_sink_parent_class)->event(sink, event);
}

// Covers a pipeline stopped without an end of stream; after one, there is no writer left and this
// returns true.
gboolean Stop(GstBaseSink* sink) { return Finish(sink); }

}  // namespace

static void gst_tarvik_rec_sink_class_init(GstTarvikRecSinkClass* klass) {
  GST_DEBUG_CATEGORY_INIT(tarvik_rec_sink_debug, "tarvikrecsink", 0, "recordings written");
  GObjectClass* gobject = G_OBJECT_CLASS(klass);
  gobject->set_property = SetProperty;
  gobject->get_property = GetProperty;
  gobject->finalize = Finalize;
  g_object_class_install_property(
      gobject, PROP_LOCATION,
      g_param_spec_string(
          "location", "Location", "The recording: NAME.json, its frames going to NAME.raw", "",
          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(
      element, "Camera recording sink", "Sink/File/Video",
      "Records camera frames (every kind tarvikconvert takes) with their time stamps into a "
      "recording the viewer, the tool and tarvikrecsrc play",
      "tarvik developers");
  tarvik_gst::AddPadTemplate(element, "sink", GST_PAD_SINK, tarvik_gst::SinkTemplateCaps());
  GstBaseSinkClass* base = GST_BASE_SINK_CLASS(klass);
  base->set_caps = SetCaps;
  base->render = Render;
  base->event = Event;
  base->stop = Stop;
}

static void gst_tarvik_rec_sink_init(GstTarvikRecSink* self) {
  self->recorder = new Recorder();
  // A file: frames are written as they come, not at their time.
  gst_base_sink_set_sync(GST_BASE_SINK(self), FALSE);
}
