// The sidecar's JSON: field names, what each may hold, and the format's rules.
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "bayer_choices.h"

#include "demosaic.h"
#include "recording.h"

namespace recording {
namespace {

using Json = nlohmann::ordered_json;

using tarvik::IsMosaic;

// A number that is no kernel is written as the first kernel, as it has always been.
const char* KernelName(int32_t kernel) {
  const char* name = tarvik::KernelName(kernel);
  return name ? name : tarvik::kKernels[0].name;
}

// Reads fields of a JSON object, keeping the first fault.
class FieldReader {
 public:
  FieldReader(const Json& object, std::string* error) : m_object(object), m_error(error) {}

  bool Ok() const { return m_ok; }
  bool Fail(const std::string& message) {
    if (m_ok) *m_error = message;
    m_ok = false;
    return false;
  }

  const Json* Field(const char* key) {
    auto it = m_object.find(key);
    if (it != m_object.end()) return &*it;
    Fail(std::string("\"") + key + "\" is missing");
    return nullptr;
  }

  bool Integer(const char* key, int64_t min, int64_t max, int64_t* value) {
    const Json* field = Field(key);
    return field && IntegerOf(*field, key, min, max, value);
  }
  bool Integer32(const char* key, int64_t min, int64_t max, int32_t* value) {
    int64_t v = 0;
    if (!Integer(key, min, max, &v)) return false;
    *value = int32_t(v);
    return true;
  }

  bool IntegerOf(const Json& field, const std::string& what, int64_t min, int64_t max,
                 int64_t* value) {
    if (!field.is_number_integer()) return Fail("\"" + what + "\" is not a whole number");
    bool tooLarge = field.is_number_unsigned() &&
                    field.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max());
    int64_t v = tooLarge ? 0 : field.get<int64_t>();
    if (tooLarge || v < min || v > max) {
      return Fail("\"" + what + "\" is " + field.dump() + ", outside " + std::to_string(min) +
                  ".." + std::to_string(max));
    }
    *value = v;
    return true;
  }

  bool Text(const char* key, std::string* value) {
    const Json* field = Field(key);
    if (!field) return false;
    if (!field->is_string()) return Fail(std::string("\"") + key + "\" is not a text");
    *value = field->get<std::string>();
    return true;
  }

  // A text that nameOf gives for one of 0 .. count - 1; that number in *value.
  bool Name(const char* key, const char* (*nameOf)(int32_t), int32_t count, int32_t* value) {
    std::string text;
    if (!Text(key, &text)) return false;
    std::string known;
    for (int32_t i = 0; i < count; ++i) {
      if (text == nameOf(i)) {
        *value = i;
        return true;
      }
      known += (i ? ", " : "") + std::string(nameOf(i));
    }
    return Fail(std::string("\"") + key + "\" is \"" + text + "\", not one of " + known);
  }

  bool Boolean(const char* key, bool* value) {
    const Json* field = Field(key);
    if (!field) return false;
    if (!field->is_boolean()) return Fail(std::string("\"") + key + "\" is not true or false");
    *value = field->get<bool>();
    return true;
  }

 private:
  const Json& m_object;
  std::string* m_error;
  bool m_ok = true;
};

bool ReadBayer(const Json& field, Bayer* bayer, std::string* error) {
  if (!field.is_object()) {
    *error = "\"bayer\" is neither null nor an object";
    return false;
  }
  FieldReader r(field, error);
  r.Name("pattern", tarvik::BayerPatternName, 4, &bayer->pattern);
  std::string kernel;
  if (r.Text("kernel", &kernel)) {
    bayer->kernel = tarvik::KernelNamed(kernel);
    if (!bayer->kernel) r.Fail("\"kernel\" is \"" + kernel + "\", not " + tarvik::KernelChoices());
  }
  const Json* gains = r.Ok() ? r.Field("gains") : nullptr;
  if (gains && (!gains->is_array() || gains->size() != 3))
    r.Fail("\"gains\" is not a list of three numbers (red, green, blue)");
  for (size_t i = 0; r.Ok() && i < 3; ++i) {
    int64_t g = 0;
    if (r.IntegerOf((*gains)[i], "gains", std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max(), &g))
      bayer->gains[i] = int32_t(g);
  }
  if (r.Ok()) return true;
  *error = "in \"bayer\": " + *error;
  return false;
}

bool ReadFormat(const Json& root, Format* format, std::string* error) {
  FieldReader r(root, error);
  int32_t kind = tarvik::kInputNone;
  if (r.Name("kind", tarvik::KindName, tarvik::kPixelKindCount, &kind))
    format->kind = tarvik::FindPixelKind(kind)->kind;
  r.Integer32("width", 1, tarvik::kMaxDimension, &format->width);
  r.Integer32("height", 1, tarvik::kMaxDimension, &format->height);
  r.Integer("row_stride", 1, kMaxFrameBytes, &format->rowStride);
  r.Integer("frame_bytes", 1, kMaxFrameBytes, &format->frameBytes);
  r.Integer32("data_bits", 8, 16, &format->dataBits);
  const Json* bayer = r.Ok() ? r.Field("bayer") : nullptr;
  if (bayer && !bayer->is_null()) {
    format->bayer.emplace();
    if (!ReadBayer(*bayer, &*format->bayer, error)) return false;
  }
  const Json* rate = r.Ok() ? r.Field("frame_rate") : nullptr;
  if (rate) {
    if (!rate->is_number()) return r.Fail("\"frame_rate\" is not a number");
    format->frameRate = rate->get<double>();
  }
  if (!r.Ok()) return false;
  std::string problem = FormatProblem(*format);
  if (problem.empty()) return true;
  *error = problem;
  return false;
}

}  // namespace

