// tarvik-convert, run as a program: its outputs against the core's own conversion of the same
// bytes computed here, its picture files read back, and its refusals of bad input.
#ifdef TARVIK_CONVERT_PATH

#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converter.h"
#include "tool_bad_input.h"
#include "tool_expect.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvik;
using namespace tool_expect;

struct Result {
  int exitCode;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A decoded PNG: 8-bit RGB rows, top row first.
struct Png {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int colorType = -1, bitDepth = 0;
  Bytes rgb;
};

Png ReadPng(const fs::path& path) {
  Png p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  p.width = image.width;
  p.height = image.height;
  p.colorType = (image.format & PNG_FORMAT_FLAG_COLOR) ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  if (image.format & PNG_FORMAT_FLAG_ALPHA) p.colorType |= PNG_COLOR_MASK_ALPHA;
  p.bitDepth = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  p.ok = png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
  return p;
}

bool WritePngHere(const fs::path& path, uint32_t w, uint32_t h, bool colour, const Bytes& px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

uint32_t Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "tarvik-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Path(const std::string& name) const { return dir / name; }

  // Runs the tool with the arguments (and standard input from a file when given); with
  // closedStdout its standard output is closed.
  Result Run(const std::vector<std::string>& args, const std::string& stdinFile = "",
             bool closedStdout = false) const {
    std::string cmd = Quote(TARVIK_CONVERT_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    if (!stdinFile.empty()) cmd += " < " + Quote(stdinFile);
    cmd += closedStdout ? std::string(" >&-") : " > " + Quote(Path("stdout.txt").string());
    cmd += " 2> " + Quote(Path("stderr.txt").string());
    int status = std::system(cmd.c_str());
    Result r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes out = ReadFile(Path("stdout.txt")), err = ReadFile(Path("stderr.txt"));
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    fs::remove(Path("stdout.txt"));
    fs::remove(Path("stderr.txt"));
    return r;
  }

  std::vector<std::string> JobArgs(const Job& job, const std::string& in,
                                   const std::string& out) const {
    static const char* const kNames[] = {"Y411", "Y422", "Y444", "Y800", "Y160", "RGB24"};
    std::vector<std::string> args = {"--kind", kNames[job.kind], "--size",
                                     std::to_string(job.width) + "x" + std::to_string(job.height)};
    args.insert(args.end(), job.options.begin(), job.options.end());
    args.push_back(in);
    args.push_back(out);
    return args;
  }

  // The names in the directory, to see that nothing was left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

Settings DataBits(int32_t bits, bool bayer) {
  return WithDataBits(bayer ? Bayer(kBG_GR, kKernel3x3) : Settings{}, bits);
}

struct KindCase {
  const char* name;
  Job job;
};

// Every kind, awkward widths (rows with filler), Bayer with both kernels, patterns and data
// bits given by name and by number, out-of-range settings.
const KindCase kKindCases[] = {
    {"Y411", {kY411, 16, 6, {}, {}}},
    {"Y422_padded_rows", {kY422, 18, 5, {}, {}}},
    {"Y444_odd_width", {kY444, 13, 4, {}, {}}},
    {"Y800_grey", {kY800, 12, 8, {}, {}}},
    {"Y160_16bit", {kY160, 10, 3, {"--data-bits", "16"}, DataBits(16, false)}},
    {"Y160_12bit_bayer",
     {kY160, 14, 6, {"--data-bits", "12", "--bayer", "BG/GR"}, DataBits(12, true)}},
    {"RGB24", {kRGB24, 7, 3, {}, {}}},
    {"Y800_bayer_3x3_gains",
     {kY800,
      20,
      8,
      {"--bayer", "GR/BG", "--gains", "150,90,200"},
      WithGains(Bayer(kGR_BG, kKernel3x3), 150, 90, 200)}},
    {"Y800_bayer_5x5", {kY800, 40, 12, {"--bayer", "0", "--kernel", "5x5"}, Bayer(kGB_RG, 2)}},
    {"Y800_pattern_number_out_of_range",
     {kY800, 12, 6, {"--pattern-number", "7"}, Bayer(7, kKernel3x3)}},
    {"Y800_kernel_number_out_of_range",
     {kY800, 12, 6, {"--bayer", "RG/GB", "--kernel-number", "3"}, Bayer(kRG_GB, 3)}},
    // Settings that demosaic nothing take frames too small for the kernels.
    {"Y800_small_pattern_number_out_of_range",
     {kY800, 8, 2, {"--pattern-number", "7"}, Bayer(7, kKernel3x3)}},
    {"Y800_small_kernel_number_out_of_range",
     {kY800, 5, 3, {"--bayer", "GB/RG", "--kernel-number", "0"}, Bayer(kGB_RG, 0)}},
    {"Y160_small_pattern_number_negative",
     {kY160, 8, 2, {"--pattern-number", "-1"}, Bayer(-1, kKernel3x3)}},
};

TEST_F(ToolTest, RawOutputOfEachKindEqualsTheCoreConversion) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.name);
    const Job& job = c.job;
    Bytes input = Noise(size_t(InputSize(job.kind, job.width, job.height)) * 2, 7);
    WriteFile(Path("in.raw"), input);
    Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.raw").string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Expected e = ConvertHere(job, input);
    ASSERT_EQ(e.frames.size(), 2 * size_t(OutputFrameBytes(job.width, job.height)));
    EXPECT_TRUE(ReadFile(Path("out.raw")) == e.frames);
    EXPECT_EQ(r.out, GainsLine(e.final) + "\n");
  }
}

