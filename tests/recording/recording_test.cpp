// Recordings: the sidecar's text, the writer and the reader, and every way a recording on disk
// can be wrong. Runs on Linux and, built by the cross compilers, under Wine.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "converter.h"
#include "recording.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;

class FakeClock final : public tarvik::Clock {
 public:
  uint32_t TickMs() override { return now; }
  uint32_t now = 5000;
};

// Y800 64x48 with Bayer on: the format most tests record.
recording::Format BayerFormat() {
  recording::Format f;
  f.kind = tarvik::kY800;
  f.width = 64;
  f.height = 48;
  f.rowStride = 64;
  f.frameBytes = 64 * 48;
  f.dataBits = 8;
  f.bayer = recording::Bayer{tarvik::kRG_GB, tarvik::kKernel5x5, {120, 100, 90}};
  f.frameRate = 30;
  return f;
}

Bytes FrameOf(const recording::Format& f, int seed) {
  Bytes frame(size_t(f.frameBytes));
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + seed * 31);
  return frame;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir = fs::temp_directory_path() /
          ("recording-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + std::to_string(counter++) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    name = (dir / "rec").string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Writes frames 0..count-1 of format and finishes.
  void Record(const recording::Format& f, int count) {
    std::string error;
    auto writer = recording::Writer::Create(name, f, &error);
    ASSERT_TRUE(writer) << error;
    for (int i = 0; i < count; ++i) {
      Bytes frame = FrameOf(f, i);
      ASSERT_TRUE(writer->Append(frame.data(), frame.size(), 333333 * i, &error)) << error;
    }
    ASSERT_TRUE(writer->Finish(&error)) << error;
  }

  std::unique_ptr<recording::Reader> Open(std::string* error) {
    return recording::Reader::Open(recording::SidecarPath(name), error);
  }

  fs::path dir;
  std::string name;
};

TEST_F(Recording, SidecarTextIsTheDocumentedFormat) {
  recording::Sidecar s;
  s.format = BayerFormat();
  s.frames = 2;
  s.complete = true;
  s.timestamps = {0, 333333};
  EXPECT_EQ(recording::SidecarText(s),
            "{\n"
            "  \"format\": \"tarvik-recording\",\n"
            "  \"version\": 1,\n"
            "  \"kind\": \"Y800\",\n"
            "  \"width\": 64,\n"
            "  \"height\": 48,\n"
            "  \"row_stride\": 64,\n"
            "  \"frame_bytes\": 3072,\n"
            "  \"data_bits\": 8,\n"
            "  \"bayer\": {\n"
            "    \"pattern\": \"RG/GB\",\n"
            "    \"kernel\": \"5x5\",\n"
            "    \"gains\": [\n"
            "      120,\n"
            "      100,\n"
            "      90\n"
            "    ]\n"
            "  },\n"
            "  \"frame_rate\": 30.0,\n"
            "  \"frames\": 2,\n"
            "  \"complete\": true,\n"
            "  \"timestamps\": [\n"
            "    0,\n"
            "    333333\n"
            "  ]\n"
            "}\n");
}