int64_t MinimumFrameBytes(int32_t kind, int32_t width, int32_t height, int64_t rowStride) {
  return tarvik::FrameBytesAt(kind, width, height, rowStride);
}

std::string FormatProblem(const Format& f) {
  if (!tarvik::FindPixelKind(f.kind)) return "unknown kind " + std::to_string(f.kind);
  const std::string kind = tarvik::KindName(f.kind);
  const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
  if (!tarvik::FrameSizeOk(f.width, f.height)) return "frame size " + size + " is out of range";
  const int64_t rowBytes = tarvik::SourceRowBytes(f.kind, f.width);
  if (f.rowStride < rowBytes) {
    return "row stride " + std::to_string(f.rowStride) + " is shorter than a " + kind + " row of " +
           std::to_string(f.width) + " pixels (" + std::to_string(rowBytes) + " bytes)";
  }
  if (f.rowStride > kMaxFrameBytes) {
    return "row stride " + std::to_string(f.rowStride) + " is larger than " +
           std::to_string(kMaxFrameBytes);
  }
  const int64_t least = MinimumFrameBytes(f.kind, f.width, f.height, f.rowStride);
  if (f.frameBytes < least) {
    return "frames of " + std::to_string(f.frameBytes) + " bytes cannot hold " +
           std::to_string(f.height) + " rows " + std::to_string(f.rowStride) + " bytes apart (" +
           std::to_string(least) + " bytes)";
  }
  if (f.frameBytes > kMaxFrameBytes) {
    return "frames of " + std::to_string(f.frameBytes) + " bytes are larger than " +
           std::to_string(kMaxFrameBytes);
  }
  if (f.kind == tarvik::kY160 ? !tarvik::DataBitsReadable(f.dataBits) : f.dataBits != 8) {
    return "data bits " + std::to_string(f.dataBits) + " do not fit " + kind +
           (f.kind == tarvik::kY160 ? " (10, 12, 14 or 16)" : " (8)");
  }
  if (f.bayer && !IsMosaic(f.kind)) return "a " + kind + " recording has no Bayer conversion";
  if (f.bayer && !tarvik::DemosaicTakes(f.bayer->pattern, f.bayer->kernel))
    return "unknown Bayer pattern or kernel";
  if (!(f.frameRate > 0 && f.frameRate <= 1e6))
    return "frame rate " + std::to_string(f.frameRate) + " is not above 0 and up to 1000000";
  return "";
}

std::string SidecarText(const Sidecar& s) {
  const Format& f = s.format;
  Json root;
  root["format"] = kFormatName;
  root["version"] = kFormatVersion;
  root["kind"] = tarvik::FindPixelKind(f.kind) ? tarvik::KindName(f.kind) : "";
  root["width"] = f.width;
  root["height"] = f.height;
  root["row_stride"] = f.rowStride;
  root["frame_bytes"] = f.frameBytes;
  root["data_bits"] = f.dataBits;
  if (f.bayer && tarvik::BayerPatternName(f.bayer->pattern)) {
    root["bayer"] = {{"pattern", tarvik::BayerPatternName(f.bayer->pattern)},
                     {"kernel", KernelName(f.bayer->kernel)},
                     {"gains", {f.bayer->gains[0], f.bayer->gains[1], f.bayer->gains[2]}}};
  } else {
    root["bayer"] = nullptr;
  }
  root["frame_rate"] = f.frameRate;
  root["frames"] = s.frames;
  root["complete"] = s.complete;
  root["timestamps"] = s.timestamps;
  return root.dump(2) + "\n";
}

bool ParseSidecar(const std::string& text, Sidecar* sidecar, std::string* error) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 1: ..." from "parse error"
    const std::string what = e.what();
    const size_t start = what.find("parse error");
    *error = "not JSON: " + (start == std::string::npos ? what : what.substr(start));
    return false;
  }
  if (!root.is_object()) {
    *error = "not a recording's sidecar (no JSON object)";
    return false;
  }
  FieldReader r(root, error);
  std::string format;
  if (!r.Text("format", &format) || format != kFormatName) {
    *error = "not a recording's sidecar (\"format\" is not \"" + std::string(kFormatName) + "\")";
    return false;
  }
  int64_t version = 0;
  if (!r.Integer("version", 1, std::numeric_limits<int32_t>::max(), &version)) return false;
  if (version > kFormatVersion) {
    *error = "a version " + std::to_string(version) + " recording; this program reads up to " +
             "version " + std::to_string(kFormatVersion);
    return false;
  }
  Sidecar s;
  if (!ReadFormat(root, &s.format, error)) return false;
  r.Integer("frames", 0, std::numeric_limits<int64_t>::max(), &s.frames);
  r.Boolean("complete", &s.complete);
  const Json* stamps = r.Ok() ? r.Field("timestamps") : nullptr;
  if (stamps && !stamps->is_array()) r.Fail("\"timestamps\" is not a list");
  if (r.Ok() && int64_t(stamps->size()) != s.frames) {
    r.Fail("\"timestamps\" holds " + std::to_string(stamps->size()) + " time stamps for " +
           std::to_string(s.frames) + " frames");
  }
  if (!r.Ok()) return false;
  s.timestamps.reserve(stamps->size());
  for (const Json& stamp : *stamps) {
    int64_t t = 0;
    if (!r.IntegerOf(stamp, "timestamps", std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max(), &t))
      return false;
    s.timestamps.push_back(t);
  }
  *sidecar = std::move(s);
  return true;
}

}  // namespace recording
