// tarvik-convert, run as a program: its outputs against the core's own conversion of the same
// bytes computed here, its picture files read back, and its refusals of bad input.
#ifdef TARVIK_CONVERT_PATH

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converter.h"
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

Bytes PgmFile(int32_t w, int32_t h, const Bytes& plane, int maxval = 255) {
  std::string head = "P5\n# made by the test\n" + std::to_string(w) + " " + std::to_string(h) +
                     "\n" + std::to_string(maxval) + "\n";
  Bytes file(head.begin(), head.end());
  file.insert(file.end(), plane.begin(), plane.end());
  return file;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "tarvik-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Path(const std::string& name) const { return dir / name; }

  // Runs the tool with the arguments (and standard input from a file when given).
  Result Run(const std::vector<std::string>& args, const std::string& stdinFile = "") const {
    std::string cmd = Quote(TARVIK_CONVERT_PATH);
    for (const auto& a : args) cmd += " " + Quote(a);
    if (!stdinFile.empty()) cmd += " < " + Quote(stdinFile);
    cmd += " > " + Quote(Path("stdout.txt").string()) + " 2> " + Quote(Path("stderr.txt").string());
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

struct BadCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the directory
  const char* message;            // part of the one-line error
  const char* stdinFile = "";
};

const BadCase kBadCases[] = {
    {"unknown_kind",
     {"--kind", "Y9", "--size", "10x10", "@/in250.raw", "@/out.raw"},
     "unknown kind 'Y9'"},
    {"unknown_pattern",
     {"--kind", "Y800", "--size", "10x10", "--bayer", "GG/RR", "@/in250.raw", "@/out.raw"},
     "unknown Bayer pattern 'GG/RR'"},
    {"unknown_kernel",
     {"--kind", "Y800", "--size", "10x10", "--kernel", "7x7", "@/in250.raw", "@/out.raw"},
     "unknown kernel '7x7'"},
    {"missing_size", {"--kind", "Y800", "@/in250.raw", "@/out.raw"}, "missing --size"},
    {"missing_kind", {"--size", "10x10", "@/in250.raw", "@/out.raw"}, "missing --kind"},
    {"malformed_size",
     {"--kind", "Y800", "--size", "10by10", "@/in250.raw", "@/out.raw"},
     "malformed --size '10by10'"},
    {"negative_size",
     {"--kind", "Y800", "--size", "-10x10", "@/in250.raw", "@/out.raw"},
     "malformed --size"},
    {"zero_size",
     {"--kind", "Y800", "--size", "0x10", "@/in250.raw", "@/out.raw"},
     "frame size 0x10 is out of range"},
    {"absurd_size",
     {"--kind", "Y800", "--size", "20000x20000", "@/in250.raw", "@/out.raw"},
     "frame size 20000x20000 is out of range"},
    {"malformed_gains",
     {"--kind", "Y800", "--size", "10x10", "--gains", "100,100", "@/in250.raw", "@/out.raw"},
     "malformed --gains"},
    {"bad_data_bits",
     {"--kind", "Y160", "--size", "10x10", "--data-bits", "9", "@/in250.raw", "@/out.raw"},
     "--data-bits must be 10, 12, 14 or 16"},
    {"bayer_too_narrow",
     {"--kind", "Y800", "--size", "5x10", "--bayer", "0", "@/in250.raw", "@/out.raw"},
     "Bayer conversion needs an even width"},
    {"incomplete_file",
     {"--kind", "Y800", "--size", "10x10", "@/in250.raw", "@/out.raw"},
     "input is 250 bytes: 2 whole frames of 100 bytes and 50 bytes over; 50 more bytes would "
     "complete the next frame"},
    {"less_than_a_frame",
     {"--kind", "Y800", "--size", "20x20", "@/in250.raw", "@/out.raw"},
     "input is 250 bytes: less than one frame of 400 bytes; 150 more bytes would complete it"},
    // Frames already written under temporary names are removed when the rest is missing.
    {"incomplete_stdin_several_pictures",
     {"--kind", "Y800", "--size", "10x10", "--bayer", "0", "-", "@/out.png"},
     "input is 250 bytes: 2 whole frames of 100 bytes",
     "@/in250.raw"},
    {"empty_file",
     {"--kind", "Y800", "--size", "10x10", "@/empty.raw", "@/out.raw"},
     "is empty (one Y800 frame of 10x10 is 100 bytes)"},
    {"empty_stdin",
     {"--kind", "Y800", "--size", "10x10", "-", "@/out.bmp"},
     "standard input is empty",
     "@/empty.raw"},
    {"missing_input",
     {"--kind", "Y800", "--size", "10x10", "@/none.raw", "@/out.raw"},
     "cannot read"},
    {"directory_input",
     {"--kind", "Y800", "--size", "10x10", "@", "@/out.raw"},
     "it is a directory"},
    {"unwritable_output",
     {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/no/out.raw"},
     "cannot write"},
    {"unwritable_picture",
     {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/no/out.png"},
     "cannot write"},
    {"unknown_output_type",
     {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/out.jpg"},
     "unknown output type"},
    {"unknown_option",
     {"--kind", "Y800", "--size", "10x10", "--fast", "@/in200.raw", "@/out.raw"},
     "unknown option '--fast'"},
    {"option_without_value", {"@/in200.raw", "@/out.raw", "--size"}, "--size needs a value"},
    {"missing_output", {"--kind", "Y800", "--size", "10x10", "@/in200.raw"}, "missing arguments"},
    {"too_many_arguments",
     {"--kind", "Y800", "--size", "10x10", "@/in200.raw", "@/out.raw", "@/more.raw"},
     "too many arguments"},
    {"pgm_size_disagrees",
     {"--size", "10x10", "@/grey.pgm", "@/out.raw"},
     "is 12x6, but --size says 10x10"},
    {"pgm_kind_disagrees",
     {"--kind", "Y422", "@/grey.pgm", "@/out.raw"},
     "is a Y800 frame, but --kind says Y422"},
    {"pgm_16bit", {"@/deep.pgm", "@/out.raw"}, "maxval is 65535"},
    {"pgm_short", {"@/short.pgm", "@/out.raw"}, "needs 72 pixel bytes but holds 40"},
    {"png_in_colour", {"@/colour.png", "@/out.raw"}, "PNG input must be 8-bit greyscale"},
    {"png_not_png", {"@/fake.png", "@/out.raw"}, "is not a readable PNG"},
};

TEST_F(ToolTest, BadInputIsRefusedWithAMessageAndNoOutput) {
  WriteFile(Path("in250.raw"), Noise(250, 1));
  WriteFile(Path("in200.raw"), Noise(200, 2));
  WriteFile(Path("empty.raw"), {});
  WriteFile(Path("grey.pgm"), PgmFile(12, 6, Noise(72, 3)));
  WriteFile(Path("deep.pgm"), PgmFile(12, 6, Noise(144, 3), 65535));
  WriteFile(Path("short.pgm"), PgmFile(12, 6, Noise(40, 3)));
  ASSERT_TRUE(WritePngHere(Path("colour.png"), 4, 4, true, Noise(48, 4)));
  WriteFile(Path("fake.png"), Noise(100, 5));
  const std::vector<std::string> before = Listing();
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (a[0] == '@') a = dir.string() + a.substr(1);
      args.push_back(a);
    }
    std::string in = c.stdinFile[0] ? dir.string() + (c.stdinFile + 1) : "";
    Result r = Run(args, in);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Listing(), before);  // no output, no temporary file left behind
  }
}

}  // namespace

#endif  // TARVIK_CONVERT_PATH
