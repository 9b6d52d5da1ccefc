// What tarvik-convert must produce, computed with the conversion core itself: shared by the
// tool's tests on Linux and under Wine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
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
};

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

// The core's output for whole frames back to back, one converter for all of them.
inline Expected ConvertHere(const Job& job, const Bytes& input) {
  StepClock clock;
  tarvik::ConverterState state(&clock, nullptr);
  state.SetInputKind(tarvik::InputKind(job.kind));
  EXPECT_TRUE(state.SetFrameSize(job.width, job.height));
  state.ApplySettings(job.settings);
  const size_t in = size_t(tarvik::InputSize(job.kind, job.width, job.height));
  Bytes frame(size_t(tarvik::OutputFrameBytes(job.width, job.height)));
  Expected e;
  for (size_t k = 0; (k + 1) * in <= input.size(); ++k) {
    clock.now = uint32_t((k + 1) * 1000 / size_t(job.fps));
    std::fill(frame.begin(), frame.end(), 0);
    size_t n = state.ConvertFrame(input.data() + k * in, in, frame.data(), frame.size());
    EXPECT_EQ(n, frame.size());
    e.frames.insert(e.frames.end(), frame.begin(), frame.begin() + n);
  }
  e.final = state.ReadSettings();
  return e;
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
  run.input = Noise(size_t(tarvik::InputSize(tarvik::kY800, 12, 4)) * c.frames, 8);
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

}  // namespace tool_expect
