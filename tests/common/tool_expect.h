// What tarvik-convert must produce, computed with the conversion core itself: shared by the
// tool's tests on Linux and under Wine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"

namespace tool_expect {

using Bytes = std::vector<uint8_t>;

// Repeatable pseudo-random bytes.
inline Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& v : b) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(seed >> 24);
  }
  return b;
}

// How the tool is asked to convert, and the same settings for the in-test conversion.
struct Job {
  int32_t kind;
  int32_t width, height;
  std::vector<std::string> options;  // besides --kind and --size
  tarvik::Settings settings;
  int32_t fps = 30;
  int64_t stride = 0;  // bytes from one input row to the next; 0: rows packed (--stride in options)
  int64_t frameBytes = 0;  // bytes of each frame, rows and filler; 0: height rows of the stride
};

// Bytes of one input row, from one row to the next, and of one input frame: rows packed as a
// camera sends them, or job.stride apart with every row (the last one too) padded to it, or,
// for a recording, frames of job.frameBytes.
inline int64_t RowBytes(const Job& job) { return tarvik::SourceRowBytes(job.kind, job.width); }
inline size_t RowStride(const Job& job) { return size_t(job.stride ? job.stride : RowBytes(job)); }
inline size_t FrameBytes(const Job& job) {
  return job.frameBytes ? size_t(job.frameBytes) : RowStride(job) * size_t(job.height);
}

struct Expected {
  Bytes frames;
  tarvik::Settings final;
};

// The clock of a run: frame n (from 1) is converted n frame intervals after the start.
class StepClock final : public tarvik::Clock {
 public:
  uint32_t TickMs() override { return now; }
  uint32_t now = 0;
};

// The core's output for whole frames back to back, one converter for all of them: frames in
// the tool's input layout, out in the filter's (bottom-up, rows DestStride apart, zero filler).
inline Expected ConvertHere(const Job& job, const Bytes& input) {
  StepClock clock;
  tarvik::ConverterState state(&clock, nullptr);
  state.SetInputKind(tarvik::InputKind(job.kind));
  EXPECT_TRUE(state.SetFrameSize(job.width, job.height));
  state.ApplySettings(job.settings);
  const size_t in = FrameBytes(job);
  Bytes frame(size_t(tarvik::OutputFrameBytes(job.width, job.height)));
  tarvik::FrameBuffers buffers;
  buffers.srcBytes = in;
  buffers.srcStride = ptrdiff_t(RowStride(job));
  buffers.dst = frame.data();
  buffers.dstBytes = frame.size();
  buffers.dstStride = ptrdiff_t(tarvik::DestStride(job.width));
  Expected e;
  for (size_t k = 0; (k + 1) * in <= input.size(); ++k) {
    clock.now = uint32_t((k + 1) * 1000 / size_t(job.fps));
    std::fill(frame.begin(), frame.end(), 0);
    buffers.src = input.data() + k * in;
    tarvik::FrameResult r = state.ConvertFrame(buffers);
    EXPECT_EQ(r.refusal, tarvik::FrameRefusal::kNone);
    e.frames.insert(e.frames.end(), frame.begin(), frame.end());
  }
  e.final = state.ReadSettings();
  return e;
}

// The rows of bottom-up output frames without their filler bytes.
inline Bytes WithoutFiller(const Bytes& frames, int32_t width) {
  const size_t stride = size_t(tarvik::DestStride(width)), rowBytes = 3 * size_t(width);
  Bytes rows;
  for (size_t at = 0; at + stride <= frames.size(); at += stride) {
    rows.insert(rows.end(), frames.begin() + at, frames.begin() + at + rowBytes);
  }
  return rows;
}