// Frames large enough for row bands, on the threads asked for and on the default ones, with a
// one-push request walking the gains from frame to frame.
TEST_F(ToolTest, FramesOnSeveralThreadsEqualTheCoreConversion) {
  const int32_t w = 1024, h = int32_t(kMinPixelsForThreads / 1024);
  for (const char* threads : {"3", ""}) {
    SCOPED_TRACE(threads);
    Settings u = Bayer(kBG_GR, kKernel5x5);
    u.bOnePush = 1;
    Job job{kY800, w, h, {"--bayer", "BG/GR", "--kernel", "5x5", "--one-push"}, u};
    if (*threads) job.options.insert(job.options.end(), {"--threads", threads});
    Bytes input = Noise(size_t(w) * h * 3, 17);
    WriteFile(Path("in.raw"), input);
    Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.raw").string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Expected e = ConvertHere(job, input);
    EXPECT_TRUE(ReadFile(Path("out.raw")) == e.frames);
    EXPECT_EQ(r.out, GainsLine(e.final) + "\n");
  }
}

TEST_F(ToolTest, StandardInputToStandardOutputPutsTheGainsLineOnStandardError) {
  Job job{kY422, 8, 4, {}, {}};
  Bytes input = Noise(size_t(InputSize(kY422, 8, 4)) * 3, 11);
  WriteFile(Path("in.raw"), input);
  Result r = Run(JobArgs(job, "-", "-"), Path("in.raw").string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Expected e = ConvertHere(job, input);
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == e.frames);
  EXPECT_EQ(r.err, GainsLine(e.final) + "\n");
}

TEST_F(ToolTest, PngOutputIsTheFrameTopRowFirstInRgbOrder) {
  Job job{kY444, 13, 5, {}, {}};
  Bytes input = Noise(size_t(InputSize(kY444, 13, 5)), 3);
  WriteFile(Path("in.raw"), input);
  Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.png").string()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Png png = ReadPng(Path("out.png"));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 13u);
  EXPECT_EQ(png.height, 5u);
  EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png.bitDepth, 8);
  Expected e = ConvertHere(job, input);
  EXPECT_TRUE(png.rgb == FlipToRgb(e.frames.data(), 13, 5));
}

