/*
 * Passes benchmark results through to an inner reporter and collects their pixel rates on the way,
 * then prints comparison tables at the end. ReportRuns splits each registered name into case,
 * implementation and size and files the rate under it, keeping the order of first appearance.
 * Finalize prints the speed, thread and target sections, which all look rates up again through
 * Rate. A rate that was not measured is -1 there, so the printers test for values above 0 and show
 * a dash or leave the line out.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

namespace tarvik_bench {
namespace {

// rfind with position 0 can match only at the start, so this is a prefix test; it also accepts
// variants such as tarvik_threads and tarvik_topdown.
bool IsOurs(const std::string& impl) { return impl.rfind("tarvik", 0) == 0; }
bool EndsWith(const std::string& s, const std::string& end) {
  // The length is compared first because the subtraction would wrap around for a string shorter
  // than the ending.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
// A peer on one thread, in the filter's layout or in the only one it writes (the _topdown rows
// are compared with ours of the same layout apart).
bool IsPeer(const std::string& impl) {
  // So "opencv" and "dc1394_ahd" count, while "opencv_threads", "libyuv_topdown", "memcpy" and all
  // of our own rows do not.
  return !IsOurs(impl) && impl.rfind("memcpy", 0) != 0 && !EndsWith(impl, "_threads") &&
         !EndsWith(impl, "_topdown");
}
// A peer on one thread whose rows go top-down in memory: OpenCV, libswscale and libdc1394 write
// no other way; libyuv in its _topdown row.
bool IsTopDownPeer(const std::string& impl) {
  return impl == "libyuv_topdown" || (IsPeer(impl) && impl.rfind("libyuv", 0) != 0);
}

// Source bytes per pixel of a case; the output adds 3.
double SourceBytesPerPixel(const std::string& kase) {
  // Y411 packs four pixels into six bytes. A case not named here counts as one byte per pixel, so
  // a new format with another size needs its own line or the memcpy comparison is off.
  if (kase == "Y411") return 1.5;
  if (kase == "Y422" || kase == "Y160") return 2;
  if (kase == "Y444" || kase == "RGB24") return 3;
  return 1;  // Y800 and the Bayer mosaics
}

// The format must take exactly one double. Text beyond 63 characters is cut.
std::string Fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Takes a copy because it sorts. The list must not be empty, which Rate checks first. {3, 1, 2}
// gives 2, and {1, 2, 3, 10} gives the mean of the middle two, 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

// Owns the inner reporter but only borrows the stream, which has to stay alive until Finalize has
// run.
RatioReporter::RatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner,
                             std::ostream* table)
    : inner_(std::move(inner)), table_(table) {}

// The inner reporter's answer is returned as it is, since the library runs the benchmarks only
// when it is true.
bool RatioReporter::ReportContext(const Context& context) { return inner_->ReportContext(context); }

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    // Repetitions: the iteration runs when they are shown, else the median aggregate.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // Other aggregates, such as the mean or the standard deviation, are dropped here; filed as
    // rates they would distort the median.
    if (run.run_type != Run::RT_Iteration && !median) continue;
    auto it = run.counters.find("items_per_second");
    if (it == run.counters.end()) continue;
    // The registered name, without the "/real_time" and other suffixes of the run.
    const std::string name = run.run_name.function_name;
    // "Y422/opencv/1600x1200" has its slashes at 4 and 11, giving case "Y422", implementation
    // "opencv" and size "1600x1200". A name with fewer than two slashes is not tabulated, and
    // everything after the second slash belongs to the size.
    const size_t a = name.find('/');
    const size_t b = a == std::string::npos ? a : name.find('/', a + 1);
    if (b == std::string::npos) continue;
    Key key{name.substr(0, a), name.substr(b + 1)};
    const std::string impl = name.substr(a + 1, b - a - 1);
    // Has to come before impls_[key], which creates the entry and would make every key look known.
    if (!impls_.count(key)) order_.push_back(key);
    auto& list = impls_[key];
    // Repetitions bring the same name again, so the list is searched first; a vector keeps the
    // order in which the implementations ran.
    if (std::find(list.begin(), list.end(), impl) == list.end()) list.push_back(impl);
    // Stored in millions of items per second, printed as Mpix/s. Iteration runs pile up, one per
    // repetition, while a median aggregate is already a single number.
    if (median)
      medians_[name] = it->second.value / 1e6;
    else
      rates_[name].push_back(it->second.value / 1e6);
  }
  // The inner reporter gets every run, including those skipped above.
  inner_->ReportRuns(runs);
}

void RatioReporter::Finalize() {
  // The inner reporter finishes first, so its closing output comes before the tables.
  inner_->Finalize();
  if (!rates_.empty() || !medians_.empty()) {
    PrintTable(*table_);
    PrintThreads(*table_);
    PrintTargets(*table_);
    table_->flush();
  }
}

double RatioReporter::Rate(const std::string& kase, const std::string& impl,
                           const std::string& size) const {
  // Puts together the same string that ReportRuns took apart, so the two must agree on the order
  // and the slashes.
  const std::string name = kase + "/" + impl + "/" + size;
  auto it = rates_.find(name);
  // Iteration rates win over a median aggregate when both are there, so one result is not counted
  // twice.
  if (it != rates_.end() && !it->second.empty()) return Median(it->second);
  auto m = medians_.find(name);
  return m == medians_.end() ? -1.0 : m->second;
}

void RatioReporter::PrintTable(std::ostream& out) const {
  out << "\nSpeed side by side (single thread; Mpix/s = megapixels per second, median of the"
         " repetitions;\n'x tarvik' = this implementation's speed / tarvik's speed, above 1 is"
         " faster than ours)\n\n";
  char line[256];
  std::snprintf(line, sizeof line, "%-9s %-10s %-16s %10s %9s\n", "case", "size", "impl", "Mpix/s",
                "x tarvik");
  out << line << std::string(58, '-') << "\n";
  for (const Key& key : order_) {
    const double ours = Rate(key.kase, "tarvik", key.size);
    for (const std::string& impl : impls_.at(key)) {
      const double r = Rate(key.kase, impl, key.size);
      // The last column divides by our dispatched rate: 500 against our 1000 prints 0.50, and our
      // own row prints 1.00.
      std::snprintf(line, sizeof line, "%-9s %-10s %-16s %10.1f %9s\n", key.kase.c_str(),
                    key.size.c_str(), impl.c_str(), r,
                    ours > 0 ? Fmt("%.2f", r / ours).c_str() : "-");
      out << line;
    }
    out << "\n";
  }

  out << "Our dispatched path against the fastest peer ('tarvik / peer' above 1: we are"
         " faster)\n\n";
  std::snprintf(line, sizeof line, "%-9s %-10s %10s  %-16s %10s %12s %14s\n", "case", "size",
                "tarvik", "fastest peer", "Mpix/s", "tarvik/peer", "tarvik/memcpy");
  out << line << std::string(88, '-') << "\n";
  for (const Key& key : order_) {
    const double ours = Rate(key.kase, "tarvik", key.size);
    std::string best;
    // Starting below zero lets the first measured peer win. Without a peer the name stays empty
    // and the row shows "(none)" and dashes.
    double bestRate = -1;
    for (const std::string& impl : impls_.at(key)) {
      const double r = Rate(key.kase, impl, key.size);
      if (IsPeer(impl) && r > bestRate) best = impl, bestRate = r;
    }
    const double copy = Rate(key.kase, "memcpy", key.size);
    std::snprintf(line, sizeof line, "%-9s %-10s %10s  %-16s %10s %12s %14s\n", key.kase.c_str(),
                  key.size.c_str(), ours > 0 ? Fmt("%.1f", ours).c_str() : "-",
                  best.empty() ? "(none)" : best.c_str(),
                  bestRate > 0 ? Fmt("%.1f", bestRate).c_str() : "-",
                  ours > 0 && bestRate > 0 ? Fmt("%.2f", ours / bestRate).c_str() : "-",
                  ours > 0 && copy > 0 ? Fmt("%.2f", ours / copy).c_str() : "-");
    out << line;
  }
}

// Falls back to the plain tarvik row for cases that have no separate top-down one, so callers can
// use it for every case.
double RatioReporter::TopDownRate(const std::string& kase, const std::string& size) const {
  const double topDown = Rate(kase, "tarvik_topdown", size);
  return topDown > 0 ? topDown : Rate(kase, "tarvik", size);
}

void RatioReporter::PrintThreads(std::ostream& out) const {
  bool any = false;
  // Without one tarvik_threads result the whole section is left out, the latency table included.
  for (const Key& key : order_) any = any || Rate(key.kase, "tarvik_threads", key.size) > 0;
  if (!any) return;
  out << "\nOn all threads (tarvik_threads top-down like OpenCV's rows, 'bottom-up' the filter's"
         " layout;\n'/opencv' = that / opencv_threads, above 1 is faster than OpenCV; 'x 1 thread'"
         " = tarvik_threads /\ntarvik_topdown; 'of memcpy' = bytes moved per second (source +"
         " output) by tarvik_threads\nover the threaded memcpy's (3*w*h read + 3*w*h written))"
         "\n\n";
  char line[256];
  std::snprintf(line, sizeof line, "%-9s %-10s %14s %14s %8s %10s %8s %11s %10s\n", "case", "size",
                "tarvik_threads", "opencv_threads", "/opencv", "bottom-up", "/opencv", "x 1 thread",
                "of memcpy");
  out << line << std::string(102, '-') << "\n";
  // Either rate missing gives a dash, so -1 never reaches a division.
  auto ratio = [](double a, double b) { return a > 0 && b > 0 ? Fmt("%.2f", a / b) : "-"; };
  for (const Key& key : order_) {
    const double ours = Rate(key.kase, "tarvik_threads", key.size);
    if (ours <= 0) continue;
    const double cv = Rate(key.kase, "opencv_threads", key.size);
    const double bottomUp = Rate(key.kase, "tarvik_threads_bottomup", key.size);
    const double copy = Rate(key.kase, "memcpy_threads", key.size);
    // Megabytes per second, read plus written: Y422 at 1000 Mpix/s moves (2 + 3) * 1000 = 5000. A
    // threaded memcpy at 1000 moves 6 * 1000, so the column shows 0.83. A missing copy rate stays
    // negative after the factor 6 and prints a dash.
    const double moved = (SourceBytesPerPixel(key.kase) + 3) * ours;
    std::snprintf(line, sizeof line, "%-9s %-10s %14.1f %14s %8s %10s %8s %11s %10s\n",
                  key.kase.c_str(), key.size.c_str(), ours, cv > 0 ? Fmt("%.1f", cv).c_str() : "-",
                  ratio(ours, cv).c_str(), bottomUp > 0 ? Fmt("%.1f", bottomUp).c_str() : "-",
                  ratio(bottomUp, cv).c_str(), ratio(ours, TopDownRate(key.kase, key.size)).c_str(),
                  ratio(moved, 6 * copy).c_str());
    out << line;
  }

  out << "\nLatency of one frame in the filter's layout, ms (1 thread: the whole frame path)\n\n";
  std::snprintf(line, sizeof line, "%-9s %-10s %9s %9s %9s %9s\n", "case", "size", "1", "2", "4",
                "all");
  out << line << std::string(60, '-') << "\n";
  for (const Key& key : order_) {
    // Only cases measured with two threads get a latency row; the other columns may still show
    // dashes.
    if (Rate(key.kase, "tarvik_2threads", key.size) <= 0) continue;
    // The size must read as width, x, height, or stod throws. "1600x1200" is 1.92 megapixels, and
    // at 960 Mpix/s the frame takes 1000 * 1.92 / 960 = 2.00 ms.
    const size_t x = key.size.find('x');
    const double megapixels =
        std::stod(key.size.substr(0, x)) * std::stod(key.size.substr(x + 1)) / 1e6;
    auto ms = [&](const char* impl) {
      const double r = Rate(key.kase, impl, key.size);
      return r > 0 ? Fmt("%.2f", 1000 * megapixels / r) : std::string("-");
    };
    // The column "1" is tarvik_frame and the column "all" is tarvik_threads_bottomup, so that all
    // four stay in the filter's layout.
    std::snprintf(line, sizeof line, "%-9s %-10s %9s %9s %9s %9s\n", key.kase.c_str(),
                  key.size.c_str(), ms("tarvik_frame").c_str(), ms("tarvik_2threads").c_str(),
                  ms("tarvik_4threads").c_str(), ms("tarvik_threads_bottomup").c_str());
    out << line;
  }
}

void RatioReporter::PrintTargets(std::ostream& out) const {
  out << "\nTargets (measured on a possibly shared machine: a few per cent either way is"
         " noise;\n'~noise' = not met, but less than 3% short)\n\n";
  std::vector<std::string> sizes;
  for (const Key& key : order_)
    if (std::find(sizes.begin(), sizes.end(), key.size) == sizes.end()) sizes.push_back(key.size);

  // Prints one target line, or nothing when either rate is missing, so a filtered run lists only
  // what it measured. With other = 100 and factor 5 the mark is 500: 490 prints "~noise" because
  // it reaches 485, and 480 prints "NOT met". A strict target is not met by equality.
  auto verdict = [&](const std::string& what, const std::string& size, double ours, double other,
                     double factor, const std::string& otherName, bool strict) {
    if (ours <= 0 || other <= 0) return;
    const double need = other * factor;
    const bool met = strict ? ours > need : ours >= need;
    std::ostringstream s;
    // Within 3 per cent below the mark is not told apart from the noise of a shared machine.
    const bool close = !met && ours >= 0.97 * need;
    s << (met     ? "  met      "
          : close ? "  ~noise   "
                  : "  NOT met  ")
      << what << " at " << size << ": tarvik " << Fmt("%.1f", ours) << " Mpix/s vs " << otherName
      << " " << Fmt("%.1f", other);
    if (factor != 1.0) s << " (x" << Fmt("%.0f", factor) << " = " << Fmt("%.1f", need) << ")";
    // The ratio is against the other rate itself, not the multiplied mark, so a 5x target is met
    // at 5.00.
    s << ", ratio " << Fmt("%.2f", ours / other) << "\n";
    out << s.str();
  };

  for (const std::string& size : sizes) {
    // The fastest of the case's implementations that `counts` (none: rate -1).
    auto fastest = [&](const char* kase, bool (*counts)(const std::string&)) {
      // Returned unchanged when the case was not run at this size or no implementation qualifies;
      // its rate of -1 then keeps verdict silent.
      std::pair<std::string, double> best{"", -1};
      auto it = impls_.find(Key{kase, size});
      if (it == impls_.end()) return best;
      for (const std::string& impl : it->second) {
        const double r = Rate(kase, impl, size);
        if (counts(impl) && r > best.second) best = {impl, r};
      }
      return best;
    };
    for (const char* kase : {"Y411", "Y422", "Y444", "Y800", "Y160"}) {
      const auto best = fastest(kase, IsPeer);
      verdict(std::string(kase) + " >= fastest peer", size, Rate(kase, "tarvik", size), best.second,
              1.0, best.first, false);
    }
    // Our side is the tarvik_topdown row itself, without the fallback of TopDownRate, so a case
    // lacking that row prints no line.
    for (const char* kase : {"Y422", "Y444", "Y800"}) {
      const auto best = fastest(kase, IsTopDownPeer);
      verdict(std::string(kase) + " top-down >= fastest top-down peer", size,
              Rate(kase, "tarvik_topdown", size), best.second, 1.0, best.first, false);
    }
    for (const char* kase : {"Y411", "Y444"}) {
      verdict(std::string(kase) + " >= 3x libdc1394", size, Rate(kase, "tarvik", size),
              Rate(kase, "dc1394", size), 3.0, "dc1394", false);
      // This one compares us with ourselves: the other side is our own Y422 rate, not a peer's.
      verdict(std::string(kase) + " per pixel >= our Y422", size, Rate(kase, "tarvik", size),
              Rate("Y422", "tarvik", size), 1.0, "tarvik Y422", false);
    }
    // OpenCV and libdc1394 write top-down: ours in that layout.
    verdict("Bayer3x3 > OpenCV bilinear", size, TopDownRate("Bayer3x3", size),
            Rate("Bayer3x3", "opencv", size), 1.0, "opencv", true);
    verdict("Bayer5x5 >= OpenCV bilinear", size, TopDownRate("Bayer5x5", size),
            Rate("Bayer5x5", "opencv", size), 1.0, "opencv", false);
    verdict("Bayer5x5 >= 5x libdc1394 HQLINEAR", size, TopDownRate("Bayer5x5", size),
            Rate("Bayer5x5", "dc1394_hqlinear", size), 5.0, "dc1394_hqlinear", false);
    // A fixed mark in place of a peer's rate. When BayerDirectional has no tarvik row at this
    // size, -1 is passed so that verdict prints nothing.
    if (size == "1600x1200")
      verdict("BayerDirectional one thread >= 1000 Mpix/s", size,
              TopDownRate("BayerDirectional", size),
              Rate("BayerDirectional", "tarvik", size) > 0 ? 1000.0 : -1, 1.0, "target", false);
    verdict("BayerDirectional >= 10x libdc1394 AHD", size, TopDownRate("BayerDirectional", size),
            Rate("BayerDirectional", "dc1394_ahd", size), 10.0, "dc1394_ahd", false);
    for (const char* kase :
         {"Bayer3x3", "Bayer5x5", "BayerDirectional", "Y422", "Y444", "Y800", "RGB24"}) {
      const std::string k = kase;
      // Only Bayer5x5 is set against opencv_ea on one thread; every other case in this list uses
      // the opencv row.
      const bool bayer = k.rfind("Bayer", 0) == 0;
      // 20 MP on one thread against the same OpenCV conversion on one thread, both top-down.
      if (size == "5472x3648")
        verdict(k + " one thread >= OpenCV", size, TopDownRate(k, size),
                Rate(k, bayer && k == "Bayer5x5" ? "opencv_ea" : "opencv", size), 1.0,
                bayer && k == "Bayer5x5" ? "opencv_ea" : "opencv", false);
      verdict(k + " all threads >= OpenCV default threads", size, Rate(k, "tarvik_threads", size),
              Rate(k, "opencv_threads", size), 1.0, "opencv_threads", false);
    }
    // tarvikconvert in GStreamer, one thread.
    for (const char* kase : {"Gst3x3", "Gst5x5"}) {
      // Two marks for the same rate of ours: the bare bayer2rgb element, then the row
      // bayer2rgb_vc, named in the output as bayer2rgb + videoconvert.
      verdict(std::string(kase) + " >= 5x bayer2rgb", size, Rate(kase, "tarvik", size),
              Rate(kase, "bayer2rgb", size), 5.0, "bayer2rgb", false);
      verdict(std::string(kase) + " >= 5x bayer2rgb + videoconvert", size,
              Rate(kase, "tarvik", size), Rate(kase, "bayer2rgb_vc", size), 5.0, "bayer2rgb_vc",
              false);
    }
    for (const char* kase : {"GstUYVY", "GstIYU1", "GstIYU2", "GstGRAY16"}) {
      verdict(std::string(kase) + " >= 2x videoconvert", size, Rate(kase, "tarvik", size),
              Rate(kase, "videoconvert", size), 2.0, "videoconvert", false);
    }
  }
}

}  // namespace tarvik_bench