// Without Bayer each output row depends on its input row alone: the frames as every input row
// converted on its own (a frame of one row, where no row layout can go wrong), without filler.
// The camera kinds arrive top-down and leave bottom-up; RGB24 is bottom-up on both sides.
inline Bytes ConvertRowByRow(const Job& job, const Bytes& input) {
  Job oneRow = job;
  oneRow.height = 1;
  oneRow.stride = oneRow.frameBytes = 0;
  const size_t h = size_t(job.height), in = FrameBytes(job), inStride = RowStride(job);
  const size_t rowBytes = size_t(RowBytes(job)), outBytes = 3 * size_t(job.width);
  Bytes frames;
  for (size_t k = 0; (k + 1) * in <= input.size(); ++k) {
    Bytes frame(outBytes * h);
    for (size_t r = 0; r < h; ++r) {
      const auto row = input.begin() + k * in + r * inStride;
      Bytes out = ConvertHere(oneRow, Bytes(row, row + rowBytes)).frames;
      const size_t to = job.kind == tarvik::kRGB24 ? r : h - 1 - r;
      std::copy_n(out.begin(), outBytes, frame.begin() + to * outBytes);
    }
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  return frames;
}

// Every kind at widths whose rows are not a multiple of 4 bytes (and one that is), with rows
// packed and with rows padded by --stride: every output row must come from its input row. With
// everyWidth false, only the first (awkward) width of each kind.
inline std::vector<Job> RowLayoutJobs(bool everyWidth) {
  using namespace tarvik;
  std::vector<Job> jobs;
  const std::pair<int32_t, std::vector<int32_t>> widths[] = {
      {kY411, {6, 4, 8}}, {kY422, {3, 1, 4, 5}}, {kY444, {5, 1, 2, 3}},
      {kY800, {3, 1, 5}}, {kY160, {3, 1, 5}},    {kRGB24, {5, 1, 2, 3}}};
  for (const auto& [kind, list] : widths) {
    for (int32_t w : list) {
      jobs.push_back({kind, w, 7, {}, {}});
      const int64_t rowBytes = SourceRowBytes(kind, w);
      for (int64_t stride : {(rowBytes + 3) & ~int64_t(3), rowBytes + 5}) {
        if (stride == rowBytes) continue;
        jobs.push_back({kind, w, 7, {"--stride", std::to_string(stride)}, {}, 30, stride});
      }
      if (!everyWidth) break;
    }
  }
  Settings deep;
  deep.nDataBits = 16;
  jobs.push_back({kY160, 3, 7, {"--data-bits", "16"}, deep});
  return jobs;
}

inline std::string JobName(const Job& job) {
  static const char* const kNames[] = {"Y411", "Y422", "Y444", "Y800", "Y160", "RGB24"};
  std::string name = std::string(kNames[job.kind]) + " " + std::to_string(job.width) + "x" +
                     std::to_string(job.height);
  for (const std::string& o : job.options) name += " " + o;
  return name;
}

// The tool's last line, without its line end.
inline std::string GainsLine(const tarvik::Settings& s) {
  return "gains " + std::to_string(s.nRGain) + "," + std::to_string(s.nGGain) + "," +
         std::to_string(s.nBGain) + " onepush " + std::to_string(s.bOnePush);
}

// The bottom-up BGR frame as top-down RGB rows without filler: what a picture decodes to.
inline Bytes FlipToRgb(const uint8_t* frame, int32_t w, int32_t h) {
  Bytes rgb;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = frame + (h - 1 - y) * tarvik::DestStride(w);
    for (int32_t x = 0; x < w; ++x) {
      rgb.push_back(row[3 * x + 2]);
      rgb.push_back(row[3 * x + 1]);
      rgb.push_back(row[3 * x + 0]);
    }
  }
  return rgb;
}

inline uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

inline tarvik::Settings Bayer(int32_t pattern, int32_t algorithm) {
  tarvik::Settings u;
  u.bConvert = 1;
  u.nPattern = pattern;
  u.nAlgorithm = algorithm;
  return u;
}

inline tarvik::Settings WithGains(tarvik::Settings u, int32_t r, int32_t g, int32_t b) {
  u.nRGain = r;
  u.nGGain = g;
  u.nBGain = b;
  return u;
}

inline tarvik::Settings WithDataBits(tarvik::Settings u, int32_t bits) {
  u.nDataBits = bits;
  return u;
}

// Output names at the file-name limit: the temporary name beside them must fit too.
struct LongNameCase {
  size_t nameBytes;  // of each output file
  const char* extension;
  int frames;  // more than one: numbered pictures
};

inline const std::vector<LongNameCase>& LongNameCases() {
  static const std::vector<LongNameCase> cases = {{250, ".raw", 1}, {255, ".raw", 1},
                                                  {255, ".bmp", 1}, {255, ".png", 1},
                                                  {255, ".png", 2}, {254, ".bmp", 3}};
  return cases;
}

// A run of the case: its input, its OUTPUT argument, and the sorted names of the directory
// after it (the input "in.raw" and the files made of OUTPUT).
struct LongNameRun {
  Job job{tarvik::kY800, 12, 4, {}, {}};
  Bytes input;
  std::string output;
  std::vector<std::string> listing{"in.raw"};
};