TEST_F(Recording, FramesAndSidecarComeBackAsWritten) {
  const recording::Format f = BayerFormat();
  Record(f, 3);
  std::string error;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  const recording::Sidecar& s = reader->Info();
  EXPECT_TRUE(s.complete);
  EXPECT_EQ(s.frames, 3);
  EXPECT_EQ(s.timestamps, (std::vector<int64_t>{0, 333333, 666666}));
  EXPECT_EQ(s.format.kind, f.kind);
  EXPECT_EQ(s.format.width, 64);
  EXPECT_EQ(s.format.height, 48);
  EXPECT_EQ(s.format.rowStride, 64);
  EXPECT_EQ(s.format.frameBytes, 3072);
  ASSERT_TRUE(s.format.bayer);
  EXPECT_EQ(s.format.bayer->pattern, tarvik::kRG_GB);
  EXPECT_EQ(s.format.bayer->kernel, tarvik::kKernel5x5);
  EXPECT_EQ(s.format.bayer->gains[0], 120);
  EXPECT_EQ(s.format.bayer->gains[2], 90);
  EXPECT_EQ(s.format.frameRate, 30);
  EXPECT_EQ(reader->TrailingBytes(), 0u);
  // Frames in any order.
  Bytes frame(size_t(f.frameBytes));
  for (int i : {2, 0, 1}) {
    ASSERT_TRUE(reader->ReadFrame(i, frame.data(), &error)) << error;
    EXPECT_EQ(frame, FrameOf(f, i)) << "frame " << i;
  }
  EXPECT_FALSE(reader->ReadFrame(3, frame.data(), &error));
  EXPECT_NE(error.find("no frame 3 in a recording of 3 frames"), std::string::npos) << error;
  EXPECT_FALSE(reader->ReadFrame(-1, frame.data(), &error));
  EXPECT_EQ(ReadFile(recording::RawPath(name)).size(), 3u * 3072u);
}

// Every kind in the layout the converter reads it, odd sizes and a padded stride included.
TEST_F(Recording, EveryKindRoundTrips) {
  struct Case {
    tarvik::InputKind kind;
    int32_t width, height, dataBits;
    int64_t extraStride;
  } cases[] = {{tarvik::kY411, 20, 6, 8, 0},  {tarvik::kY422, 21, 5, 8, 0},
               {tarvik::kY444, 7, 3, 8, 16},  {tarvik::kY800, 13, 9, 8, 3},
               {tarvik::kY160, 10, 4, 12, 0}, {tarvik::kRGB24, 5, 5, 8, 0}};
  for (const Case& c : cases) {
    recording::Format f;
    f.kind = c.kind;
    f.width = c.width;
    f.height = c.height;
    f.dataBits = c.dataBits;
    f.rowStride = tarvik::SourceRowStride(c.kind, c.width) + c.extraStride;
    f.frameBytes = f.rowStride * c.height;
    f.frameRate = 7.5;
    ASSERT_EQ(recording::FormatProblem(f), "") << "kind " << c.kind;
    Record(f, 2);
    std::string error;
    auto reader = Open(&error);
    ASSERT_TRUE(reader) << "kind " << c.kind << ": " << error;
    EXPECT_EQ(reader->GetFormat().kind, c.kind);
    EXPECT_EQ(reader->GetFormat().rowStride, f.rowStride);
    EXPECT_EQ(reader->GetFormat().dataBits, c.dataBits);
    EXPECT_FALSE(reader->GetFormat().bayer);
    EXPECT_EQ(reader->GetFormat().frameRate, 7.5);
    Bytes frame(size_t(f.frameBytes));
    ASSERT_TRUE(reader->ReadFrame(1, frame.data(), &error)) << error;
    EXPECT_EQ(frame, FrameOf(f, 1));
  }
}

TEST_F(Recording, EveryKernelRoundTripsByName) {
  for (const tarvik::KernelRow& k : tarvik::kKernels) {
    recording::Format f = BayerFormat();
    f.bayer->kernel = k.kernel;
    Record(f, 1);
    std::string error;
    auto reader = Open(&error);
    ASSERT_TRUE(reader) << k.name << ": " << error;
    ASSERT_TRUE(reader->GetFormat().bayer) << k.name;
    EXPECT_EQ(reader->GetFormat().bayer->kernel, k.kernel) << k.name;
  }
}

