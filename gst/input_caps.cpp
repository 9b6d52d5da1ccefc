#include "input_caps.h"

#include <cstring>
#include <vector>

#include "bayer_choices.h"
#include "pixel_kinds.h"

namespace tarvik_gst {
namespace {

using tarvik::InputKind;

// GenICam cameras send 16-bit mono little-endian: the Y160 kind with each sample's bytes the
// other way round.
constexpr const char* kGray16Le = "GRAY16_LE";

// Indexed by tarvik::BayerPattern.
constexpr const char* kRaw = "video/x-raw";
constexpr const char* kBayer = "video/x-bayer";
// The core's RGB24 is passed on unchanged, so RGB stays RGB; everything else becomes BGR.
constexpr const char* kConverted = "BGR";
constexpr const char* kCopied = "RGB";

// What a video/x-raw format is to the core; kind kInputNone for a format we do not read.
struct RawKind {
  InputKind kind;
  bool littleEndian;
};
RawKind RawKindOf(const char* format) {
  if (format && std::strcmp(format, kGray16Le) == 0) return {tarvik::kY160, true};
  const tarvik::PixelKind* k = tarvik::PixelKindOfGstFormat(format);
  return {k ? k->kind : tarvik::kInputNone, false};
}

// A structure named `name` with these formats (one string, or a list), and the size, rate
// and pixel aspect of `from` (the template's ranges for what `from` leaves open).
GstStructure* Structure(const char* name, const std::vector<const char*>& formats,
                        const GstStructure* from) {
  GstStructure* s = gst_structure_new_empty(name);
  if (formats.size() == 1) {
    gst_structure_set(s, "format", G_TYPE_STRING, formats[0], nullptr);
  } else {
    GValue list = G_VALUE_INIT;
    gst_value_list_init(&list, formats.size());
    for (const char* f : formats) {
      GValue v = G_VALUE_INIT;
      g_value_init(&v, G_TYPE_STRING);
      g_value_set_string(&v, f);
      gst_value_list_append_and_take_value(&list, &v);
    }
    gst_structure_take_value(s, "format", &list);
  }
  gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, tarvik::kMaxDimension, "height",
                    GST_TYPE_INT_RANGE, 1, tarvik::kMaxDimension, "framerate",
                    GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
  for (const char* field : {"width", "height", "framerate", "pixel-aspect-ratio"}) {
    const GValue* v = from ? gst_structure_get_value(from, field) : nullptr;
    if (v) gst_structure_set_value(s, field, v);
  }
  return s;
}

// True when the structure's format field (absent: any) admits `format`.
bool Admits(const GstStructure* s, const char* format) {
  const GValue* field = gst_structure_get_value(s, "format");
  if (!field) return true;
  GValue v = G_VALUE_INIT;
  g_value_init(&v, G_TYPE_STRING);
  g_value_set_string(&v, format);
  const bool ok = gst_value_intersect(nullptr, field, &v);
  g_value_unset(&v);
  return ok;
}

// The video/x-raw formats we convert, or the one we copy (RGB).
std::vector<const char*> RawFormats(bool converted) {
  std::vector<const char*> formats;
  for (const tarvik::PixelKind& k : tarvik::kPixelKinds)
    if ((k.kind != tarvik::kRGB24) == converted) formats.push_back(k.gstFormat);
  if (converted) formats.push_back(kGray16Le);
  return formats;
}

std::vector<const char*> Patterns() {
  std::vector<const char*> names;
  for (const tarvik::PatternRow& p : tarvik::kPatterns) names.push_back(p.gstFormat);
  return names;
}

// Source caps for one sink structure.
void SourceFor(const GstStructure* in, GstCaps* out) {
  std::vector<const char*> formats;
  if (gst_structure_has_name(in, kBayer)) {
    formats.push_back(kConverted);
  } else if (gst_structure_has_name(in, kRaw)) {
    auto admitsAny = [&](const std::vector<const char*>& list) {
      for (const char* f : list)
        if (Admits(in, f)) return true;
      return false;
    };
    if (admitsAny(RawFormats(true))) formats.push_back(kConverted);
    if (admitsAny(RawFormats(false))) formats.push_back(kCopied);
  }
  if (formats.empty()) return;
  gst_caps_append_structure(out, Structure(kRaw, formats, in));
}

// Sink caps for one source structure.
void SinkFor(const GstStructure* out, GstCaps* in) {
  if (!gst_structure_has_name(out, kRaw)) return;
  if (Admits(out, kConverted)) {
    gst_caps_append_structure(in, Structure(kRaw, RawFormats(true), out));
    gst_caps_append_structure(in, Structure(kBayer, Patterns(), out));
  }
  if (Admits(out, kCopied)) gst_caps_append_structure(in, Structure(kRaw, RawFormats(false), out));
}

}  // namespace

int32_t PatternFromName(const char* name) {
  for (int32_t p = 0; p < tarvik::kPatternCount; ++p)
    if (name && std::strcmp(tarvik::kPatterns[p].gstFormat, name) == 0) return p;
  return -1;
}

const char* PatternName(int32_t pattern) {
  return tarvik::IsBayerPattern(pattern) ? tarvik::kPatterns[pattern].gstFormat : nullptr;
}

GstCaps* SinkTemplateCaps() {
  std::vector<const char*> formats = RawFormats(true);
  for (const char* f : RawFormats(false)) formats.push_back(f);
  GstCaps* caps = gst_caps_new_empty();
  gst_caps_append_structure(caps, Structure(kRaw, formats, nullptr));
  gst_caps_append_structure(caps, Structure(kBayer, Patterns(), nullptr));
  return caps;
}

GstCaps* SourceTemplateCaps() {
  return gst_caps_new_full(Structure(kRaw, {kConverted, kCopied}, nullptr), nullptr);
}

GstCaps* TransformCaps(GstPadDirection direction, GstCaps* caps) {
  if (gst_caps_is_any(caps))
    return direction == GST_PAD_SINK ? SourceTemplateCaps() : SinkTemplateCaps();
  GstCaps* result = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    // Frames live in system memory only.
    GstCapsFeatures* features = gst_caps_get_features(caps, i);
    if (features && !gst_caps_features_is_any(features) &&
        !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
      continue;
    const GstStructure* s = gst_caps_get_structure(caps, i);
    if (direction == GST_PAD_SINK)
      SourceFor(s, result);
    else
      SinkFor(s, result);
  }
  return gst_caps_simplify(result);
}

void AddPadTemplate(GstElementClass* klass, const char* name, GstPadDirection direction,
                    GstCaps* caps) {
  gst_element_class_add_pad_template(klass,
                                     gst_pad_template_new(name, direction, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);
}

GstCaps* Filtered(GstCaps* caps, GstCaps* filter) {
  if (!filter) return caps;
  GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
  gst_caps_unref(caps);
  return both;
}

bool ReadInputCaps(GstCaps* caps, InputFormat* input, std::string* why) {
  InputFormat in;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(s, kBayer)) {
    in.capsPattern = PatternFromName(gst_structure_get_string(s, "format"));
    if (in.capsPattern < 0 || !gst_structure_get_int(s, "width", &in.width) ||
        !gst_structure_get_int(s, "height", &in.height)) {
      *why = "video/x-bayer caps need a format of bggr, gbrg, grbg or rggb, a width and a height";
      return false;
    }
    in.kind = tarvik::kY800;
  } else {
    RawKind k{tarvik::kInputNone, false};
    if (gst_video_info_from_caps(&in.info, caps))
      k = RawKindOf(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&in.info)));
    if (k.kind == tarvik::kInputNone) {
      *why = "not a format tarvikconvert reads";
      return false;
    }
    in.kind = k.kind;
    in.littleEndian = k.littleEndian;
    in.width = GST_VIDEO_INFO_WIDTH(&in.info);
    in.height = GST_VIDEO_INFO_HEIGHT(&in.info);
  }
  if (!tarvik::FrameSizeOk(in.width, in.height)) {
    *why = "frames of " + std::to_string(in.width) + "x" + std::to_string(in.height) +
           " are too large: at most " + std::to_string(tarvik::kMaxDimension) +
           " pixels each way and " + std::to_string(tarvik::kMaxPixels) + " in all";
    return false;
  }
  *input = in;
  return true;
}

}  // namespace tarvik_gst
