// The last shown frame kept for snapshots, and the recorder of the camera's frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "frame_layout.h"
#include "frames.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Hands small frames to FrameStore and Recorder and checks what they keep, when they call back and
// what can be read from disk afterwards. Rows fills each row with seed plus row number, so a
// single byte tells which row landed where. The recorder tests share a fixture with a folder of
// their own and a 64-byte frame format; they record there and open the result again with
// recording::Reader. The test of a failing write records in a child process, and the parent reads
// what is left.
Bytes Rows(int32_t w, int32_t h, uint8_t seed) {
  Bytes f(size_t(tarvik::OutputFrameBytes(w, h)));
  for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(seed + i / size_t(tarvik::DestStride(w)));
  return f;
}

TEST(ViewerFrameStore, KeepsTheLastWholeFrameBottomUpAndTellsTheFirstOnce) {
  int told = 0;
  viewer::FrameStore store([&] { ++told; });
  Bytes frame;
  int32_t w = 0, h = 0;
  EXPECT_FALSE(store.Latest(&frame, &w, &h));

  const Bytes a = Rows(5, 3, 10);  // rows 16 bytes apart
  store.OnFrame(a.data(), a.size(), 5, 3);
  // 47 of the 48 bytes that three rows of 16 need.
  store.OnFrame(a.data(), a.size() - 1, 5, 3);  // short: not kept
  ASSERT_TRUE(store.Latest(&frame, &w, &h));
  EXPECT_EQ(frame, a);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(told, 1);

  // Top-down rows come out bottom-up.
  const Bytes b = Rows(4, 2, 50);
  // A negative height marks rows that arrive top-down; the store turns them over and reports the
  // height as positive.
  store.OnFrame(b.data(), b.size(), 4, -2);
  ASSERT_TRUE(store.Latest(&frame, &w, &h));
  // Four pixels take 12 bytes a row. The rows came in as 50, 51, so after turning, byte 0 holds 51
  // and byte 12 starts the row of 50.
  EXPECT_EQ(frame[0], 51);
  EXPECT_EQ(frame[12], 50);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(told, 1);

  // Reset forgets the frame and also arms the callback again, which the next frame shows.
  store.Reset();
  EXPECT_FALSE(store.Latest(&frame, &w, &h));
  store.OnFrame(b.data(), b.size(), 4, 2);
  EXPECT_EQ(told, 2) << "a new preview tells its first frame again";
  store.OnFrame(b.data(), b.size(), 0, 2);
  store.OnFrame(b.data(), b.size(), 4, 0);
  ASSERT_TRUE(store.Latest(&frame, &w, &h));
  EXPECT_EQ(w, 4) << "frames without a size are not kept";
}

class ViewerRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps tests that run at the same time out of each other's files.
    m_dir = fs::temp_directory_path() /
            ("viewer-recorder-test-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that crashed never reached TearDown, so its leftovers are cleared first.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_format.kind = tarvik::kY800;
    m_format.width = 16;
    m_format.height = 4;
    m_format.rowStride = 16;
    // Four rows of 16 bytes; the recorder counts a frame of another length as skipped.
    m_format.frameBytes = 64;
    m_format.frameRate = 30;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // The name goes in without an ending; the tests open the finished recording as name.json. If
  // creation fails, the failure is noted and a null writer is returned.
  std::unique_ptr<recording::Writer> Writer(const std::string& name) {
    std::string error;
    auto writer = recording::Writer::Create((m_dir / name).string(), m_format, &error);
    EXPECT_TRUE(writer) << error;
    return writer;
  }

  fs::path m_dir;
  recording::Format m_format;
};