// While frames arrive the sidecar is rewritten at most once a second (and after the first
// frame); what is on disk at any moment, as a crash would leave it, is a usable recording.
TEST_F(Recording, InterruptedRecordingKeepsTheFramesItsSidecarNames) {
  const recording::Format f = BayerFormat();
  FakeClock clock;
  recording::Writer::Options options;
  options.clock = &clock;
  std::string error;
  auto writer = recording::Writer::Create(name, f, options, &error);
  ASSERT_TRUE(writer) << error;

  auto onDisk = [&](int64_t frames, uint64_t trailingFrames) {
    std::string openError;
    auto reader = Open(&openError);
    ASSERT_TRUE(reader) << openError;
    EXPECT_FALSE(reader->Info().complete);
    EXPECT_EQ(reader->Frames(), frames);
    EXPECT_EQ(reader->TrailingBytes(), trailingFrames * uint64_t(f.frameBytes));
    Bytes frame(size_t(f.frameBytes));
    for (int64_t i = 0; i < frames; ++i) {
      ASSERT_TRUE(reader->ReadFrame(i, frame.data(), &openError)) << openError;
      EXPECT_EQ(frame, FrameOf(f, int(i)));
    }
  };
  auto append = [&](int i) {
    Bytes frame = FrameOf(f, i);
    ASSERT_TRUE(writer->Append(frame.data(), frame.size(), i, &error)) << error;
  };

  onDisk(0, 0);
  append(0);
  onDisk(1, 0);
  clock.now += 400;
  append(1);
  clock.now += 400;
  append(2);
  onDisk(1, 2);  // frames 1 and 2 are in the .raw, not yet named by the sidecar
  clock.now += 200;
  append(3);
  onDisk(4, 0);
  clock.now += 999;
  append(4);
  onDisk(4, 1);

  ASSERT_TRUE(writer->Finish(&error)) << error;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  EXPECT_EQ(reader->Frames(), 5);
  EXPECT_EQ(reader->Info().timestamps, (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

TEST_F(Recording, WriterDestroyedUnfinishedFinishesTheRecording) {
  const recording::Format f = BayerFormat();
  std::string error;
  {
    recording::Writer::Options options;
    options.sidecarIntervalMs = 1u << 30;
    auto writer = recording::Writer::Create(name, f, options, &error);
    ASSERT_TRUE(writer) << error;
    for (int i = 0; i < 3; ++i) {
      Bytes frame = FrameOf(f, i);
      ASSERT_TRUE(writer->Append(frame.data(), frame.size(), i, &error)) << error;
    }
  }
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  EXPECT_EQ(reader->Frames(), 3);
}

TEST_F(Recording, WriterRefusesWhatItCannotRecord) {
  std::string error;
  recording::Format bad = BayerFormat();
  bad.frameBytes = 100;
  EXPECT_FALSE(recording::Writer::Create(name, bad, &error));
  EXPECT_NE(error.find("cannot record: frames of 100 bytes cannot hold 48 rows"), std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(recording::SidecarPath(name)));

  EXPECT_FALSE(
      recording::Writer::Create((dir / "no-such-folder" / "rec").string(), BayerFormat(), &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  // A frame of another size is refused and leaves the recording as it was.
  const recording::Format f = BayerFormat();
  auto writer = recording::Writer::Create(name, f, &error);
  ASSERT_TRUE(writer) << error;
  Bytes frame = FrameOf(f, 0);
  EXPECT_FALSE(writer->Append(frame.data(), frame.size() - 1, 0, &error));
  EXPECT_NE(error.find("a frame of 3071 bytes does not fit a recording of 3072-byte frames"),
            std::string::npos)
      << error;
  ASSERT_TRUE(writer->Append(frame.data(), frame.size(), 0, &error)) << error;
  ASSERT_TRUE(writer->Finish(&error)) << error;
  EXPECT_FALSE(writer->Append(frame.data(), frame.size(), 1, &error));
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->Frames(), 1);
}

// NAME.raw cannot be created (a folder has its name): no sidecar is left naming it.
TEST_F(Recording, NoSidecarIsLeftWhenTheRawCannotBeCreated) {
  fs::create_directory(recording::RawPath(name));
  std::string error;
  EXPECT_FALSE(recording::Writer::Create(name, BayerFormat(), &error));
  EXPECT_NE(error.find("cannot create " + recording::RawPath(name)), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(recording::SidecarPath(name)));
}

#ifdef __linux__
// The disk fills up: the writer stops, and the sidecar keeps the frames wholly in the .raw.
TEST_F(Recording, FailedWriteStopsTheRecordingAndSaysSo) {
  fs::create_symlink("/dev/full", recording::RawPath(name));
  const recording::Format f = BayerFormat();
  recording::Writer::Options options;
  options.sidecarIntervalMs = 0;
  std::string error;
  auto writer = recording::Writer::Create(name, f, options, &error);
  ASSERT_TRUE(writer) << error;
  Bytes frame = FrameOf(f, 0);
  EXPECT_FALSE(writer->Append(frame.data(), frame.size(), 0, &error));
  EXPECT_NE(error.find("cannot write " + recording::RawPath(name)), std::string::npos) << error;
  EXPECT_FALSE(writer->Append(frame.data(), frame.size(), 1, &error));
  EXPECT_NE(error.find("stopped at a failed write"), std::string::npos) << error;
  EXPECT_FALSE(writer->Finish(&error));
  EXPECT_NE(error.find("keeps its first 0 frames"), std::string::npos) << error;
  recording::Sidecar s;
  std::string text;
  std::ifstream in(recording::SidecarPath(name));
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_TRUE(recording::ParseSidecar(text, &s, &error)) << error;
  EXPECT_EQ(s.frames, 0);
  EXPECT_FALSE(s.complete);
}

// A writer killed at a random moment, mid-frame or mid-sidecar, leaves a usable recording.
TEST_F(Recording, KilledWriterLeavesAUsableRecording) {
  const recording::Format f = BayerFormat();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    recording::Writer::Options options;
    options.sidecarIntervalMs = 0;
    std::string error;
    auto writer = recording::Writer::Create(name, f, options, &error);
    if (!writer) _exit(1);
    for (int i = 0;; ++i) {
      Bytes frame = FrameOf(f, i % 4);
      if (!writer->Append(frame.data(), frame.size(), i, &error)) _exit(2);
    }
  }
  std::string error;
  for (int tries = 0; tries < 2000; ++tries) {
    auto reader = Open(&error);
    if (reader && reader->Frames() >= 20) break;
    usleep(1000);
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_FALSE(reader->Info().complete);
  EXPECT_GE(reader->Frames(), 20);
  EXPECT_LT(reader->TrailingBytes(), 2 * uint64_t(f.frameBytes));
  Bytes frame(size_t(f.frameBytes));
  const int64_t last = reader->Frames() - 1;
  ASSERT_TRUE(reader->ReadFrame(last, frame.data(), &error)) << error;
  EXPECT_EQ(frame, FrameOf(f, int(last % 4)));
}
#endif

// A sidecar changed in one way from a good one, and what the reader must say about it.
struct BadSidecar {
  const char* what;
  Json change;  // keys set (null: removed); {"": text} replaces the whole file
  const char* message;
};

TEST_F(Recording, ReaderRefusesBadSidecars) {
  const BadSidecar cases[] = {
      {"empty file", {{"", ""}}, "not JSON: parse error at line 1, column 1"},
      {"cut JSON", {{"", "{\"format\": \"tarvik-recording\", "}}, "not JSON: parse error"},
      {"array", {{"", "[1, 2]"}}, "not a recording's sidecar (no JSON object)"},
      {"no format", {{"format", nullptr}}, "not a recording's sidecar"},
      {"other format", {{"format", "png"}}, "not a recording's sidecar"},
      {"later version",
       {{"version", 2}},
       "a version 2 recording; this program reads up to version 1"},
      {"version as text", {{"version", "1"}}, "\"version\" is not a whole number"},
      {"version 0", {{"version", 0}}, "\"version\" is 0, outside 1..2147483647"},
      {"no kind", {{"kind", nullptr}}, "\"kind\" is missing"},
      {"unknown kind", {{"kind", "Y999"}}, "\"kind\" is \"Y999\", not one of Y411, Y422"},
      {"kind as number", {{"kind", 3}}, "\"kind\" is not a text"},
      {"width 0", {{"width", 0}}, "\"width\" is 0, outside 1..16384"},
      {"fractional width", {{"width", 64.5}}, "\"width\" is not a whole number"},
      {"huge width", {{"width", 18446744073709551615u}}, "\"width\" is 18446744073709551615"},
      {"negative height", {{"height", -48}}, "\"height\" is -48, outside"},
      {"too many pixels",
       {{"width", 16384}, {"height", 16384}},
       "frame size 16384x16384 is out of range"},
      {"no row stride", {{"row_stride", nullptr}}, "\"row_stride\" is missing"},
      {"short row stride",
       {{"row_stride", 63}},
       "row stride 63 is shorter than a Y800 row of 64 pixels"},
      {"short frames",
       {{"frame_bytes", 3071}},
       "frames of 3071 bytes cannot hold 48 rows 64 bytes apart (3072 bytes)"},
      {"huge frames",
       {{"frame_bytes", int64_t(1) << 31}},
       "\"frame_bytes\" is 2147483648, outside"},
      {"data bits of Y800", {{"data_bits", 10}}, "data bits 10 do not fit Y800 (8)"},
      {"data bits of Y160",
       {{"kind", "Y160"}, {"row_stride", 128}, {"frame_bytes", 6144}, {"data_bits", 8}},
       "data bits 8 do not fit Y160 (10, 12, 14 or 16)"},
      {"Bayer on a YUV kind",
       {{"kind", "Y422"}, {"row_stride", 128}, {"frame_bytes", 6144}},
       "a Y422 recording has no Bayer conversion"},
      {"Bayer as text", {{"bayer", "RG/GB"}}, "\"bayer\" is neither null nor an object"},
      {"unknown pattern",
       {{"bayer", {{"pattern", "RG/BG"}, {"kernel", "3x3"}, {"gains", {100, 100, 100}}}}},
       "in \"bayer\": \"pattern\" is \"RG/BG\", not one of GB/RG, BG/GR, RG/GB, GR/BG"},
      {"unknown kernel",
       {{"bayer", {{"pattern", "RG/GB"}, {"kernel", "7x7"}, {"gains", {100, 100, 100}}}}},
       "in \"bayer\": \"kernel\" is \"7x7\", not 3x3, 5x5 or directional"},
      {"two gains",
       {{"bayer", {{"pattern", "RG/GB"}, {"kernel", "3x3"}, {"gains", {100, 100}}}}},
       "in \"bayer\": \"gains\" is not a list of three numbers"},
      {"gain as text",
       {{"bayer", {{"pattern", "RG/GB"}, {"kernel", "3x3"}, {"gains", {100, "x", 100}}}}},
       "in \"bayer\": \"gains\" is not a whole number"},
      {"no gains",
       {{"bayer", {{"pattern", "RG/GB"}, {"kernel", "3x3"}}}},
       "in \"bayer\": \"gains\" is missing"},
      {"no frame rate", {{"frame_rate", nullptr}}, "\"frame_rate\" is missing"},
      {"frame rate 0", {{"frame_rate", 0}}, "frame rate 0.000000 is not above 0"},
      {"frame rate as text", {{"frame_rate", "30"}}, "\"frame_rate\" is not a number"},
      {"negative frames", {{"frames", -1}}, "\"frames\" is -1, outside"},
      {"frames as text", {{"frames", "3"}}, "\"frames\" is not a whole number"},
      {"complete as text", {{"complete", "true"}}, "\"complete\" is not true or false"},
      {"no time stamps", {{"timestamps", nullptr}}, "\"timestamps\" is missing"},
      {"time stamps as object", {{"timestamps", {{"a", 1}}}}, "\"timestamps\" is not a list"},
      {"a time stamp short",
       {{"timestamps", {0, 1}}},
       "\"timestamps\" holds 2 time stamps for 3 frames"},
      {"time stamp as text", {{"timestamps", {0, "1", 2}}}, "\"timestamps\" is not a whole number"},
  };
  const recording::Format f = BayerFormat();
  for (const BadSidecar& c : cases) {
    Record(f, 3);
    const std::string path = recording::SidecarPath(name);
    std::ifstream in(path);
    Json sidecar = Json::parse(in);
    in.close();
    std::string text;
    if (c.change.contains("")) {
      text = c.change[""].get<std::string>();
    } else {
      for (auto& [key, value] : c.change.items()) {
        if (value.is_null())
          sidecar.erase(key);
        else
          sidecar[key] = value;
      }
      text = sidecar.dump();
    }
    WriteFile(path, text);
    std::string error;
    EXPECT_FALSE(Open(&error)) << c.what;
    EXPECT_NE(error.find(path + ": "), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// Fields this version does not know are left alone, so a later writer's additions do not
// stop today's reader; "bayer": null is a recording without Bayer conversion.
TEST_F(Recording, ReaderIgnoresUnknownFields) {
  Record(BayerFormat(), 2);
  const std::string path = recording::SidecarPath(name);
  std::ifstream in(path);
  Json sidecar = Json::parse(in);
  in.close();
  sidecar["camera"] = {{"vendor", "x"}, {"serial", 5}};
  sidecar["bayer"] = nullptr;
  WriteFile(path, sidecar.dump());
  std::string error;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_FALSE(reader->GetFormat().bayer);
  EXPECT_EQ(reader->Frames(), 2);
}

TEST_F(Recording, ReaderRefusesMissingOrMismatchedFiles) {
  const recording::Format f = BayerFormat();
  const std::string sidecarPath = recording::SidecarPath(name);
  const std::string rawPath = recording::RawPath(name);
  std::string error;

  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("cannot open " + sidecarPath + ": "), std::string::npos) << error;

  Record(f, 3);
  fs::remove(rawPath);
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("cannot open " + rawPath + ": "), std::string::npos) << error;

  Record(f, 3);
  fs::resize_file(rawPath, 3 * 3072 - 1);
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find(rawPath + " holds 9215 bytes, fewer than the 3 frames of 3072 bytes that " +
                       sidecarPath + " describes (it is cut short)"),
            std::string::npos)
      << error;

  Record(f, 3);
  fs::resize_file(rawPath, 3 * 3072 + 1);
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find(rawPath + " holds 9217 bytes, more than the 3 frames of 3072 bytes that " +
                       sidecarPath + " describes as complete"),
            std::string::npos)
      << error;

  // The same tail after an interrupted recording is only reported.
  std::ifstream in(sidecarPath);
  Json sidecar = Json::parse(in);
  in.close();
  sidecar["complete"] = false;
  WriteFile(sidecarPath, sidecar.dump());
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->TrailingBytes(), 1u);
  EXPECT_EQ(reader->Frames(), 3);

  // A .raw cut after it was opened.
  fs::resize_file(rawPath, 3072 + 10);
  Bytes frame(size_t(f.frameBytes));
  EXPECT_TRUE(reader->ReadFrame(0, frame.data(), &error)) << error;
  EXPECT_FALSE(reader->ReadFrame(1, frame.data(), &error));
  EXPECT_NE(error.find("cannot read frame 1 of " + rawPath), std::string::npos) << error;
}

TEST(RecordingNames, NameOfStripsEitherExtension) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"rec.json", "rec"},    {"rec.raw", "rec"},     {"dir/rec.JSON", "dir/rec"},
               {"rec", "rec"},         {"rec.png", "rec.png"}, {".json", ""},
               {"a.raw.json", "a.raw"}};
  for (const auto& c : cases) EXPECT_EQ(recording::NameOf(c.path), c.name) << c.path;
  EXPECT_EQ(recording::SidecarPath("a/b"), "a/b.json");
  EXPECT_EQ(recording::RawPath("a/b"), "a/b.raw");
}

}  // namespace