inline LongNameRun PrepareLongNameRun(const LongNameCase& c) {
  LongNameRun run;
  run.input = Noise(FrameBytes(run.job) * size_t(c.frames), 8);
  const size_t numbered = c.frames > 1 ? 5 : 0;  // "-0001"
  const std::string stem(c.nameBytes - numbered - std::string(c.extension).size(), 'n');
  for (int k = 1; k <= c.frames; ++k) {
    run.listing.push_back(c.frames > 1 ? stem + "-000" + std::to_string(k) + c.extension
                                       : stem + c.extension);
  }
  std::sort(run.listing.begin(), run.listing.end());
  run.output = stem + c.extension;
  return run;
}

// A recording's sidecar (NAME.json) as the viewer writes it; bayer is "null" or an object.
inline std::string SidecarJson(const char* kind, int32_t w, int32_t h, int64_t stride,
                               int64_t frameBytes, int32_t dataBits, const std::string& bayer,
                               double rate, int64_t frames, bool complete = true) {
  std::string stamps;
  for (int64_t k = 0; k < frames; ++k) stamps += (k ? ", " : "") + std::to_string(k * 333333);
  return std::string("{ \"format\": \"tarvik-recording\", \"version\": 1, \"kind\": \"") + kind +
         "\", \"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
         ", \"row_stride\": " + std::to_string(stride) +
         ", \"frame_bytes\": " + std::to_string(frameBytes) +
         ", \"data_bits\": " + std::to_string(dataBits) + ", \"bayer\": " + bayer +
         ", \"frame_rate\": " + std::to_string(rate) + ", \"frames\": " + std::to_string(frames) +
         ", \"complete\": " + (complete ? "true" : "false") + ", \"timestamps\": [" + stamps +
         "] }";
}

// A recording converted by the tool (NAME.json OUTPUT plus options), and the job that says
// how its frames must come out: layout and settings from the sidecar unless the options win.
struct RecordingCase {
  const char* name;
  std::string sidecar;
  Bytes raw;
  std::vector<std::string> options;
  Job expected;
};

inline std::vector<RecordingCase> RecordingCases() {
  using namespace tarvik;
  const std::string bayer =
      "{ \"pattern\": \"RG/GB\", \"kernel\": \"5x5\", \"gains\": [120, 100, 90] }";
  Settings recorded = WithGains(Bayer(kRG_GB, kKernel5x5), 120, 100, 90);
  Settings onePush = recorded;
  onePush.bOnePush = 1;
  return {
      // Rows padded to 8 bytes and filler after the last one, as a camera's sample may hold.
      {"y422_padded_rows_and_filler",
       SidecarJson("Y422", 3, 5, 8, 44, 8, "null", 30, 3),
       Noise(3 * 44, 31),
       {},
       {kY422, 3, 5, {}, {}, 30, 8, 44}},
      {"rgb24_padded_rows",
       SidecarJson("RGB24", 5, 2, 16, 32, 8, "null", 30, 2),
       Noise(64, 32),
       {},
       {kRGB24, 5, 2, {}, {}, 30, 16, 32}},
      // The recorded Bayer conversion and rate; a one-push request runs at that rate.
      {"y800_bayer_from_the_sidecar",
       SidecarJson("Y800", 20, 8, 20, 160, 8, bayer, 15, 4),
       Noise(4 * 160, 33),
       {"--one-push"},
       {kY800, 20, 8, {}, onePush, 15, 20, 160}},
      {"y800_command_line_wins",
       SidecarJson("Y800", 20, 8, 20, 160, 8, bayer, 15, 2),
       Noise(2 * 160, 34),
       {"--kernel", "3x3", "--gains", "100,110,130", "--fps", "30"},
       {kY800, 20, 8, {}, WithGains(Bayer(kRG_GB, kKernel3x3), 100, 110, 130), 30, 20, 160}},
      {"y160_data_bits_from_the_sidecar",
       SidecarJson("Y160", 5, 3, 12, 36, 12, "null", 7.5, 2),
       Noise(72, 35),
       {},
       {kY160, 5, 3, {}, WithDataBits({}, 12), 8, 12, 36}},
      {"y160_data_bits_given",
       SidecarJson("Y160", 5, 3, 12, 36, 12, "null", 30, 2),
       Noise(72, 36),
       {"--data-bits", "16", "--kind", "Y160", "--size", "5x3", "--stride", "12"},
       {kY160, 5, 3, {}, WithDataBits({}, 16), 30, 12, 36}},
      // Interrupted mid-way: the frames the sidecar names, not the bytes after them.
      {"interrupted_recording",
       SidecarJson("Y800", 4, 2, 4, 8, 8, "null", 30, 2, false),
       Noise(2 * 8 + 5, 37),
       {},
       {kY800, 4, 2, {}, {}, 30, 4, 8}},
  };
}

}  // namespace tool_expect