TEST_F(ToolTest, BmpOutputHasTheHeadersAndTheBottomUpFrame) {
  for (int32_t width : {12, 14}) {  // rows without and with filler
    SCOPED_TRACE(width);
    Job job{kY800, width, 6, {"--bayer", "RG/GB"}, Bayer(kRG_GB, kKernel3x3)};
    Bytes input = Noise(size_t(width) * 6, 5);
    WriteFile(Path("in.raw"), input);
    Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.bmp").string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bytes bmp = ReadFile(Path("out.bmp"));
    uint32_t image = uint32_t(OutputFrameBytes(width, 6));
    ASSERT_EQ(bmp.size(), 54 + image);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), 54 + image);  // bfSize
    EXPECT_EQ(Le32(bmp, 6), 0u);          // reserved
    EXPECT_EQ(Le32(bmp, 10), 54u);        // bfOffBits
    EXPECT_EQ(Le32(bmp, 14), 40u);        // biSize
    EXPECT_EQ(Le32(bmp, 18), uint32_t(width));
    EXPECT_EQ(Le32(bmp, 22), 6u);  // positive: bottom-up
    EXPECT_EQ(Le16(bmp, 26), 1u);  // planes
    EXPECT_EQ(Le16(bmp, 28), 24u);
    EXPECT_EQ(Le32(bmp, 30), 0u);  // BI_RGB
    EXPECT_EQ(Le32(bmp, 34), image);
    Expected e = ConvertHere(job, input);
    EXPECT_TRUE(Bytes(bmp.begin() + 54, bmp.end()) == e.frames);
  }
}

TEST_F(ToolTest, SeveralFramesGetNumberedPictures) {
  Job job{kY800, 12, 4, {"--bayer", "BG/GR"}, Bayer(kBG_GR, kKernel3x3)};
  Bytes input = Noise(12 * 4 * 3, 9);
  WriteFile(Path("in.raw"), input);
  Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.png").string()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Expected e = ConvertHere(job, input);
  EXPECT_FALSE(fs::exists(Path("out.png")));
  EXPECT_FALSE(fs::exists(Path("out-0004.png")));
  size_t frameBytes = size_t(OutputFrameBytes(12, 4));
  for (int k = 0; k < 3; ++k) {
    Png png = ReadPng(Path("out-000" + std::to_string(k + 1) + ".png"));
    ASSERT_TRUE(png.ok) << k;
    EXPECT_TRUE(png.rgb == FlipToRgb(e.frames.data() + k * frameBytes, 12, 4)) << k;
  }
}

// A Bayer mosaic (RG/GB) of one flat colour.
Bytes FlatMosaic(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  Bytes plane(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      plane[size_t(y) * w + x] = y % 2 == 0 ? (x % 2 == 0 ? r : g) : (x % 2 == 0 ? g : b);
    }
  }
  return plane;
}

Bytes Repeat(const Bytes& frame, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

TEST_F(ToolTest, OnePushConvergesOverTheFramesOfAFile) {
  Settings u = Bayer(kRG_GB, kKernel3x3);
  u.bOnePush = 1;
  Job job{kY800, 32, 16, {"--bayer", "RG/GB", "--one-push"}, u};
  Bytes input = Repeat(FlatMosaic(32, 16, 100, 120, 140), 40);
  WriteFile(Path("in.raw"), input);
  Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.raw").string()));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Expected e = ConvertHere(job, input);
  EXPECT_EQ(e.final.bOnePush, 0);  // converged well within the 60 frames of the time-out
  EXPECT_GT(e.final.nRGain, 100);  // red was low,
  EXPECT_LT(e.final.nBGain, 100);  // blue high
  EXPECT_EQ(r.out, GainsLine(e.final) + "\n");
  EXPECT_TRUE(ReadFile(Path("out.raw")) == e.frames);
}

// The clock advances one frame interval per frame: the 2000 ms time-out ends a request that
// cannot converge after 2000 ms worth of frames, not before.
TEST_F(ToolTest, OnePushTimesOutAfterTwoSecondsOfFrames) {
  struct Case {
    int32_t fps;
    int frames;
    int32_t pending;
  };
  const Case cases[] = {{30, 60, 1}, {30, 61, 0}, {10, 20, 1}, {10, 21, 0}};
  Bytes frame = FlatMosaic(16, 8, 20, 200, 20);  // far too green to balance in time
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.frames) + " frames");
    Settings u = Bayer(kRG_GB, kKernel3x3);
    u.bOnePush = 1;
    Job job{kY800, 16,   8, {"--bayer", "RG/GB", "--one-push", "--fps", std::to_string(c.fps)},
            u,     c.fps};
    Bytes input = Repeat(frame, c.frames);
    WriteFile(Path("in.raw"), input);
    Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.raw").string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Expected e = ConvertHere(job, input);
    EXPECT_EQ(e.final.bOnePush, c.pending);
    EXPECT_EQ(r.out, GainsLine(e.final) + "\n");
  }
}

