// A recording played back as the camera's frames: exactly the recorded mode at the recorded
// rate or slower IIDC steps, the frames looping and bit-exact; a missing, truncated or
// inconsistent recording refused when the camera is made, with the file and the reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "converter.h"
#include "playback.h"
#include "recording.h"
#include "sim_camera.h"

namespace {

using simcam::Playback;
using simcam::PlaybackProblem;
using simcam::SimCamera;
using simcam::SimResult;

// A recording's name in the temporary folder, of this process alone (other builds may run the
// same tests at the same time); its files go with it.
class ScratchName {
 public:
  explicit ScratchName(const std::string& what)
      : m_name(testing::TempDir() + "simcam-" + std::to_string(getpid()) + "-" + what) {}
  ~ScratchName() {
    std::remove((m_name + ".json").c_str());
    std::remove((m_name + ".raw").c_str());
    std::remove((m_name + ".idx").c_str());
  }
  operator const std::string&() const { return m_name; }

 private:
  std::string m_name;
};

std::vector<uint8_t> FrameOf(size_t bytes, int n) {
  std::vector<uint8_t> f(bytes);
  // Each byte depends on its position and on the frame, modulo 256: byte 640 of frame 1 is 4480 +
  // 31 + 1 = 4512, stored as 160. Consecutive frames differ by 31 in every byte. Without i / 640,
  // rows of 640 bytes would repeat every second row, as 640 * 7 is 128 modulo 256, and a swapped
  // row could go unnoticed.
  for (size_t i = 0; i < bytes; ++i) f[i] = uint8_t(i * 7 + size_t(n) * 31 + i / 640);
  return f;
}

// Writes a recording of `frames` frames; the frames as written.
std::vector<std::vector<uint8_t>> Record(const std::string& name, recording::Format format,
                                         int frames) {
  std::string error;
  auto writer = recording::Writer::Create(name, format, &error);
  // The checks here are EXPECT, since ASSERT cannot be used in a function that returns a value.
  // The loop and the Finish call therefore test the writer again, and a failed Create yields an
  // empty list.
  EXPECT_TRUE(writer) << error;
  std::vector<std::vector<uint8_t>> written;
  for (int n = 0; writer && n < frames; ++n) {
    written.push_back(FrameOf(size_t(format.frameBytes), n));
    // The time stamps step by 333333 whatever rate the format states. The rates expected of
    // recordings at 25 or 60 frames/s thus come from the format, not from these times.
    EXPECT_TRUE(writer->Append(written.back().data(), written.back().size(), n * 333333, &error))
        << error;
  }
  if (writer) {
    EXPECT_TRUE(writer->Finish(&error)) << error;
  }
  return written;
}

// Describes rows without padding, with stride and frame size taken from the conversion core; a
// test that wants padding changes both fields afterwards.
recording::Format FormatOf(tarvik::InputKind kind, int32_t w, int32_t h, double rate) {
  recording::Format f;
  f.kind = kind;
  f.width = w;
  f.height = h;
  f.rowStride = tarvik::SourceRowStride(kind, w);
  f.frameBytes = tarvik::InputSize(kind, w, h);
  f.frameRate = rate;
  f.dataBits = kind == tarvik::kY160 ? 10 : 8;
  return f;
}

// Opens by the name of the sidecar, while the refusal test below passes the bare name, so both
// forms are exercised. The result may be null after a failure, which is why callers assert it
// before making a camera.
std::shared_ptr<Playback> OpenOk(const std::string& name) {
  PlaybackProblem problem;
  std::string error;
  std::shared_ptr<Playback> p = Playback::Open(name + ".json", &problem, &error);
  EXPECT_TRUE(p) << error;
  EXPECT_EQ(problem, PlaybackProblem::kNone);
  return p;
}

TEST(SimPlayback, OffersTheRecordedModeAndLoopsItsFramesBitExact) {
  const ScratchName name("y800");
  const auto frames = Record(name, FormatOf(tarvik::kY800, 640, 480, 30.0), 5);
  std::shared_ptr<Playback> playback = OpenOk(name);
  ASSERT_TRUE(playback);
  SimCamera cam(playback);
  EXPECT_EQ(cam.Profile().name, "playback");
  const std::vector<simcam::StreamCapability> caps = cam.Capabilities();
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_FALSE(caps[0].bFormat7);
  EXPECT_EQ(caps[0].format.nKind, tarvik::kY800);
  EXPECT_EQ(caps[0].format.nWidth, 640);
  EXPECT_EQ(caps[0].format.dwModeWord, 5u << 29);  // the IIDC mode of Y800 640x480
  EXPECT_EQ(caps[0].llMinFrameInterval, 333333);   // the recorded 30 frames/s
  // The slowest step is 10000000 / 5333333 = 1.875 frames/s.
  EXPECT_EQ(caps[0].llMaxFrameInterval, 5333333);
  EXPECT_EQ(cam.CurrentFormat().llFrameInterval, 333333);

  std::vector<uint8_t> got(cam.CurrentFormat().dwFrameBytes);
  // Twelve frames from a recording of five go round twice and start a third time: frame 11 must be
  // recorded frame 11 % 5 = 1.
  for (uint64_t n = 0; n < 12; ++n) {
    simcam::StreamFormat rendered;
    ASSERT_EQ(cam.RenderFrame(got.data(), got.size(), n, &rendered), got.size());
    EXPECT_EQ(rendered, cam.CurrentFormat());
    ASSERT_EQ(got, frames[n % 5]) << "frame " << n;
  }
  // Slower steps yes; a faster rate, another kind or size no.
  EXPECT_EQ(cam.SetFormat({tarvik::kY800, 640, 480, 666666}, false), SimResult::kOk);
  // 166666 is 60 frames/s, twice the recorded rate.
  EXPECT_EQ(cam.SetFormat({tarvik::kY800, 640, 480, 166666}, false), SimResult::kRejected);
  EXPECT_EQ(cam.SetFormat({tarvik::kY422, 640, 480, 0}, false), SimResult::kRejected);
  EXPECT_EQ(cam.SetFormat({tarvik::kY800, 320, 240, 0}, true), SimResult::kRejected);
  EXPECT_EQ(cam.RenderFrame(got.data(), got.size() - 1, 0), 0u);
}

TEST(SimPlayback, RatesAndModesOfOtherRecordings) {
  struct Case {
    const char* name;
    tarvik::InputKind kind;
    int32_t w, h;
    double rate;
    // The shortest interval offered, which is the nearest IIDC step not faster than the recording.
    // The recording at 1 frame/s lies below the slowest step and gets that step, 5333333.
    int64_t fastest;
    // The IIDC mode number in the top three bits, such as 1 for Y422 320x240, or kPlaybackModeWord
    // for the two cases whose kind and size have no such mode.
    uint32_t modeWord;
  } cases[] = {
      {"y422-25fps", tarvik::kY422, 320, 240, 25.0, 666666, 1u << 29},  // 15 is the step below
      {"y800-648", tarvik::kY800, 648, 480, 30.0, 333333, simcam::kPlaybackModeWord},
      {"rgb-slow", tarvik::kRGB24, 160, 120, 1.0, 5333333, simcam::kPlaybackModeWord},
      {"y160-60fps", tarvik::kY160, 640, 480, 60.0, 166666, 6u << 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchName name(c.name);
    const auto frames = Record(name, FormatOf(c.kind, c.w, c.h, c.rate), 2);
    std::shared_ptr<Playback> playback = OpenOk(name);
    ASSERT_TRUE(playback);
    SimCamera cam(playback);
    ASSERT_EQ(cam.Capabilities().size(), 1u);
    EXPECT_EQ(cam.Capabilities()[0].llMinFrameInterval, c.fastest);
    EXPECT_EQ(cam.CurrentFormat().dwModeWord, c.modeWord);
    std::vector<uint8_t> got(cam.CurrentFormat().dwFrameBytes);
    // Frame 1 rather than 0, so that a wrong offset to the second recorded frame would show.
    ASSERT_EQ(cam.RenderFrame(got.data(), got.size(), 1), got.size());
    EXPECT_EQ(got, frames[1]);
  }
}

// A recording whose rows lie further apart than the camera's: each row as recorded.
TEST(SimPlayback, RowsOfAPaddedRecordingAreTheCamerasRows) {
  const ScratchName name("padded");
  recording::Format f = FormatOf(tarvik::kY422, 320, 240, 15.0);
  // Each row has 640 bytes of picture and 16 of padding. The size must follow the stride: 656 *
  // 240 = 157440 bytes recorded, against 153600 in the camera's frame.
  f.rowStride = 640 + 16;
  f.frameBytes = f.rowStride * 240;
  const auto frames = Record(name, f, 1);
  std::shared_ptr<Playback> playback = OpenOk(name);
  ASSERT_TRUE(playback);
  SimCamera cam(playback);
  std::vector<uint8_t> got(cam.CurrentFormat().dwFrameBytes);
  ASSERT_EQ(got.size(), 640u * 240);
  ASSERT_EQ(cam.RenderFrame(got.data(), got.size(), 0), got.size());
  // Row 1 is bytes 640 to 1279 of the camera's frame but starts at byte 656 of the recorded one;
  // the padding is never compared.
  for (size_t y = 0; y < 240; ++y)
    ASSERT_TRUE(std::equal(got.begin() + long(y * 640), got.begin() + long(y * 640 + 640),
                           frames[0].begin() + long(y * 656)))
        << "row " << y;
}

TEST(SimPlayback, ABadRecordingIsRefusedWithItsFileAndReason) {
  const recording::Format format = FormatOf(tarvik::kY800, 320, 240, 30.0);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
    PlaybackProblem problem;
    const char* file;  // named in the error
  } cases[] = {
      {"no-sidecar", [](const std::string& n) { std::remove((n + ".json").c_str()); },
       PlaybackProblem::kMissing, ".json"},
      {"no-frames-file", [](const std::string& n) { std::remove((n + ".raw").c_str()); },
       PlaybackProblem::kMissing, ".raw"},
      {"truncated",
       [](const std::string& n) {
         std::ifstream in(n + ".raw", std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         in.close();
         std::ofstream(n + ".raw", std::ios::binary) << bytes.substr(0, bytes.size() - 100);
       },
       PlaybackProblem::kUnreadable, ".raw"},
      {"longer-than-its-sidecar",
       [](const std::string& n) {
         std::ofstream(n + ".raw", std::ios::binary | std::ios::app) << std::string(500, 'x');
       },
       PlaybackProblem::kUnreadable, ".raw"},
      {"garbage-sidecar", [](const std::string& n) { std::ofstream(n + ".json") << "{ nonsense"; },
       PlaybackProblem::kUnreadable, ".json"},
      // A number no double holds, in a field nobody reads: a refusal, not the end of the
      // program that hosts the camera.
      {"number-too-large",
       [](const std::string& n) {
         std::ifstream in(n + ".json");
         std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         in.close();
         std::ofstream(n + ".json") << "{\"note\": 1e999, " << text.substr(text.find('{') + 1);
       },
       PlaybackProblem::kUnreadable, ".json"},
      {"inconsistent-sidecar",
       [](const std::string& n) {
         std::ifstream in(n + ".json");
         std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         in.close();
         const size_t at = text.find("\"frame_bytes\"");
         ASSERT_NE(at, std::string::npos);
         text.replace(at, 13, "\"frame_bytes\": 5, \"x\"");
         std::ofstream(n + ".json") << text;
       },
       PlaybackProblem::kUnreadable, ".json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchName name(std::string("bad-") + c.name);
    Record(name, format, 3);
    c.spoil(name);
    PlaybackProblem problem = PlaybackProblem::kNone;
    std::string error;
    EXPECT_FALSE(Playback::Open(name, &problem, &error));
    EXPECT_EQ(problem, c.problem);
    EXPECT_NE(error.find(static_cast<const std::string&>(name) + c.file), std::string::npos)
        << error;
  }
  // A recording of no frames has nothing to play.
  const ScratchName empty("empty");
  Record(empty, format, 0);
  PlaybackProblem problem;
  std::string error;
  EXPECT_FALSE(Playback::Open(empty, &problem, &error));
  EXPECT_EQ(problem, PlaybackProblem::kUnreadable);
  EXPECT_NE(error.find("no frames"), std::string::npos) << error;
}

// Y444 10x4 recorded with packed 30-byte rows: the camera's frames lay them 32 bytes apart, as
// the core reads them, so a frame is 126 bytes, and the core converts every row of it.
TEST(SimPlayback, RowsOfNoMultipleOfFourBytesArePlayedWhole) {
  const ScratchName name("narrow-rows");
  recording::Format packed = FormatOf(tarvik::kY444, 10, 4, 30.0);
  packed.rowStride = 30;
  const auto frames = Record(name, packed, 2);
  std::shared_ptr<Playback> playback = OpenOk(name);
  ASSERT_TRUE(playback);
  SimCamera cam(playback);
  const simcam::StreamFormat f = cam.CurrentFormat();
  ASSERT_EQ(f.dwFrameBytes, 32u * 3 + 30);
  // A byte past the frame shows a write beyond it.
  std::vector<uint8_t> got(f.dwFrameBytes + 1, 0xA5);
  ASSERT_EQ(cam.RenderFrame(got.data(), f.dwFrameBytes, 1), size_t(f.dwFrameBytes));
  EXPECT_EQ(got.back(), 0xA5);
  for (size_t y = 0; y < 4; ++y)
    EXPECT_TRUE(std::equal(frames[1].begin() + long(y * 30), frames[1].begin() + long(y * 30 + 30),
                           got.begin() + long(y * 32)))
        << "row " << y;

  // Every row converted: the last row of the picture is that of a frame of those rows alone.
  auto convert = [](const std::vector<uint8_t>& src) {
    tarvik::ConverterState state;
    state.SetInputKind(tarvik::kY444);
    EXPECT_TRUE(state.SetFrameSize(10, 4));
    std::vector<uint8_t> out(size_t(tarvik::OutputFrameBytes(10, 4)));
    EXPECT_EQ(state.ConvertFrame(src.data(), src.size(), out.data(), out.size()), out.size());
    return out;
  };
  got.pop_back();
  std::vector<uint8_t> lastRows(got.size());
  for (size_t y = 0; y < 4; ++y)
    std::copy(got.begin() + 3 * 32, got.begin() + 3 * 32 + 30, lastRows.begin() + long(y * 32));
  // Bottom-up output: source row 3 is the first output row.
  const std::vector<uint8_t> whole = convert(got), expected = convert(lastRows);
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 30, whole.begin()));
}

}  // namespace
