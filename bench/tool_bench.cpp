// tarvik-convert run as a program over many 1x1 Y800 frames: one numbered picture per frame
// (.bmp, .png) against one .raw file of the same frames. The time per frame must not grow with
// the number of frames: Google Benchmark fits the .bmp runs to a line (BigO, with its RMS).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"

namespace tarvik_bench {
namespace {

namespace fs = std::filesystem;

// Runs the tool on `frames` one-byte frames into dir/o.EXT; false when it failed.
bool ConvertFrames(const fs::path& dir, int64_t frames, const std::string& extension) {
  const fs::path input = dir / "in.raw";
  if (!fs::exists(input) || int64_t(fs::file_size(input)) != frames) {
    std::ofstream(input, std::ios::binary) << std::string(size_t(frames), '\x80');
  }
  const std::string program = TARVIK_CONVERT_PATH, in = input.string(),
                    out = (dir / ("o" + extension)).string();
  std::vector<const char*> argv = {program.c_str(), "--kind",   "Y800",      "--size",
                                   "1x1",           in.c_str(), out.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);  // the gains line
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                            const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void ManyFrames(benchmark::State& st, const std::string& extension) {
  const int64_t frames = st.range(0);
  std::string pattern = (fs::temp_directory_path() / "tarvik-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    st.SkipWithError("cannot make a directory");
    return;
  }
  const fs::path dir = pattern;
  bool ok = true;
  for (auto _ : st) {
    ok = ConvertFrames(dir, frames, extension) && ok;
    st.PauseTiming();
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename() != "in.raw") fs::remove(entry.path());
    }
    st.ResumeTiming();
  }
  fs::remove_all(dir);
  if (!ok) st.SkipWithError("tarvik-convert failed");
  st.SetComplexityN(frames);
  // Seconds per frame: the same at every count when the cost is linear.
  st.counters["per_frame"] = benchmark::Counter(
      double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterToolBenchmarks() {
  benchmark::RegisterBenchmark("ManyFrames/bmp", ManyFrames, std::string(".bmp"))
      ->Arg(10000)
      ->Arg(30000)
      ->Arg(100000)
      ->Complexity(benchmark::oN)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  for (const char* extension : {".png", ".raw"}) {
    benchmark::RegisterBenchmark((std::string("ManyFrames/") + (extension + 1)).c_str(), ManyFrames,
                                 std::string(extension))
        ->Arg(100000)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace tarvik_bench