TEST_F(ToolTest, PictureInputsAreOneY800FrameOfTheirOwnSize) {
  Bytes plane = Noise(24 * 10, 13);
  WriteFile(Path("in.pgm"), PgmFile(24, 10, plane));
  ASSERT_TRUE(WritePngHere(Path("in.png"), 24, 10, false, plane));
  Job job{kY800, 24, 10, {}, Bayer(kGB_RG, kKernel3x3)};
  Expected e = ConvertHere(job, plane);
  for (const char* input : {"in.pgm", "in.png"}) {
    SCOPED_TRACE(input);
    // Without --kind and --size, and with ones that agree.
    for (bool given : {false, true}) {
      std::vector<std::string> args = {"--bayer", "GB/RG", Path(input).string(),
                                       Path("out.raw").string()};
      if (given) args.insert(args.begin(), {"--kind", "Y800", "--size", "24x10"});
      Result r = Run(args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(ReadFile(Path("out.raw")) == e.frames);
    }
  }
}

TEST_F(ToolTest, DemoWritesTheSampleAsAColourPng) {
  Result r = Run({"--demo", Path("demo.png").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Png png = ReadPng(Path("demo.png"));
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 320u);
  ASSERT_EQ(png.height, 240u);
  // The same as converting the committed sample file with the demo's settings.
  Result fromFile = Run({"--bayer", "RG/GB", "--kernel", "3x3",
                         std::string(TARVIK_SOURCE_DIR) + "/samples/bayer_rggb_320x240.pgm",
                         Path("file.png").string()});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_TRUE(ReadPng(Path("file.png")).rgb == png.rgb);
  // Upright and in colour: the sample's colour bars (white ... red, blue, black) run along the
  // top; average a block inside the white, the red and the blue bar.
  auto mean = [&](int x0, int y0, int channel) {
    int sum = 0;
    for (int y = y0; y < y0 + 8; ++y) {
      for (int x = x0; x < x0 + 8; ++x) sum += png.rgb[(size_t(y) * 320 + x) * 3 + channel];
    }
    return sum / 64;
  };
  EXPECT_GT(mean(16, 16, 0), 200);
  EXPECT_GT(mean(16, 16, 2), 200);
  EXPECT_GT(mean(216, 16, 0), mean(216, 16, 2) + 100);  // red bar: red over blue
  EXPECT_GT(mean(256, 16, 2), mean(256, 16, 0) + 100);  // blue bar: blue over red
  EXPECT_LT(mean(296, 16, 1), 20);                      // black bar
}

TEST_F(ToolTest, HelpDescribesTheUsageAndTheFrameNumbering) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--kind"), std::string::npos);
  EXPECT_NE(r.out.find("out-0001.png"), std::string::npos);
}

// The temporary name beside an output must not push a valid name past the file-name limit.
TEST_F(ToolTest, OutputNamesUpToTheLimitAreWritten) {
  for (const LongNameCase& c : LongNameCases()) {
    SCOPED_TRACE(std::to_string(c.nameBytes) + " bytes, " + c.extension);
    const LongNameRun run = PrepareLongNameRun(c);
    WriteFile(Path("in.raw"), run.input);
    Result r = Run(JobArgs(run.job, Path("in.raw").string(), Path(run.output).string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Listing(), run.listing);
    for (const std::string& name : run.listing) {
      EXPECT_TRUE(name == "in.raw" || name.size() == c.nameBytes) << name;
    }
    if (std::string(c.extension) == ".raw") {
      EXPECT_TRUE(ReadFile(Path(run.output)) == ConvertHere(run.job, run.input).frames);
    }
    for (const std::string& name : run.listing) fs::remove(Path(name));
  }
}

// The tool ended by a signal while it waits for more frames on a pipe: what it wrote goes with
// it, and it dies of the signal.
TEST_F(ToolTest, InterruptedRunRemovesItsFilesAndDiesOfTheSignal) {
  struct Case {
    int signal;
    const char* output;
  };
  const Case cases[] = {{SIGINT, "out.raw"}, {SIGTERM, "out.png"}, {SIGHUP, "out.bmp"}};
  const Bytes frames = Noise(12 * 4 * 2, 17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = TARVIK_CONVERT_PATH, output = Path(c.output).string();
    std::vector<const char*> argv = {program.c_str(), "--kind", "Y800", "--size",       "12x4",
                                     "--bayer",       "0",      "-",    output.c_str(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, &attr,
                              const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(pipeEnds[0]);
    ASSERT_EQ(spawned, 0);
    // Two frames: the first picture is written once the tool knows a second one follows.
    ASSERT_EQ(write(pipeEnds[1], frames.data(), frames.size()), ssize_t(frames.size()));
    auto hasTemporary = [&] {
      for (const std::string& name : Listing()) {
        if (name.find(".tmp") != std::string::npos) return true;
      }
      return false;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!hasTemporary() && std::chrono::steady_clock::now() < deadline) usleep(2000);
    EXPECT_TRUE(hasTemporary());
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(pipeEnds[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(Listing(), std::vector<std::string>{});
  }
}

// /proc files report a size of 0 and hold bytes all the same.
TEST_F(ToolTest, FileReportingSizeZeroIsReadToItsEnd) {
  Result r =
      Run({"--kind", "Y800", "--size", "1x1", "/proc/self/status", Path("out.raw").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Bytes out = ReadFile(Path("out.raw"));
  ASSERT_GE(out.size(), 4 * 5u);
  ASSERT_EQ(out.size() % 4, 0u);  // grey 1x1 frames: B, G, R, filler
  for (size_t i = 0; i < out.size(); i += 4) {
    ASSERT_TRUE(out[i] == out[i + 1] && out[i] == out[i + 2] && out[i + 3] == 0) << i;
  }
  EXPECT_EQ(std::string({char(out[0]), char(out[4]), char(out[8]), char(out[12]), char(out[16])}),
            "Name:");
}

// The gains line is part of the result: a run that cannot print it fails and keeps no output.
TEST_F(ToolTest, ClosedStandardOutputFailsTheRun) {
  WriteFile(Path("in.raw"), Noise(100, 4));
  Result r =
      Run({"--kind", "Y800", "--size", "10x10", Path("in.raw").string(), Path("out.raw").string()},
          "", true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("tarvik-convert: cannot write standard output: ", 0), 0u) << r.err;
  EXPECT_EQ(Listing(), std::vector<std::string>{"in.raw"});
}

class ToolRefusal : public ToolTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ToolRefusal, OneLineOnStandardErrorAndNothingLeftBehind) {
  for (const FixtureFile& f : BadInputFixtures()) {
    if (f.directory) {
      fs::create_directory(Path(f.name));
    } else {
      WriteFile(Path(f.name), f.data);
    }
  }
  const std::vector<std::string> before = Listing();
  const BadCase& c = GetParam();
  std::string in = c.stdinFile[0] ? ExpandPaths({c.stdinFile}, dir.string(), '/')[0] : "";
  Result r = Run(ExpandPaths(c.args, dir.string(), '/'), in);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("tarvik-convert: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Listing(), before);  // no output, no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(BadInput, ToolRefusal, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif  // TARVIK_CONVERT_PATH
