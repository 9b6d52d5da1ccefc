/*
 * Implements a GStreamer transform whose output does not depend on the input's pixels: negotiation
 * prepares one picture, and each output buffer gets a copy of it. GstBaseTransform drives the
 * callbacks that class init installs. SetCaps stores the output layout and fills the picture;
 * sizing, pool choice and copying then read them, so it has to come first.
 * RegisterFrameCopyElement must run after gst_init and before a pipeline names the element.
 */
#include "frame_copy_element.h"

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame_pool.h"
#include "input_caps.h"

namespace {

// GObject hands out zeroed instance memory and runs no C++ constructors, so the vector is held by
// pointer, allocated in bench_copy_init and deleted in Finalize. The parent stays first because
// the casts to and from the base type rely on it.
struct BenchCopy {
  GstBaseTransform parent;
  GstVideoInfo* out;              // the output frame's layout
  std::vector<uint8_t>* picture;  // what every frame is a copy of
};
struct BenchCopyClass {
  GstBaseTransformClass parent;
};

G_DEFINE_TYPE(BenchCopy, bench_copy, GST_TYPE_BASE_TRANSFORM)

BenchCopy* Self(gpointer p) { return reinterpret_cast<BenchCopy*>(p); }

// Copies each structure, so width, height and framerate pass through;
// video/x-bayer,format=bggr,width=640 on the sink side becomes video/x-raw,format=BGR,width=640 on
// the source side.
GstCaps* TransformCaps(GstBaseTransform*, GstPadDirection direction, GstCaps* caps,
                       GstCaps* filter) {
  GstCaps* other = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
    if (direction == GST_PAD_SINK) {
      gst_structure_set_name(s, "video/x-raw");
      gst_structure_set(s, "format", G_TYPE_STRING, "BGR", nullptr);
    } else {
      gst_structure_set_name(s, "video/x-bayer");
      // Without a format field the caps match any Bayer order.
      gst_structure_remove_field(s, "format");
    }
    gst_caps_append_structure(other, s);
  }
  if (!filter) return other;
  // FIRST keeps the order of filter, so the caller's preferences lead. The caller still owns
  // filter; other is released here.
  GstCaps* both = gst_caps_intersect_full(filter, other, GST_CAPS_INTERSECT_FIRST);
  gst_caps_unref(other);
  return both;
}

gboolean SetCaps(GstBaseTransform* trans, GstCaps*, GstCaps* outcaps) {
  BenchCopy* self = Self(trans);
  if (!gst_video_info_from_caps(self->out, outcaps)) return FALSE;
  // Filled at negotiation so that Transform allocates no picture per frame; 640x480 BGR takes 1920
  // * 480 = 921600 bytes.
  self->picture->assign(size_t(GST_VIDEO_INFO_SIZE(self->out)), 0x5a);
  return TRUE;
}

gboolean TransformSize(GstBaseTransform* trans, GstPadDirection, GstCaps*, gsize, GstCaps*,
                       gsize* othersize) {
  *othersize = GST_VIDEO_INFO_SIZE(Self(trans)->out);
  return TRUE;
}

gboolean DecideAllocation(GstBaseTransform* trans, GstQuery* query) {
  // The parent's handler runs second, on the query as DecideFramePool left it, and is skipped when
  // that returns false.
  return tarvik_gst::DecideFramePool(query, guint(GST_VIDEO_INFO_SIZE(Self(trans)->out))) &&
         GST_BASE_TRANSFORM_CLASS(bench_copy_parent_class)->decide_allocation(trans, query);
}

GstFlowReturn Transform(GstBaseTransform* trans, GstBuffer*, GstBuffer* outbuf) {
  BenchCopy* self = Self(trans);
  GstMapInfo map;
  if (!gst_buffer_map(outbuf, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  // The smaller size bounds the copy, so neither the mapped buffer nor the picture is overrun.
  std::memcpy(map.data, self->picture->data(), std::min(map.size, self->picture->size()));
  gst_buffer_unmap(outbuf, &map);
  return GST_FLOW_OK;
}

void Finalize(GObject* object) {
  delete Self(object)->out;
  delete Self(object)->picture;
  G_OBJECT_CLASS(bench_copy_parent_class)->finalize(object);
}

static void bench_copy_class_init(BenchCopyClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(element, "Frame copy", "Filter/Video",
                                        "Copies one fixed BGR frame per input frame", "tarvik");
  tarvik_gst::AddPadTemplate(element, "sink", GST_PAD_SINK, gst_caps_from_string("video/x-bayer"));
  tarvik_gst::AddPadTemplate(element, "src", GST_PAD_SRC,
                             gst_caps_from_string("video/x-raw,format=BGR"));
  GstBaseTransformClass* transform = GST_BASE_TRANSFORM_CLASS(klass);
  transform->transform_caps = TransformCaps;
  transform->set_caps = SetCaps;
  transform->transform_size = TransformSize;
  transform->decide_allocation = DecideAllocation;
  transform->transform = Transform;
}

static void bench_copy_init(BenchCopy* self) {
  self->out = new GstVideoInfo();
  self->picture = new std::vector<uint8_t>();
}

gboolean Register(GstPlugin* plugin) {
  return gst_element_register(plugin, "benchcopy", GST_RANK_NONE, bench_copy_get_type());
}

}  // namespace

namespace tarvik_bench {

bool RegisterFrameCopyElement() {
  return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "tarvikbench",
                                    "The benchmarks' own elements", Register, TARVIK_GST_VERSION,
                                    "Proprietary", "tarvik", "tarvik", "unpublished");
}

}  // namespace tarvik_bench
