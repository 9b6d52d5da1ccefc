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
// Every kind becomes BGR; RGB may also stay RGB (passed through, the core copies RGB24 as it
// is) or become BGR (red and blue exchanged).
constexpr const char* kConverted = "BGR";
constexpr const char* kCopied = "RGB";
// GRAY16 mosaics may also become 16 bits per channel, when downstream asks for it.
constexpr const char* kDeep = kDeepFormat;

// The sizes the demosaic takes (DemosaicSizeOk): even widths from 10, heights from 4.
constexpr int kDemosaicMinWidth = 10;
constexpr int kDemosaicWidthStep = 2;
constexpr int kDemosaicMinHeight = 4;

// What a video/x-raw format is to the core; kind kInputNone for a format we do not read.
struct RawKind {
  InputKind kind;
  bool littleEndian;
};
RawKind RawKindOf(const char* format) {
  // Tested before the table because only this format sets littleEndian, while its kind is the same
  // kY160.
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
    // The list takes over each string value, and the structure then takes over the list, so
    // neither is unset here.
    gst_value_list_init(&list, formats.size());
    for (const char* f : formats) {
      GValue v = G_VALUE_INIT;
      g_value_init(&v, G_TYPE_STRING);
      g_value_set_string(&v, f);
      gst_value_list_append_and_take_value(&list, &v);
    }
    gst_structure_take_value(s, "format", &list);
  }
  // The full ranges go in first and the fields of from then replace them. With only a width of 640
  // in from, the width becomes 640 while height and framerate stay open. The pixel aspect has no
  // default, so it is absent unless from has it.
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
  // The field may be a single string or a list, and the intersection handles both. The null
  // destination asks only whether the two overlap.
  const bool ok = gst_value_intersect(nullptr, field, &v);
  g_value_unset(&v);
  return ok;
}

// The video/x-raw formats we convert, or the one we copy (RGB).
std::vector<const char*> RawFormats(bool converted) {
  std::vector<const char*> formats;
  // With converted true this takes each kind but kRGB24; with false, kRGB24 alone.
  for (const tarvik::PixelKind& k : tarvik::kPixelKinds)
    if ((k.kind != tarvik::kRGB24) == converted) formats.push_back(k.gstFormat);
  if (converted) formats.push_back(kGray16Le);
  return formats;
}

// The formats a 16-bit output comes from.
std::vector<const char*> DeepSources() {
  return {tarvik::FindPixelKind(tarvik::kY160)->gstFormat, kGray16Le};
}

std::vector<const char*> Patterns() {
  std::vector<const char*> names;
  for (const tarvik::PatternRow& p : tarvik::kPatterns) names.push_back(p.gstFormat);
  return names;
}

bool AdmitsAny(const GstStructure* s, const std::vector<const char*>& formats) {
  for (const char* f : formats)
    if (Admits(s, f)) return true;
  return false;
}

// The structure narrowed to the sizes the demosaic takes; null when none is left. Takes s.
GstStructure* DemosaicSizes(GstStructure* s) {
  GstStructure* rule = gst_structure_new_empty(gst_structure_get_name(s));
  GValue width = G_VALUE_INIT;
  g_value_init(&width, GST_TYPE_INT_RANGE);
  gst_value_set_int_range_step(&width, kDemosaicMinWidth,
                               tarvik::kMaxDimension - tarvik::kMaxDimension % kDemosaicWidthStep,
                               kDemosaicWidthStep);
  gst_structure_take_value(rule, "width", &width);
  gst_structure_set(rule, "height", GST_TYPE_INT_RANGE, kDemosaicMinHeight, tarvik::kMaxDimension,
                    nullptr);
  GstStructure* both = gst_structure_intersect(s, rule);
  gst_structure_free(rule);
  gst_structure_free(s);
  return both;
}

// Appends a structure unless it is empty or already covered, keeping the order (the first
// is what upstream picks when it may choose).
void Append(GstCaps* caps, GstStructure* s) {
  if (s) caps = gst_caps_merge_structure(caps, s);
}

// Source caps for one sink structure.
void SourceFor(const GstStructure* in, GstCaps* out) {
  std::vector<const char*> formats;
  if (gst_structure_has_name(in, kBayer)) {
    formats.push_back(kConverted);
  } else if (gst_structure_has_name(in, kRaw)) {
    // RGB passed through first (it costs nothing): the same caps on both sides.
    if (AdmitsAny(in, RawFormats(false))) {
      GstStructure* same = gst_structure_copy(in);
      gst_structure_set(same, "format", G_TYPE_STRING, kCopied, nullptr);
      Append(out, same);
      formats.push_back(kConverted);
    } else if (AdmitsAny(in, RawFormats(true))) {
      formats.push_back(kConverted);
    }
  }
  if (formats.empty()) return;
  Append(out, Structure(kRaw, formats, in));
  if (gst_structure_has_name(in, kRaw) && AdmitsAny(in, DeepSources()))
    Append(out, Structure(kRaw, {kDeep}, in));
}

