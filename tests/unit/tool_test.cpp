// tarvik-convert, run as a program: its outputs against the core's own conversion of the same
// bytes computed here, its picture files read back, and its refusals of bad input.
#ifdef TARVIK_CONVERT_PATH

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "converter.h"
#include "demosaic.h"
#include "tool_bad_input.h"
#include "white_balance.h"
#include "tool_expect.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvik;
using namespace tool_expect;

// How a run is started: standard input from a file (or /dev/null), standard output captured,
// closed or a pipe that nobody reads, and an optional limit on the size of the files it writes.
enum class Stdout { kCaptured, kClosed, kPipeWithoutReader };
struct Launch {
  std::string stdinFile;
  Stdout stdoutTo = Stdout::kCaptured;
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

struct Result {
  int exitCode;  // -1 when a signal ended the tool
  int signal;    // that signal, else 0
  std::string out;
  std::string err;
};

// The signals a run may meet, at their defaults in the tool whatever the test process does.
const int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

// Starts the tool with its standard streams on the descriptors (-1: closed). Ours are opened
// close-on-exec, so the tool holds only what it is given.
pid_t StartTool(const std::vector<std::string>& args, int in, int out, int err,
                rlim_t fileSizeLimit = RLIM_INFINITY) {
  std::vector<std::string> strings = {TARVIK_CONVERT_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls between fork and exec.
  const int fds[3] = {in, out, err};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] < 0) {
      close(target);
    } else {
      dup2(fds[target], target);
    }
  }
  for (int sig : kRunSignals) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0}, size{fileSizeLimit, fileSizeLimit};
  setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would leave a core file
  setrlimit(RLIMIT_FSIZE, &size);
  execv(argv[0], argv.data());
  _exit(127);
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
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

