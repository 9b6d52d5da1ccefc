// Wraps the display reporter, keeps each benchmark's pixel rate and, once the run is over,
// prints the side-by-side table: megapixels per second and speed relative to our own path.
// Benchmark names are CASE/IMPL/WxH.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tarvik_bench {

class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  // table: where the ratio table goes (stdout for the console format, stderr otherwise).
  RatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner, std::ostream* table);

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Key {
    std::string kase, size;
    bool operator<(const Key& o) const { return kase != o.kase ? kase < o.kase : size < o.size; }
  };
  void PrintTable(std::ostream& out) const;
  void PrintThreads(std::ostream& out) const;
  void PrintTargets(std::ostream& out) const;
  // Median megapixels per second of CASE/IMPL/size; negative when absent.
  double Rate(const std::string& kase, const std::string& impl, const std::string& size) const;

  std::unique_ptr<benchmark::BenchmarkReporter> inner_;
  std::ostream* table_;
  std::vector<Key> order_;                            // first-seen order of (case, size)
  std::map<Key, std::vector<std::string>> impls_;     // first-seen order of the implementations
  std::map<std::string, std::vector<double>> rates_;  // full name -> Mpix/s of each repetition
  std::map<std::string, double> medians_;             // full name -> median aggregate, Mpix/s
};

}  // namespace tarvik_bench
