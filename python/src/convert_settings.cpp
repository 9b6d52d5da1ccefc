/*
 * Turns the options a Python caller passes into one checked ConvertSettings, and that into the
 * core's own Settings. SettingsOf runs a parser for each option and then tests the pattern against
 * the kind; CoreSettings translates the result. Each parser either returns a usable value or
 * throws a pybind11 exception that reaches Python as ValueError or TypeError. Lookups in the other
 * direction turn stored numbers back into names. No state is kept here, but the functions that
 * touch Python objects need the GIL.
 */
#include "convert_settings.h"

#include <cmath>

#include "bayer_choices.h"
#include "demosaic.h"
#include "text_parse.h"

namespace tarvik_python {

namespace {

// Largest gain: the core bounds its factors at 32767/1024.
constexpr double kMaxGain = 32.0;

// The separator goes before each name but the first, so {"a", "b"} gives "a, b" and an empty list
// gives an empty string.
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

}  // namespace

// The lookup yields null for an unknown name, which must be caught before k->kind is read.
tarvik::InputKind KindOf(const std::string& name) {
  const tarvik::PixelKind* k = tarvik::PixelKindNamed(name.c_str());
  if (!k)
    throw py::value_error("unknown kind '" + name + "' (expected " + Listed(KindNames()) + ")");
  return k->kind;
}

int32_t PatternOf(const py::handle& bayer) {
  if (bayer.is_none()) return kNoBayer;
  // In Python bool is a subclass of int, so without this test True would pass the next one and
  // select pattern 1.
  if (py::isinstance<py::bool_>(bayer))
    throw py::type_error("bayer is a pattern's name or number or None, not a bool");
  if (py::isinstance<py::int_>(bayer)) {
    const long long n = bayer.cast<long long>();
    // The second comparison catches numbers that lose bits in the cast: 4294967296 becomes 0 as
    // int32_t, a valid pattern, but differs from n and is refused.
    if (!tarvik::IsBayerPattern(int32_t(n)) || n != int32_t(n))
      throw py::value_error("bayer pattern number " + std::to_string(n) + " is not 0..3");
    return int32_t(n);
  }
  if (!py::isinstance<py::str>(bayer))
    throw py::type_error("bayer is a pattern's name (e.g. \"RG/GB\"), its number or None");
  int32_t pattern = kNoBayer;
  if (!tarvik::ParsePattern(bayer.cast<std::string>(), &pattern))
    throw py::value_error("unknown Bayer pattern '" + bayer.cast<std::string>() + "' (expected " +
                          Listed(PatternNames()) + ", or 0..3)");
  return pattern;
}

py::object PatternObject(int32_t pattern) {
  if (pattern == kNoBayer) return py::none();
  return py::str(tarvik::BayerPatternName(pattern));
}

int32_t KernelOf(const std::string& name) {
  int32_t kernel = 0;
  if (!tarvik::ParseKernel(name, &kernel))
    throw py::value_error("unknown kernel '" + name + "' (expected " + tarvik::KernelChoices() +
                          ")");
  return kernel;
}

// A null name must not get out of here, because Converter::Kernel() builds a std::string from the
// result.
const char* KernelText(int32_t kernel) {
  const char* name = tarvik::KernelName(kernel);
  return name ? name : "none";
}

// This and the next two functions read the core's tables, so a row added there also shows up in
// the module's KERNELS, PATTERNS or KINDS, in table order.
std::vector<std::string> KernelNames() {
  std::vector<std::string> names;
  for (const tarvik::KernelRow& k : tarvik::kKernels) names.push_back(k.name);
  return names;
}

std::vector<std::string> PatternNames() {
  std::vector<std::string> names;
  for (const tarvik::PatternRow& p : tarvik::kPatterns) names.push_back(p.name);
  return names;
}

std::vector<std::string> KindNames() {
  std::vector<std::string> names;
  for (const tarvik::PixelKind& k : tarvik::kPixelKinds) names.push_back(k.name);
  return names;
}

void GainsOf(const py::handle& gains, int32_t hundredths[3]) {
  // A str is itself a sequence, and "123" would otherwise pass as the three gains 1, 2 and 3.
  if (py::isinstance<py::str>(gains) || !py::isinstance<py::sequence>(gains))
    throw py::type_error("gains are three numbers (red, green, blue; 1.0 = unity)");
  py::sequence seq = py::reinterpret_borrow<py::sequence>(gains);
  if (seq.size() != 3)
    throw py::value_error("gains are three numbers (red, green, blue), not " +
                          std::to_string(seq.size()));
  for (size_t i = 0; i < 3; ++i) {
    const double g = py::float_(seq[i]).cast<double>();  // TypeError for what is no number
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(g >= 0 && g <= kMaxGain))
      throw py::value_error("a gain lies in 0..32 (1.0 = unity), not " +
                            py::repr(seq[i]).cast<std::string>());
    // Rounds rather than truncates: 0.29 * 100 comes out just below 29 in floating point and would
    // be cut to 28. Values are stored as they pass, so a bad third gain throws with the first two
    // already written; SettingsOf passes a local struct, which is then dropped.
    hundredths[i] = int32_t(std::lround(g * 100));
  }
}