// Each name in a directory with its bytes, "<directory>" for a directory.
using Snapshot = std::map<std::string, std::string>;

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "tarvik-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    // Writing to a tool that has died must fail here, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path Path(const std::string& name) const { return m_dir / name; }

  // Runs the tool to its end; its standard output and error are captured in files outside the
  // directory, so that listings see only what the run made.
  Result Run(const std::vector<std::string>& args, const Launch& launch = {}) const {
    const std::string outFile = m_dir.string() + ".out", errFile = m_dir.string() + ".err";
    int in = open(launch.stdinFile.empty() ? "/dev/null" : launch.stdinFile.c_str(),
                  O_RDONLY | O_CLOEXEC);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int out = -1, pipeEnds[2] = {-1, -1};
    if (launch.stdoutTo == Stdout::kCaptured) {
      out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (launch.stdoutTo == Stdout::kPipeWithoutReader) {
      EXPECT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
      close(pipeEnds[0]);
      out = pipeEnds[1];
    }
    EXPECT_GE(in, 0) << launch.stdinFile;
    pid_t pid = StartTool(args, in, out, err, launch.fileSizeLimit);
    for (int fd : {in, out, err}) {
      if (fd >= 0) close(fd);
    }
    int status = WaitFor(pid);
    Result r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    Bytes outBytes = ReadFile(outFile), errBytes = ReadFile(errFile);
    r.out.assign(outBytes.begin(), outBytes.end());
    r.err.assign(errBytes.begin(), errBytes.end());
    fs::remove(outFile);
    fs::remove(errFile);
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
    for (const auto& e : fs::directory_iterator(m_dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names with what they hold, to see that every older file is as it was.
  Snapshot Contents() const {
    Snapshot all;
    for (const auto& e : fs::directory_iterator(m_dir)) {
      Bytes data = e.is_directory() ? Text("<directory>") : ReadFile(e.path());
      all[e.path().filename().string()] = std::string(data.begin(), data.end());
    }
    return all;
  }

  void MakeFixtures(const std::vector<FixtureFile>& files) const {
    for (const FixtureFile& f : files) {
      if (f.directory) {
        fs::create_directory(Path(f.name));
      } else {
        WriteFile(Path(f.name), f.data);
      }
    }
  }

  fs::path m_dir;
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
    {"Y800_bayer_directional",
     {kY800,
      40,
      12,
      {"--bayer", "RG/GB", "--kernel", "directional"},
      Bayer(kRG_GB, kKernelDirectional)}},
    {"Y800_kernel_number_3",
     {kY800, 24, 8, {"--kernel-number", "3", "--bayer", "1"}, Bayer(kBG_GR, kKernelDirectional)}},
    {"Y800_kernel_number_out_of_range",
     {kY800, 12, 6, {"--bayer", "RG/GB", "--kernel-number", "4"}, Bayer(kRG_GB, 4)}},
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
    Bytes input = Noise(FrameBytes(job) * 2, 7);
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

// Rows packed as a camera sends them (or padded, as --stride says) at widths whose rows are
// not a multiple of 4 bytes: every output row is its own input row converted, none black.
TEST_F(ToolTest, EveryOutputRowComesFromItsInputRow) {
  for (const Job& job : RowLayoutJobs(true)) {
    SCOPED_TRACE(JobName(job));
    Bytes input = Noise(FrameBytes(job) * 2, 23);
    WriteFile(Path("in.raw"), input);
    Result r = Run(JobArgs(job, Path("in.raw").string(), Path("out.raw").string()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(WithoutFiller(ReadFile(Path("out.raw")), job.width) == ConvertRowByRow(job, input));
  }
}

// A recording's NAME.json: the frames of NAME.raw in the sidecar's layout, converted with its
// settings unless the command line sets them.
TEST_F(ToolTest, RecordingConvertsWithItsSidecar) {
  for (const RecordingCase& c : RecordingCases()) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("rec.json"), Text(c.sidecar));
    WriteFile(Path("rec.raw"), c.raw);
    std::vector<std::string> args = c.options;
    args.push_back(Path("rec.json").string());
    args.push_back(Path("out.raw").string());
    Result r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Expected e = ConvertHere(c.expected, c.raw);
    EXPECT_TRUE(ReadFile(Path("out.raw")) == e.frames);
    EXPECT_EQ(r.out, GainsLine(e.final) + "\n");
  }
}

// REC.JSON, as a program on a case-sensitive file system names it, is read with REC.RAW beside
// it (and a recording named in lower case with rec.raw), never with a name of another case.
TEST_F(ToolTest, ARecordingNamedInCapitalsReadsItsFramesInCapitals) {
  const RecordingCase c = RecordingCases().front();
  WriteFile(Path("REC.JSON"), Text(c.sidecar));
  WriteFile(Path("REC.RAW"), c.raw);
  Result r = Run({Path("REC.JSON").string(), Path("out.raw").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(Path("out.raw")) == ConvertHere(c.expected, c.raw).frames);
  WriteFile(Path("REC.raw"), Noise(c.raw.size(), 99));  // another recording's frames
  r = Run({Path("REC.JSON").string(), Path("again.raw").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(Path("again.raw")) == ReadFile(Path("out.raw")));
}

TEST_F(ToolTest, StandardInputToStandardOutputPutsTheGainsLineOnStandardError) {
  Job job{kY422, 8, 4, {}, {}};
  Bytes input = Noise(FrameBytes(job) * 3, 11);
  WriteFile(Path("in.raw"), input);
  Result r = Run(JobArgs(job, "-", "-"), {Path("in.raw").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Expected e = ConvertHere(job, input);
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == e.frames);
  EXPECT_EQ(r.err, GainsLine(e.final) + "\n");
}

TEST_F(ToolTest, PngOutputIsTheFrameTopRowFirstInRgbOrder) {
  Job job{kY444, 13, 5, {}, {}};
  Bytes input = Noise(FrameBytes(job), 3);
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

// A Y160 frame of random samples below 2^bits, big-endian, and the same samples as words.
struct DeepMosaic {
  Bytes bytes;
  std::vector<uint16_t> samples;
};
DeepMosaic RandomDeepMosaic(int32_t w, int32_t h, int bits, uint32_t seed) {
  std::mt19937 rng(seed);
  DeepMosaic m;
  for (int32_t i = 0; i < w * h; ++i) {
    const uint16_t v = uint16_t(rng() & ((1u << bits) - 1));
    m.samples.push_back(v);
    m.bytes.push_back(uint8_t(v >> 8));
    m.bytes.push_back(uint8_t(v));
  }
  return m;
}

// The core's 16-bit demosaic of the samples: bottom-up blue-green-red words.
std::vector<uint16_t> Deep(const DeepMosaic& m, int32_t w, int32_t h, int bits, int32_t pattern,
                           int32_t kernel, const GainFactors& gains) {
  std::vector<uint16_t> out(size_t(3) * w * h);
  EXPECT_TRUE(DemosaicFrame16(gains, PlaneRows16{m.samples.data(), w},
                              PixelRows16{out.data() + size_t(h - 1) * 3 * w, -3 * w}, w, h, bits,
                              pattern, kernel));
  return out;
}

TEST_F(ToolTest, DepthSixteenRawIsTheCoreDemosaicInLittleEndianWords) {
  const int32_t w = 14, h = 6;
  for (int kernel : {kKernel3x3, kKernel5x5, kKernelDirectional}) {
    SCOPED_TRACE(kernel);
    const DeepMosaic m = RandomDeepMosaic(w, h, 12, uint32_t(kernel));
    WriteFile(Path("in.raw"), m.bytes);
    Result r = Run({"--kind", "Y160", "--size", "14x6", "--data-bits", "12", "--bayer", "GR/BG",
                    "--kernel-number", std::to_string(kernel), "--gains", "120,100,80", "--depth",
                    "16", Path("in.raw").string(), Path("out.raw").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "gains 120,100,80 onepush 0\n");
    const std::vector<uint16_t> expected =
        Deep(m, w, h, 12, kGR_BG, kernel, FactorsFromSettings(120, 100, 80));
    const Bytes got = ReadFile(Path("out.raw"));
    ASSERT_EQ(got.size(), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(Le16(got, 2 * i), expected[i]) << "sample " << i;
  }
}

TEST_F(ToolTest, DepthSixteenPngHoldsTheSamplesShiftedUpTopRowFirstInRgbOrder) {
  const int32_t w = 12, h = 5;
  const DeepMosaic m = RandomDeepMosaic(w, h, 10, 9);
  WriteFile(Path("in.raw"), m.bytes);
  Result r = Run({"--kind", "Y160", "--size", "12x5", "--bayer", "RG/GB", "--kernel", "5x5",
                  "--depth", "16", Path("in.raw").string(), Path("out.png").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<uint16_t> frame = Deep(m, w, h, 10, kRG_GB, kKernel5x5, GainFactors{});
  FILE* f = std::fopen(Path("out.png").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  EXPECT_EQ(png_get_image_width(png, info), png_uint_32(w));
  EXPECT_EQ(png_get_image_height(png, info), png_uint_32(h));
  EXPECT_EQ(png_get_bit_depth(png, info), 16);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
  png_color_8p significant = nullptr;
  ASSERT_TRUE(png_get_sBIT(png, info, &significant));
  EXPECT_EQ(significant->red, 10);
  Bytes row(size_t(6) * w);
  for (int32_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    const uint16_t* src = frame.data() + size_t(h - 1 - y) * 3 * w;  // the frame is bottom-up
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = row[6 * x + 2 * c] << 8 | row[6 * x + 2 * c + 1];  // big-endian
        ASSERT_EQ(v, src[3 * x + 2 - c] << 6) << y << "," << x << " channel " << c;
      }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
}

TEST_F(ToolTest, DepthSixteenNeedsAY160MosaicAndRawOrPngOutput) {
  WriteFile(Path("in.raw"), Bytes(size_t(2) * 12 * 4, 0));
  const std::vector<std::string> y160 = {"--kind", "Y160", "--size", "12x4", "--depth", "16"};
  struct Case {
    std::vector<std::string> extra;
    std::string output, message;
  };
  const Case cases[] = {
      {{}, "out.raw", "--depth 16 needs a Y160 mosaic to demosaic"},
      {{"--bayer", "GB/RG"}, "out.bmp", "--depth 16 writes .raw or .png output, not .bmp"},
      {{"--bayer", "GB/RG", "--one-push"}, "out.raw", "--depth 16 has no one-push"},
      {{"--bayer", "GB/RG", "--kernel-number", "4"}, "out.raw", "kernels 1..3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = y160;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(Path("in.raw").string());
    args.push_back(Path(c.output).string());
    Result r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.raw"}) << c.message;
  }
  Result r = Run({"--kind", "Y160", "--size", "12x4", "--depth", "12", Path("in.raw").string(),
                  Path("out.raw").string()});
  EXPECT_NE(r.err.find("--depth must be 8 or 16, not 12"), std::string::npos) << r.err;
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
  for (const char* kernel : {"3x3", "directional"}) {
    SCOPED_TRACE(kernel);
    Settings u = Bayer(kRG_GB, KernelNamed(kernel));
    u.bOnePush = 1;
    Job job{kY800, 32, 16, {"--bayer", "RG/GB", "--kernel", kernel, "--one-push"}, u};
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

// Writes all of data, or fails.
bool WriteAll(int fd, const Bytes& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Fills a pipe until a write would block: a tool writing to it then waits.
void FillPipe(int fd) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const Bytes chunk(4096, 'x');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  for (char c = 0; write(fd, &c, 1) == 1;) {
  }
  fcntl(fd, F_SETFL, flags);
}

// The tool ended by a signal, while it waits for more frames on a pipe (its files still under
// temporary names) or while it waits to print the gains line (its files already in place, the
// older ones set aside): it takes its files back, puts the older ones back, and dies of the
// signal.
TEST_F(ToolTest, SignalEndingARunLeavesTheDirectoryAsItWas) {
  enum When { kReadingFrames, kPrintingGains };
  struct Case {
    int signal;
    When when;
    const char* output;
    std::vector<std::string> finals;  // the names the run makes
  };
  const Case cases[] = {
      {SIGINT, kReadingFrames, "out.raw", {"out.raw"}},
      {SIGTERM, kReadingFrames, "out.png", {"out-0001.png", "out-0002.png"}},
      {SIGHUP, kReadingFrames, "out.bmp", {"out-0001.bmp", "out-0002.bmp"}},
      {SIGQUIT, kReadingFrames, "keep.raw", {"keep.raw"}},
      {SIGTERM, kPrintingGains, "keep.raw", {"keep.raw"}},
      {SIGINT, kPrintingGains, "keep.png", {"keep-0001.png", "keep-0002.png"}},
      {SIGHUP, kPrintingGains, "new.bmp", {"new-0001.bmp", "new-0002.bmp"}},
      {SIGQUIT, kPrintingGains, "keep.png", {"keep-0001.png", "keep-0002.png"}},
  };
  const Bytes frames = Noise(12 * 4 * 2, 17);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + ", " + c.output +
                 (c.when == kReadingFrames ? " while reading" : " while printing"));
    MakeFixtures({{"keep.raw", Text("older frames")},
                  {"keep-0001.png", Text("older picture 1")},
                  {"keep-0002.png", Text("older picture 2")}});
    const Snapshot before = Contents();
    int input[2], output[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    if (c.when == kPrintingGains) FillPipe(output[1]);
    pid_t pid = StartTool(
        {"--kind", "Y800", "--size", "12x4", "--bayer", "0", "-", Path(c.output).string()},
        input[0], output[1], STDERR_FILENO);
    close(input[0]);
    close(output[1]);
    // Two frames: the first picture is written once the tool knows a second one follows.
    ASSERT_TRUE(WriteAll(input[1], frames));
    if (c.when == kPrintingGains) close(input[1]);
    auto reached = [&] {
      Snapshot now = Contents();
      bool temporary = false;
      for (const auto& [name, data] : now) {
        temporary = temporary || name.find(".tmp") != std::string::npos;
      }
      if (c.when == kReadingFrames) return temporary;
      for (const std::string& name : c.finals) {
        auto it = now.find(name);
        auto old = before.find(name);
        if (it == now.end() || (old != before.end() && old->second == it->second)) return false;
      }
      return !temporary;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reached() && std::chrono::steady_clock::now() < deadline) usleep(2000);
    EXPECT_TRUE(reached());
    kill(pid, c.signal);
    int status = WaitFor(pid);
    if (c.when == kReadingFrames) close(input[1]);
    close(output[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(Contents(), before);
    fs::remove_all(m_dir);
    fs::create_directory(m_dir);
  }
}

// A replaced file keeps its permissions: a private picture stays private, a shared one shared.
TEST_F(ToolTest, AReplacedFileKeepsItsMode) {
  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604), mode_t(0755)}) {
    SCOPED_TRACE(std::to_string(mode));
    for (const char* name : {"out.raw", "out.png", "out.bmp"}) {
      WriteFile(Path(name), Text("older"));
      ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
      WriteFile(Path("in.raw"), Noise(12 * 4, 3));
      Result r = Run({"--kind", "Y800", "--size", "12x4", Path("in.raw").string(),
                      Path(name).string()});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      struct stat st {};
      ASSERT_EQ(stat(Path(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << name;
      EXPECT_NE(ReadFile(Path(name)), Text("older")) << name;
    }
  }
}

// Someone who may write to the output folder lays links in wait at the names the next runs
// would use for their temporary and set-aside files, pointing outside it: the run writes
// through none of them and leaves the files they point at as they were.
TEST_F(ToolTest, LinksLaidInWaitRedirectNoWrite) {
  const fs::path outside = m_dir.string() + ".victim";
  WriteFile(outside, Text("not yours"));
  WriteFile(Path("in.raw"), Noise(12 * 4, 4));
  WriteFile(Path("out.raw"), Text("older"));
  // The child waits until the links for its process id are laid, then runs the tool.
  int go[2];
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  const std::vector<std::string> args = {TARVIK_CONVERT_PATH, "--kind",  "Y800",
                                         "--size",            "12x4",    Path("in.raw").string(),
                                         Path("out.raw").string()};
  pid_t pid = fork();
  if (pid == 0) {
    char c;
    while (read(go[0], &c, 1) < 0 && errno == EINTR) {
    }
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(go[0]);
  const std::string id = std::to_string(pid);
  for (const std::string& name : {"out.raw.tmp" + id, ".out.raw.tmp" + id, ".out.raw.old" + id}) {
    ASSERT_EQ(symlink(outside.c_str(), Path(name).c_str()), 0);
  }
  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  const int status = WaitFor(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(outside), Text("not yours"));
  EXPECT_TRUE(ReadFile(Path("out.raw")) == ConvertHere({kY800, 12, 4, {}, {}},
                                                        Noise(12 * 4, 4)).frames);
  fs::remove(outside);
}

// A successful run over older files of its names leaves the new files and nothing else: no
// temporary, no .NAME.old<pid>.
TEST_F(ToolTest, AnOverwriteLeavesNoSetAsideName) {
  for (const char* name : {"out.raw", "out.png", "out.bmp", "rec.json"}) {
    SCOPED_TRACE(name);
    MakeFixtures({{"in.raw", Noise(12 * 4 * 2, 5)}});
    Result first = Run({"--kind", "Y800", "--size", "12x4", Path("in.raw").string(),
                        Path(name).string()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<std::string> made = Listing();
    Result second = Run({"--kind", "Y800", "--size", "12x4", Path("in.raw").string(),
                         Path(name).string()});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(Listing(), made);
    fs::remove_all(m_dir);
    fs::create_directory(m_dir);
  }
}

// NAME.json as the output: the input frames as they are, with the command line's description,
// a recording the tool converts back to exactly what the frames convert to directly. Frames
// of a few bytes make a long recording quickly; TARVIK_LONG_RECORDING_FRAMES sets how many
// (10000000 by hand; the default keeps the test suite quick).
TEST_F(ToolTest, ARecordingWrittenByTheToolConvertsBackEqual) {
  int64_t frames = 200000;
  if (const char* n = std::getenv("TARVIK_LONG_RECORDING_FRAMES")) frames = std::atoll(n);
  // Y800 2x2: 4 bytes a frame, each frame its own (frame n holds n's bytes).
  {
    std::ofstream in(Path("in.raw"), std::ios::binary);
    for (int64_t n = 0; n < frames; ++n) {
      const uint32_t v = uint32_t(n);
      in.write(reinterpret_cast<const char*>(&v), 4);
    }
  }
  const std::vector<std::string> options = {"--kind", "Y800", "--size", "2x2", "--fps", "25"};
  auto run = [&](const std::string& in, const std::string& out) {
    std::vector<std::string> args = options;
    args.push_back(Path(in).string());
    args.push_back(Path(out).string());
    return Run(args);
  };
  Result recorded = run("in.raw", "rec.json");
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(recorded.out, "");
  EXPECT_EQ(fs::file_size(Path("rec.raw")), uint64_t(frames) * 4);
  EXPECT_EQ(fs::file_size(Path("rec.idx")), uint64_t(frames) * 8);
  Bytes stamps = ReadFile(Path("rec.idx"));
  for (int64_t n : {int64_t(0), int64_t(1), frames - 1}) {
    int64_t t = 0;
    std::memcpy(&t, stamps.data() + n * 8, 8);  // little-endian on this machine
    EXPECT_EQ(t, n * 400000) << "frame " << n << " at n/25 s in 100 ns units";
  }
  stamps.clear();
  Result direct = run("in.raw", "direct.raw");
  ASSERT_EQ(direct.exitCode, 0) << direct.err;
  Result back = Run({Path("rec.json").string(), Path("back.raw").string()});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(ReadFile(Path("back.raw")) == ReadFile(Path("direct.raw")));
  EXPECT_EQ(back.out, direct.out);  // the same gains line
  EXPECT_TRUE(ReadFile(Path("rec.raw")) == ReadFile(Path("in.raw")));
}

// The header says what the command line said; Bayer settings a recording cannot hold (a
// pattern number out of range) leave it without Bayer conversion.
TEST_F(ToolTest, ARecordingHeaderHoldsTheCommandLinesDescription) {
  WriteFile(Path("in.raw"), Noise(24 * 10 * 2 * 3, 6));
  Result r = Run({"--kind", "Y160", "--size", "20x10", "--stride", "48", "--data-bits", "12",
                  "--bayer", "GR/BG", "--kernel", "5x5", "--gains", "110,100,90", "--fps", "15",
                  Path("in.raw").string(), Path("rec.json").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes text = ReadFile(Path("rec.json"));
  const std::string json(text.begin(), text.end());
  for (const char* field :
       {"\"kind\": \"Y160\"", "\"width\": 20", "\"height\": 10", "\"row_stride\": 48",
        "\"frame_bytes\": 480", "\"data_bits\": 12", "\"pattern\": \"GR/BG\"",
        "\"kernel\": \"5x5\"", "\"frame_rate\": 15.0", "\"frames\": 3", "\"complete\": true"})
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
  r = Run({"--kind", "Y800", "--size", "12x4", "--pattern-number", "7", Path("in.raw").string(),
           Path("odd.json").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes odd = ReadFile(Path("odd.json"));
  EXPECT_NE(std::string(odd.begin(), odd.end()).find("\"bayer\": null"), std::string::npos);
}

// A recording that cannot be finished (the file-size limit) leaves the folder as it was.
TEST_F(ToolTest, AFailedRecordingLeavesTheDirectoryAsItWas) {
  MakeFixtures({{"in.raw", Noise(64 * 64 * 40, 7)},
                {"rec.json", Text("older sidecar")},
                {"rec.raw", Text("older frames")}});
  const Snapshot before = Contents();
  Launch limited;
  limited.fileSizeLimit = 64 * 64 * 20;
  Result r = Run({"--kind", "Y800", "--size", "64x64", Path("in.raw").string(),
                  Path("rec.json").string()},
                 limited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(Contents(), before);
}

// The run with its worker threads (the default --threads): a signal at any moment, and just
// after the gains line above all, leaves the older pictures or all the new ones, never a mix,
// no temporary and no set-aside name. Run under ThreadSanitizer too (linux-tsan).
class ToolUnderThreads : public ToolTest {};

TEST_F(ToolUnderThreads, ASignalLeavesAllTheOlderFilesOrAllTheNewOnes) {
  constexpr int kFrames = 3000;
  constexpr int kRuns = 30;
  Bytes frames;
  for (int i = 0; i < kFrames; ++i) {
    for (int k = 0; k < 4; ++k) frames.push_back(uint8_t(i * 4 + k));
  }
  const fs::path input = m_dir.string() + ".in.raw";  // outside the directory
  WriteFile(input, frames);
  std::vector<std::string> names;
  for (int i = 1; i <= kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "o-%04d.bmp", i);
    names.push_back(name);
  }
  std::mt19937 random(26);
  long longestMs = 50;
  int older = 0, newer = 0;
  for (int run = 0; run < kRuns; ++run) {
    const bool atGains = run % 2 == 0;
    SCOPED_TRACE("run " + std::to_string(run) + (atGains ? " at the gains line" : " at random"));
    for (size_t i = 0; i < names.size(); ++i) WriteFile(Path(names[i]), Text("older " + names[i]));
    const Snapshot before = Contents();
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid =
        StartTool({"--kind", "Y800", "--size", "2x2", input.string(), Path("o.bmp").string()}, in,
                  output[1], STDERR_FILENO);
    close(in);
    close(output[1]);
    if (atGains) {
      std::string said;
      char buffer[256];
      ssize_t n;
      while (said.find("gains") == std::string::npos &&
             (n = read(output[0], buffer, sizeof buffer)) > 0) {
        said.append(buffer, size_t(n));
      }
      kill(pid, SIGTERM);
    } else {
      usleep(useconds_t(std::uniform_int_distribution<long>(0, longestMs * 1000)(random)));
      kill(pid, SIGTERM);
    }
    const int status = WaitFor(pid);
    close(output[0]);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count());
    longestMs = std::max(longestMs, ms);
    EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGTERM : WEXITSTATUS(status) == 0)
        << status;
    const Snapshot after = Contents();
    if (after == before) {
      ++older;
      continue;
    }
    ++newer;
    // Otherwise every name holds its new picture, and there is nothing else.
    EXPECT_EQ(after.size(), names.size());
    int stillOlder = 0, others = 0;
    for (const auto& [name, data] : after) {
      auto old = before.find(name);
      if (old == before.end()) {
        ++others;
      } else if (old->second == data) {
        ++stillOlder;
      }
    }
    ASSERT_EQ(stillOlder, 0) << "a mix of older and new pictures";
    ASSERT_EQ(others, 0) << "names the run should not have left";
  }
  // Both ends were seen: the signal did come while the run was under way.
  EXPECT_GT(older, 0);
  std::printf("%d runs left the older files, %d the new ones\n", older, newer);
  fs::remove(input);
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

// Every refusal, with how the run was started: the shared cases, and those that need Linux
// (/proc, names with a line feed, pipes, file-size limits).
struct Refusal {
  BadCase bad;
  Launch launch;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.bad.name; }

std::vector<FixtureFile> LinuxFixtures() {
  const Bytes png = TinyPng(8, 8, 0, Noise(64, 3));
  return {
      {"empty\nname.raw", {}},
      {"trunc.png", Bytes(png.begin(), png.begin() + 60)},  // ends inside the image data
      {"in12288.raw", Noise(12288, 5)},                     // one Y444 frame of 64x64
  };
}

std::vector<Refusal> Refusals() {
  std::vector<Refusal> all;
  for (const BadCase& c : BadCases()) {
    all.push_back({c, {"", c.stdoutFails ? Stdout::kClosed : Stdout::kCaptured}});
  }
  const std::vector<std::string> y444 = {"--kind", "Y444", "--size", "64x64", "@/in12288.raw"};
  auto with = [](std::vector<std::string> args, const std::string& output) {
    args.push_back(output);
    return args;
  };
  const Refusal linux[] = {
      {{"read_error",
        {"--kind", "Y800", "--size", "4x4", "/proc/self/mem", "@/out.raw"},
        "cannot read /proc/self/mem: Input/output error"},
       {}},
      {{"truncated_png", {"@/trunc.png", "@/out.raw"}, "trunc.png is truncated"}, {}},
      {{"newline_in_the_name_of_an_empty_file",
        {"--kind", "Y800", "--size", "4x4", "@/empty\nname.raw", "@/out.raw"},
        "empty\\nname.raw is empty"},
       {}},
      // Writes that fail for a broken pipe or the file-size limit fail the run like any other.
      {{"broken_pipe_on_standard_output",
        {"--kind", "Y800", "--size", "16x16", "@/in768.raw", "@/keep.raw"},
        "cannot write standard output: Broken pipe"},
       {"", Stdout::kPipeWithoutReader}},
      {{"file_size_limit_raw", with(y444, "@/keep.raw"), "keep.raw: File too large"},
       {"", Stdout::kCaptured, 1024}},
      {{"file_size_limit_png", with(y444, "@/keep.png"), "keep.png: File too large"},
       {"", Stdout::kCaptured, 1024}},
      {{"file_size_limit_bmp", with(y444, "@/keep.bmp"), "keep.bmp: File too large"},
       {"", Stdout::kCaptured, 1024}},
  };
  all.insert(all.end(), std::begin(linux), std::end(linux));
  return all;
}

class ToolRefusal : public ToolTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ToolRefusal, OneLineOnStandardErrorAndTheDirectoryAsItWas) {
  MakeFixtures(BadInputFixtures());
  MakeFixtures(LinuxFixtures());
  const Snapshot before = Contents();
  const BadCase& c = GetParam().bad;
  Launch launch = GetParam().launch;
  if (c.stdinFile[0]) launch.stdinFile = ExpandPaths({c.stdinFile}, m_dir.string(), '/')[0];
  Result r = Run(ExpandPaths(c.args, m_dir.string(), '/'), launch);
  EXPECT_EQ(r.exitCode, 1) << "signal " << r.signal;
  EXPECT_EQ(r.err.rfind("tarvik-convert: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
  EXPECT_LT(r.err.size(), 400u);  // values are shortened, not echoed whole
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Contents(), before);  // older files as they were, no output, no temporary file
}

INSTANTIATE_TEST_SUITE_P(BadInput, ToolRefusal, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.bad.name); });

}  // namespace

#endif  // TARVIK_CONVERT_PATH