TEST_F(ViewerRecorder, StopsByItselfAfterTheFramesAskedFor) {
  int stopped = 0;
  viewer::Recorder recorder([&] { ++stopped; });
  const Bytes frame(64, 7), other(63, 7);
  // Not recorded, yet it counts in FramesSeen: this one, the 63-byte one and the five below make
  // 7.
  recorder.OnFrame(frame.data(), frame.size(), 0);  // not recording
  recorder.Start(Writer("rec"), 3);
  EXPECT_TRUE(recorder.Active());
  recorder.OnFrame(other.data(), other.size(), 1);
  // Stamps 100 to 104 arrive, but the third good frame reaches the limit, so only 100, 101 and 102
  // are stored and the callback runs once.
  for (int i = 0; i < 5; ++i) recorder.OnFrame(frame.data(), frame.size(), 100 + i);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(recorder.Recorded(), 3);
  EXPECT_EQ(recorder.FramesSeen(), 7);
  // Stop is still called after the recorder has stopped by itself, since it hands over the result.
  const viewer::Recorder::Result result = recorder.Stop();
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.frames, 3);
  EXPECT_EQ(result.skipped, 1);
  EXPECT_FALSE(recorder.Active());
  std::string error;
  auto reader = recording::Reader::Open((m_dir / "rec.json").string(), &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  std::vector<int64_t> stamps;
  ASSERT_TRUE(reader->Timestamps(&stamps, &error)) << error;
  EXPECT_EQ(stamps, (std::vector<int64_t>{100, 101, 102}));
  EXPECT_EQ(recorder.Stop().frames, 0) << "nothing left to stop";
}

TEST_F(ViewerRecorder, WithoutACountRecordsUntilStoppedWithTimesOfItsOwnWhenFramesHaveNone) {
  int stopped = 0;
  viewer::Recorder recorder([&] { ++stopped; });
  // A count of 0 means no limit.
  recorder.Start(Writer("rec"), 0);
  const Bytes frame(64, 1);
  for (int i = 0; i < 3; ++i) {
    // A stamp of -1 says that the frame has no time of its own.
    recorder.OnFrame(frame.data(), frame.size(), -1);
    // sleep_for may last longer than asked but not shorter, so the gaps are only checked against a
    // lower bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const viewer::Recorder::Result result = recorder.Stop();
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(result.frames, 3);
  std::string error;
  auto reader = recording::Reader::Open((m_dir / "rec.json").string(), &error);
  ASSERT_TRUE(reader) << error;
  std::vector<int64_t> t;
  ASSERT_TRUE(reader->Timestamps(&t, &error)) << error;
  ASSERT_EQ(t.size(), 3u);
  EXPECT_GE(t[0], 0);
  EXPECT_GE(t[1] - t[0], 20000) << "at least 2 ms apart in 100 ns units";
  EXPECT_GE(t[2] - t[1], 20000);
}

#ifdef __linux__
// The disk fills up (a file-size limit stands in for it) while frames arrive: the recorder
// stops by itself and says why, and the recording holds the frames written before.
TEST_F(ViewerRecorder, AFailedWriteEndsTheRecordingAndSaysWhy) {
  // The file-size limit and the ignored signal apply to the whole process, so they are set in a
  // child and leave the other tests untouched.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int stopped = 0;
    viewer::Recorder recorder([&] { ++stopped; });
    recorder.Start(Writer("full"), 1000);
    // By default SIGXFSZ ends the process at the limit; ignored, it lets the write fail with an
    // error that the recorder can report.
    signal(SIGXFSZ, SIG_IGN);
    // 192 bytes hold exactly three frames, so the fourth write is the one that fails.
    const rlimit limit{64 * 3, 64 * 3};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Bytes frame(64, 1);
    for (int i = 0; i < 1000 && stopped == 0; ++i) {
      recorder.OnFrame(frame.data(), frame.size(), i);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const viewer::Recorder::Result result = recorder.Stop();
    // The child reports through its exit code: 1 for a wrong number of callbacks, 2 for a missing
    // error, 3 for a wrong frame count. _exit skips the rest of the test, TearDown included, so
    // the folder is still there for the parent.
    if (stopped != 1) _exit(1);
    if (result.ok || result.error.find("cannot write") == std::string::npos) _exit(2);
    _exit(result.frames == 3 ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // WEXITSTATUS only means something after a normal exit, so a child killed by a signal has to be
  // ruled out first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string error;
  auto reader = recording::Reader::Open((m_dir / "full.json").string(), &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->Frames(), 3);
}
#endif

}  // namespace