py::tuple GainsObject(const int32_t hundredths[3]) {
  return py::make_tuple(hundredths[0] / 100.0, hundredths[1] / 100.0, hundredths[2] / 100.0);
}

int32_t DataBitsOf(int32_t bits) {
  if (!tarvik::DataBitsReadable(bits))
    throw py::value_error("data_bits must be 10, 12, 14 or 16, not " + std::to_string(bits));
  return bits;
}

// Zero is passed on as it is, not replaced by a core count here.
int32_t ThreadsOf(int32_t threads) {
  if (threads < 0 || threads > tarvik::kMaxThreads)
    throw py::value_error("threads must lie in 0.." + std::to_string(tarvik::kMaxThreads) +
                          " (0: the machine's cores), not " + std::to_string(threads));
  return threads;
}

bool RgbOrderOf(const std::string& order) {
  const std::string o = text::Upper(order);
  if (o != "BGR" && o != "RGB")
    throw py::value_error("order is \"bgr\" or \"rgb\", not '" + order + "'");
  return o == "RGB";
}

// The kind is parsed first because the pattern check depends on it. The data bits are checked for
// every kind, so a bad value is refused even where it would have no effect.
ConvertSettings SettingsOf(const std::string& kind, const py::handle& bayer,
                           const std::string& kernel, const py::handle& gains, int32_t dataBits,
                           int32_t threads, const std::string& order) {
  ConvertSettings s;
  s.kind = KindOf(kind);
  s.pattern = PatternOf(bayer);
  if (s.pattern != kNoBayer && !tarvik::IsMosaic(s.kind))
    throw py::value_error("bayer applies to Y800 and Y160 frames, not " + kind);
  s.kernel = KernelOf(kernel);
  GainsOf(gains, s.gains);
  s.dataBits = DataBitsOf(dataBits);
  s.threads = ThreadsOf(threads);
  s.rgb = RgbOrderOf(order);
  return s;
}

// kNoBayer is -1 and no pattern number for the core, so it becomes bConvert = false with pattern 0
// as a filler. The kind, thread count and rgb flag are not carried over; the caller has to act on
// them itself.
tarvik::Settings CoreSettings(const ConvertSettings& s) {
  tarvik::Settings core;
  core.nDataBits = s.dataBits;
  core.bConvert = s.pattern != kNoBayer;
  core.nPattern = s.pattern == kNoBayer ? 0 : s.pattern;
  core.nAlgorithm = s.kernel;
  core.nRGain = s.gains[0];
  core.nGGain = s.gains[1];
  core.nBGain = s.gains[2];
  return core;
}

// Without a pattern no demosaic kernel runs, so its size limits do not apply and any size passes
// here.
void CheckDemosaicSize(const ConvertSettings& s, int32_t width, int32_t height) {
  if (s.pattern == kNoBayer || tarvik::DemosaicSizeOk(width, height)) return;
  throw py::value_error(
      "Bayer conversion needs an even width of at least 10 and a height of at least 4, not " +
      std::to_string(width) + "x" + std::to_string(height));
}

}  // namespace tarvik_python
