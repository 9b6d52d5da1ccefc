// The sidecar's JSON: field names, what each may hold, and the format's rules.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include <nlohmann/json.hpp>

#include "bayer_choices.h"

#include "demosaic.h"
#include "file_io.h"
#include "recording.h"

namespace recording {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Sidecars are small (version 1's hold a time stamp per frame, and no writer made them larger
// than this); the parse holds the fields and, for version 1, 8 bytes per time stamp.
constexpr int64_t kMaxSidecarBytes = int64_t(64) << 20;
// 16,777,216 stamps, which take 128 MiB at 8 bytes each. The file size limit alone would not
// ensure this: a short stamp such as "1," is 2 bytes of text, so 64 MiB of text could hold twice
// as many.
constexpr size_t kMaxVersion1Stamps = size_t(16) << 20;
// Fields and list elements besides the time stamps, and how deep they nest: far more than a
// sidecar has, far less than would take much memory.
constexpr size_t kMaxValues = 4096;
// Counts the objects and lists open at once, the root included: the sixteenth still opens, the
// seventeenth is refused.
constexpr size_t kMaxDepth = 16;
// Applies to one text or one field name, in bytes after the parser has decoded its escapes.
constexpr size_t kMaxTextBytes = 4096;

// A text from the file as a message quotes it: control characters (a NUL included) as
// \xNN, at most 40 bytes and then "...".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  // Stops only when a 41st byte exists, so a text of exactly 40 bytes gets no dots. The limit
  // counts bytes read, not written: 40 control characters come out as 160.
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 40) {
      out += "...";
      break;
    }
    // Plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and count as
    // below 0x20. As unsigned it passes through unchanged.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// A number as a message shows it: shortest form, 1e+308 rather than 309 digits.
std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Builds the JSON tree of a sidecar from the parser's events, except the elements of the
// top-level "timestamps" list, which go straight into a vector of numbers. A number the
// parser cannot hold, too many values or too deep a nesting is a refusal, never an exception.
class SidecarBuilder {
 public:
  // NOLINTBEGIN(readability-identifier-naming): the parser's interface names these.
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return Put(nullptr); }
  bool boolean(bool value) { return Put(value); }
  // The parser sends negative whole numbers here and the others to number_unsigned, so time stamps
  // arrive through both.
  bool number_integer(number_integer_t value) { return m_inStamps ? Stamp(value) : Put(value); }
  bool number_unsigned(number_unsigned_t value) {
    if (!m_inStamps) return Put(value);
    // Checked before the cast: 9223372036854775808 would turn into a negative time stamp.
    if (value > uint64_t(std::numeric_limits<int64_t>::max()))
      return Fail("\"timestamps\" holds " + std::to_string(value) + ", outside the 64-bit range");
    return Stamp(int64_t(value));
  }
  // A whole number too long for 64 bits also arrives here, since the parser falls back to floating
  // point, and so does 1e3. Neither is taken as a time stamp.
  bool number_float(number_float_t value, const string_t&) {
    return m_inStamps ? Fail("\"timestamps\" is not a whole number") : Put(value);
  }
  bool string(string_t& value) {
    if (m_inStamps) return Fail("\"timestamps\" is not a whole number");
    if (value.size() > kMaxTextBytes)
      return Fail("a text of " + std::to_string(value.size()) + " bytes is no sidecar's");
    return Put(value);
  }
  bool binary(binary_t&) { return Fail("binary data is no sidecar's"); }
  bool start_object(size_t) {
    if (m_inStamps) return Fail("\"timestamps\" is not a whole number");
    return Open(Json::object());
  }
  bool key(string_t& key) {
    if (key.size() > kMaxTextBytes)
      return Fail("a name of " + std::to_string(key.size()) + " bytes is no sidecar's");
    // Kept until the value's own event, when Place uses it. A nested object overwrites it, which
    // does no harm: the outer object's next value is preceded by a key event of its own.
    m_key = key;
    return true;
  }
  bool end_object() {
    m_open.pop_back();
    return true;
  }
  bool start_array(size_t) {
    if (m_inStamps) return Fail("\"timestamps\" is not a whole number");
    // Just the root object is open, so this is the top-level field. A "timestamps" deeper down is
    // built as an ordinary list, and its elements count towards kMaxValues.
    if (m_open.size() == 1 && m_open.back()->is_object() && m_key == "timestamps") {
      m_inStamps = true;
      // If the field appears twice the last list counts, as with the other fields, so the stamps
      // of the earlier one must go.
      m_stamps.clear();
      return Put(Json::array());  // the list's place, its elements kept apart
    }
    return Open(Json::array());
  }
  bool end_array() {
    // The time stamp list was never pushed on m_open; popping here would close the root object
    // while its fields are still coming.
    if (m_inStamps) {
      m_inStamps = false;
      return true;
    }
    m_open.pop_back();
    return true;
  }
  // The library passes the exception as an argument here instead of throwing it. Besides bad
  // syntax it reports numbers too large for a double, such as 1e999.
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 1: ..." from "parse error"
    const std::string what = e.what();
    const size_t start = what.find("] ");
    return Fail("not JSON: " + (start == std::string::npos ? what : what.substr(start + 2)));
  }
  // NOLINTEND(readability-identifier-naming)


  Json root;
  // In file order. ReadFields moves the list out, so a builder serves one parse.
  std::vector<int64_t> m_stamps;
  std::string m_error;

 private:
  // Returns false so that an event can return its result directly, which makes the parser stop.
  // The first message stays.
  bool Fail(const std::string& message) {
    if (m_error.empty()) m_error = message;
    return false;
  }
  bool Stamp(int64_t value) {
    if (m_stamps.size() >= kMaxVersion1Stamps)
      return Fail("\"timestamps\" holds more than " + std::to_string(kMaxVersion1Stamps));
    m_stamps.push_back(value);
    return true;
  }
  // The value's place: the root, the current list's end, or the current key of an object.
  Json* Place(Json&& value) {
    // Containers count as well as plain values, and so does the root. The time stamp list counts
    // once, however long it is.
    if (++m_values > kMaxValues) {
      Fail("more than " + std::to_string(kMaxValues) + " values is no sidecar");
      return nullptr;
    }
    if (m_open.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *m_open.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // Finds the key or creates it, so a repeated field overwrites the earlier value.
    Json& slot = parent[m_key];
    slot = std::move(value);
    return &slot;
  }
  bool Put(Json&& value) { return Place(std::move(value)) != nullptr; }
  bool Open(Json&& container) {
    // Tested before Place, so a container that is refused is not put in the tree either.
    if (m_open.size() >= kMaxDepth) return Fail("the JSON nests too deep for a sidecar");
    Json* placed = Place(std::move(container));
    if (!placed) return false;
    m_open.push_back(placed);
    return true;
  }

  // Pointers into the tree under root. They stay valid because a parent gains its next element,
  // which may move its earlier ones, only after the child has been closed and popped.
  std::vector<Json*> m_open;  // the objects and lists being filled, outermost first
  std::string m_key;
  bool m_inStamps = false;
  size_t m_values = 0;
};