// Sink caps for one source structure; the Bayer sizes narrowed to the demosaic's or not.
void SinkFor(const GstStructure* out, bool demosaicSizes, GstCaps* in) {
  if (!gst_structure_has_name(out, kRaw)) return;
  if (Admits(out, kConverted)) {
    GstStructure* bayer = Structure(kBayer, Patterns(), out);
    Append(in, demosaicSizes ? DemosaicSizes(bayer) : bayer);
    std::vector<const char*> raw = RawFormats(true);
    raw.push_back(kCopied);
    Append(in, Structure(kRaw, raw, out));
  } else if (Admits(out, kCopied)) {
    Append(in, Structure(kRaw, RawFormats(false), out));
  } else if (Admits(out, kDeep)) {
    Append(in, Structure(kRaw, DeepSources(), out));
  }
}

// Takes nothing.
GstCaps* Transformed(GstPadDirection direction, GstCaps* caps, bool demosaicSizes) {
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
      SinkFor(s, demosaicSizes, result);
  }
  return result;
}

}  // namespace

namespace {
constexpr const char* kCameraMosaic = "tarvik-camera-mosaic";
}  // namespace

GstQuery* NewCameraMosaicQuery() {
  return gst_query_new_custom(GST_QUERY_CUSTOM, gst_structure_new_empty(kCameraMosaic));
}

int32_t CameraMosaicOf(GstQuery* query) {
  const GstStructure* s = gst_query_get_structure(query);
  return s && gst_structure_has_name(s, kCameraMosaic)
             ? PatternFromName(gst_structure_get_string(s, "pattern"))
             : -1;
}

int32_t AskCameraMosaic(GstPad* sinkPad) {
  GstQuery* query = NewCameraMosaicQuery();
  const int32_t mosaic = gst_pad_peer_query(sinkPad, query) ? CameraMosaicOf(query) : -1;
  gst_query_unref(query);
  return mosaic;
}

bool AnswerCameraMosaic(GstQuery* query, int32_t pattern) {
  if (GST_QUERY_TYPE(query) != GST_QUERY_CUSTOM) return false;
  GstStructure* s = gst_query_writable_structure(query);
  if (!s || !gst_structure_has_name(s, kCameraMosaic) || !PatternName(pattern)) return false;
  gst_structure_set(s, "pattern", G_TYPE_STRING, PatternName(pattern), nullptr);
  return true;
}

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
  gst_caps_append_structure(caps, Structure(kBayer, Patterns(), nullptr));
  gst_caps_append_structure(caps, Structure(kRaw, formats, nullptr));
  return caps;
}

GstCaps* SourceTemplateCaps() {
  return gst_caps_new_full(Structure(kRaw, {kConverted, kCopied}, nullptr),
                           Structure(kRaw, {kDeep}, nullptr), nullptr);
}

GstCaps* TransformCaps(GstPadDirection direction, GstCaps* caps, GstCaps* filter,
                       bool demosaicSizes) {
  if (gst_caps_is_any(caps) && direction == GST_PAD_SINK)
    return Filtered(SourceTemplateCaps(), filter);
  GstCaps* from = gst_caps_is_any(caps) ? SourceTemplateCaps() : gst_caps_ref(caps);
  GstCaps* result = Transformed(direction, from, demosaicSizes);
  gst_caps_unref(from);
  return Filtered(result, filter);
}

void AddPadTemplate(GstElementClass* klass, const char* name, GstPadDirection direction,
                    GstCaps* caps) {
  gst_element_class_add_pad_template(klass,
                                     gst_pad_template_new(name, direction, GST_PAD_ALWAYS, caps));
  // The template keeps its own reference, so the one handed in by the caller is dropped here.
  gst_caps_unref(caps);
}

// Takes over caps and returns caps the caller owns; filter is only borrowed. Putting filter first
// in the intersection keeps its order of preference.
GstCaps* Filtered(GstCaps* caps, GstCaps* filter) {
  if (!filter) return caps;
  GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
  gst_caps_unref(caps);
  return both;
}

bool ReadInputCaps(GstCaps* caps, InputFormat* input, std::string* why) {
  // Filled in locally and copied out only at the end, so a refusal leaves *input untouched. Only
  // the first structure is read, so the caps must not be empty.
  InputFormat in;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(s, kBayer)) {
    // A missing format gives a null string, which PatternFromName also answers with -1.
    in.capsPattern = PatternFromName(gst_structure_get_string(s, "format"));
    if (in.capsPattern < 0 || !gst_structure_get_int(s, "width", &in.width) ||
        !gst_structure_get_int(s, "height", &in.height)) {
      *why = "video/x-bayer caps need a format of bggr, gbrg, grbg or rggb, a width and a height";
      return false;
    }
    // A Bayer mosaic travels as plain 8-bit samples; capsPattern carries the layout. The video
    // info is not filled in on this path.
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
  // Checked for both branches, since caps within the template's range can still hold too many
  // pixels in all.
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