using tarvik::IsMosaic;

// A number that is no kernel is written as the first kernel, as it has always been.
const char* KernelName(int32_t kernel) {
  const char* name = tarvik::KernelName(kernel);
  return name ? name : tarvik::kKernels[0].name;
}

// Reads fields of a JSON object, keeping the first fault.
class FieldReader {
 public:
  // Keeps a reference and a pointer, so the object and the error text must outlive the reader.
  FieldReader(const Json& object, std::string* error) : m_object(object), m_error(error) {}

  bool Ok() const { return m_ok; }
  bool Fail(const std::string& message) {
    // Later faults leave the message alone, so a caller can read several fields in a row and ask
    // Ok() once at the end.
    if (m_ok) *m_error = message;
    m_ok = false;
    return false;
  }

  // The result points into the object. Null means that the fault has been recorded, so callers
  // just return or check Ok().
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
    // Read as 64 bits first, so the range is checked before narrowing; min and max must themselves
    // fit in 32 bits.
    int64_t v = 0;
    if (!Integer(key, min, max, &v)) return false;
    *value = int32_t(v);
    return true;
  }

  bool IntegerOf(const Json& field, const std::string& what, int64_t min, int64_t max,
                 int64_t* value) {
    if (!field.is_number_integer()) return Fail("\"" + what + "\" is not a whole number");
    // The parser stores whole numbers without a minus sign as unsigned, and get<int64_t> would
    // wrap the largest ones: 18446744073709551615 would read as -1 and could pass a range that
    // includes it.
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
    // Compares with each name in turn and collects the ones passed over, so that a text matching
    // none can be answered with the whole list. nameOf must give a name for each number below
    // count.
    for (int32_t i = 0; i < count; ++i) {
      if (text == nameOf(i)) {
        *value = i;
        return true;
      }
      known += (i ? ", " : "") + std::string(nameOf(i));
    }
    return Fail(std::string("\"") + key + "\" is " + Quoted(text) + ", not one of " + known);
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

// Fills *bayer as it goes, so after a failure it may be half set; ReadFields then drops the whole
// sidecar.
bool ReadBayer(const Json& field, Bayer* bayer, std::string* error) {
  if (!field.is_object()) {
    *error = "\"bayer\" is neither null nor an object";
    return false;
  }
  FieldReader r(field, error);
  r.Name("pattern", tarvik::BayerPatternName, 4, &bayer->pattern);
  std::string kernel;
  if (r.Text("kernel", &kernel)) {
    // Zero stands for a name that is no kernel.
    bayer->kernel = tarvik::KernelNamed(kernel);
    if (!bayer->kernel)
      r.Fail("\"kernel\" is " + Quoted(kernel) + ", not " + tarvik::KernelChoices());
  }
  const Json* gains = r.Ok() ? r.Field("gains") : nullptr;
  if (gains && (!gains->is_array() || gains->size() != 3))
    r.Fail("\"gains\" is not a list of three numbers (red, green, blue)");
  // Ok() guards the dereference: a missing "gains", or one that is not a list of three, has
  // already failed the reader, so the loop body does not run.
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

// Reads each field within its own limits first, then lets FormatProblem check them against one
// another, for instance whether the stride holds a row of the given width.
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
  // The field must be there even without a Bayer conversion; null then leaves format->bayer empty.
  const Json* bayer = r.Ok() ? r.Field("bayer") : nullptr;
  if (bayer && !bayer->is_null()) {
    format->bayer.emplace();
    // ReadBayer has its own reader on the same error text, so this one still counts as Ok(). Going
    // on would let a later fault overwrite the message.
    if (!ReadBayer(*bayer, &*format->bayer, error)) return false;
  }
  const Json* rate = r.Ok() ? r.Field("frame_rate") : nullptr;
  if (rate) {
    // Whole numbers pass too, so both 30 and 29.97 are accepted; the range is left to
    // FormatProblem.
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

// Gives the first problem found, or an empty text. The order matters: the kind is known before its
// name and row size are asked for, and the size and stride are bounded before the least frame size
// is worked out from them.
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
  // kY160 takes the depths DataBitsReadable accepts; the other kinds take exactly 8. ReadFormat's
  // range of 8 to 16 would still let through 9, or 12 bits for an 8-bit kind.
  if (f.kind == tarvik::kY160 ? !tarvik::DataBitsReadable(f.dataBits) : f.dataBits != 8) {
    return "data bits " + std::to_string(f.dataBits) + " do not fit " + kind +
           (f.kind == tarvik::kY160 ? " (10, 12, 14 or 16)" : " (8)");
  }
  if (f.bayer && !IsMosaic(f.kind)) return "a " + kind + " recording has no Bayer conversion";
  if (f.bayer && !tarvik::DemosaicTakes(f.bayer->pattern, f.bayer->kernel))
    return "unknown Bayer pattern or kernel";
  // Written as a negated range so that NaN, for which each comparison is false, is refused too.
  if (!(f.frameRate > 0 && f.frameRate <= 1e6))
    return "frame rate " + NumberText(f.frameRate) + " is not above 0 and up to 1000000";
  return "";
}

std::string SidecarText(const Sidecar& s) {
  const Format& f = s.format;
  // The ordered type writes the fields in the order they are set here; plain Json would sort them
  // by name.
  OrderedJson root;
  root["format"] = kFormatName;
  root["version"] = kFormatVersion;
  root["kind"] = tarvik::FindPixelKind(f.kind) ? tarvik::KindName(f.kind) : "";
  root["width"] = f.width;
  root["height"] = f.height;
  root["row_stride"] = f.rowStride;
  root["frame_bytes"] = f.frameBytes;
  root["data_bits"] = f.dataBits;
  if (f.bayer && tarvik::BayerPatternName(f.bayer->pattern)) {
    // The library turns a braced list of pairs that each start with a text into an object, and the
    // three bare gains into a list.
    root["bayer"] = {{"pattern", tarvik::BayerPatternName(f.bayer->pattern)},
                     {"kernel", KernelName(f.bayer->kernel)},
                     {"gains", {f.bayer->gains[0], f.bayer->gains[1], f.bayer->gains[2]}}};
  } else {
    root["bayer"] = nullptr;
  }
  root["frame_rate"] = f.frameRate;
  root["frames"] = s.frames;
  root["dropped"] = s.dropped;
  root["complete"] = s.complete;
  return root.dump(2) + "\n";
}

namespace {

// The sidecar from a parse that succeeded.
bool ReadFields(SidecarBuilder& built, Sidecar* sidecar, std::string* error) {
  const Json& root = built.root;
  if (!root.is_object()) {
    *error = "not a recording's sidecar (no JSON object)";
    return false;
  }
  FieldReader r(root, error);
  std::string format;
  // Replaces the reader's own message: whether the field is missing, no text or another text, the
  // file is simply not a sidecar.
  if (!r.Text("format", &format) || format != kFormatName) {
    *error = "not a recording's sidecar (\"format\" is not \"" + std::string(kFormatName) + "\")";
    return false;
  }
  int64_t version = 0;
  // The upper limit makes the later cast to int32_t exact. The version is settled before the other
  // fields, so a newer recording is reported as such and not as a faulty one.
  if (!r.Integer("version", 1, std::numeric_limits<int32_t>::max(), &version)) return false;
  if (version > kFormatVersion) {
    *error = "a version " + std::to_string(version) + " recording; this program reads up to " +
             "version " + std::to_string(kFormatVersion);
    return false;
  }
  // Filled apart and moved out at the end, so a refused file leaves the caller's *sidecar as it
  // was.
  Sidecar s;
  s.version = int32_t(version);
  if (!ReadFormat(root, &s.format, error)) return false;
  r.Integer("frames", 0, std::numeric_limits<int64_t>::max(), &s.frames);
  r.Boolean("complete", &s.complete);
  // From version 2 on "dropped" is required and a "timestamps" field is ignored; version 1 must
  // carry one stamp per frame.
  if (version >= 2) {
    r.Integer("dropped", 0, std::numeric_limits<int64_t>::max(), &s.dropped);
    if (!r.Ok()) return false;
    *sidecar = std::move(s);
    return true;
  }
  const Json* stamps = r.Ok() ? r.Field("timestamps") : nullptr;
  if (stamps && !stamps->is_array()) r.Fail("\"timestamps\" is not a list");
  // The list in the tree is an empty placeholder, so the count comes from the builder: 3 stamps
  // for 4 "frames" are refused.
  if (r.Ok() && int64_t(built.m_stamps.size()) != s.frames) {
    r.Fail("\"timestamps\" holds " + std::to_string(built.m_stamps.size()) + " time stamps for " +
           std::to_string(s.frames) + " frames");
  }
  if (!r.Ok()) return false;
  s.timestamps = std::move(built.m_stamps);
  *sidecar = std::move(s);
  return true;
}

template <typename Input>
bool Parse(Input&& input, Sidecar* sidecar, std::string* error) {
  try {
    SidecarBuilder built;
    // The parser has to reach the end of the input, so text after the closing brace is an error as
    // well.
    if (!Json::sax_parse(std::forward<Input>(input), &built)) {
      *error = built.m_error.empty() ? "not JSON" : built.m_error;
      return false;
    }
    return ReadFields(built, sidecar, error);
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  } catch (const std::exception& e) {
    *error = std::string("not a readable sidecar: ") + e.what();
  }
  return false;
}

}  // namespace

bool ParseSidecar(const std::string& text, Sidecar* sidecar, std::string* error) {
  return Parse(text, sidecar, error);
}

bool ReadSidecar(const std::string& path, Sidecar* sidecar, std::string* error) {
  // On some systems fopen opens a directory for reading and just the first read fails, so it is
  // ruled out beforehand.
  if (files::KindOf(path) == files::Kind::kDirectory) {
    *error = "cannot read " + path + ": it is a directory";
    return false;
  }
  std::FILE* file = files::Open(path, "rb");
  if (!file) {
    *error = "cannot open " + path + ": " + files::ErrorText(errno);
    return false;
  }
  const int64_t size = files::SizeOf(file);
  std::string problem;
  bool ok = false;
  if (size < 0) {
    problem = "not a regular file";
  } else if (size > kMaxSidecarBytes) {
    problem = "larger than " + std::to_string(kMaxSidecarBytes) + " bytes, no sidecar";
  } else {
    // Cleared so that a code found after the parse comes from the reading, not from an earlier
    // call.
    errno = 0;
    ok = Parse(file, sidecar, &problem);
    // To the parser a failed read looks like the end of the input, so its "not JSON" message is
    // replaced by the real cause. EIO stands in when errno was not set.
    if (std::ferror(file)) {
      ok = false;
      problem = "cannot read: " + files::ErrorText(errno ? errno : EIO);
    }
  }
  std::fclose(file);
  if (!ok) *error = path + ": " + problem;
  return ok;
}

}  // namespace recording
