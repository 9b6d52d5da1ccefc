// aravissrc with aravis's fake GigE Vision camera, both inside a private network namespace that
// has only loopback (outside one the camera would stream to the machine's address): every frame
// tarvikconvert makes equals the core's conversion of the camera's own frame, kept by a tee.
// Needs root (or CAP_SYS_ADMIN) for the namespace; without it the program says why and exits
// with 77, which ctest counts as skipped.
#include <gtest/gtest.h>

#include <net/if.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gst_fixture.h"

namespace tarvik_gst_test {
namespace {

constexpr int kSkipped = 77;
constexpr size_t kFrames = 8;

// A network namespace of our own with loopback up. Call before any thread starts: threads
// made later are in it, and so are child processes.
bool EnterPrivateNetwork(std::string* why) {
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("cannot create a private network namespace (unshare: ") +
           std::strerror(errno) + "); the aravis test needs root or CAP_SYS_ADMIN";
    return false;
  }
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq lo{};
  std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &lo) == 0 &&
                  (lo.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &lo) == 0);
  if (!up) *why = std::string("cannot bring loopback up: ") + std::strerror(errno);
  if (s >= 0) close(s);
  return up;
}

// arv-fake-gv-camera-0.8 on loopback, stopped when the test ends.
class FakeCamera {
 public:
  FakeCamera() {
    m_pid = fork();
    if (m_pid == 0) {
      // It goes with us, however we end.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execlp("arv-fake-gv-camera-0.8", "arv-fake-gv-camera-0.8", "-i", "127.0.0.1", nullptr);
      _exit(127);
    }
  }
  ~FakeCamera() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  // False when it could not start (not installed): it has ended by now.
  bool Running() {
    int status;
    return m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == 0;
  }

 private:
  pid_t m_pid = -1;
};

// Runs the pipeline again until the camera answers discovery (10 s at most): *run is the last
// try. Fails when the camera has ended (it could not start).
void RunWhenUp(FakeCamera& camera, const std::string& pipeline, std::unique_ptr<PipelineRun>* run) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    *run = std::make_unique<PipelineRun>(pipeline);
    if ((*run)->Error().empty()) return;
    ASSERT_TRUE(camera.Running()) << "arv-fake-gv-camera-0.8 (aravis-tools) did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
}

TEST(Aravis, EveryFrameOfTheFakeCameraConvertsLikeTheCore) {
  FakeCamera camera;
  const std::string pipeline =
      "aravissrc camera-name=Aravis-Fake-GV01 num-buffers=" + std::to_string(kFrames) +
      " ! video/x-bayer,format=bggr,width=512,height=512 ! tee name=t"
      " ! queue ! tarvikconvert kernel=5x5 ! appsink name=out sync=false"
      " t. ! queue ! appsink name=raw sync=false";
  // The camera answers discovery once it is up.
  std::unique_ptr<PipelineRun> run;
  ASSERT_NO_FATAL_FAILURE(RunWhenUp(camera, pipeline, &run));
  ASSERT_EQ(run->Error(), "");

  const std::vector<GstSample*>& raw = run->Samples("raw");
  const std::vector<GstSample*>& out = run->Samples("out");
  ASSERT_EQ(raw.size(), kFrames);
  ASSERT_EQ(out.size(), kFrames);
  tarvik::ConverterState core;
  core.ApplySettings(CoreSettings({tarvik::kBG_GR, tarvik::kKernel5x5}));
  std::set<std::vector<uint8_t>> different;
  for (size_t i = 0; i < kFrames; ++i) {
    const GstFrame frame = FrameOfSample(raw[i]);
    ASSERT_EQ(frame.width, 512);
    ASSERT_EQ(frame.height, 512);
    EXPECT_TRUE(OutputRows(gst_sample_get_buffer(out[i]), gst_sample_get_caps(out[i])) ==
                CoreTopDown(core, frame))
        << "frame " << i;
    different.insert(frame.bytes);
  }
  EXPECT_GT(different.size(), kFrames / 2);  // the camera's frames change
}

// The camera's Mono16 (GRAY16_LE, all 16 bits significant) with data-bits=16-grey: every pixel
// is its sample's high byte, grey.
TEST(Aravis, Mono16FullRangeIsItsHighByteGrey) {
  FakeCamera camera;
  const std::string pipeline =
      "aravissrc camera-name=Aravis-Fake-GV01 num-buffers=3 ! video/x-raw,format=GRAY16_LE,"
      "width=512,height=512 ! tee name=t ! queue ! tarvikconvert data-bits=16-grey ! appsink "
      "name=out sync=false t. ! queue ! appsink name=raw sync=false";
  std::unique_ptr<PipelineRun> run;
  ASSERT_NO_FATAL_FAILURE(RunWhenUp(camera, pipeline, &run));
  ASSERT_EQ(run->Error(), "");
  ASSERT_EQ(run->Samples("out").size(), 3u);
  std::set<int> levels;
  for (size_t i = 0; i < 3; ++i) {
    const GstFrame sent = FrameOfSample(run->Samples("raw")[i]);
    const std::vector<uint8_t> rows = OutputRows(gst_sample_get_buffer(run->Samples("out")[i]),
                                                 gst_sample_get_caps(run->Samples("out")[i]));
    int wrong = 0;
    for (int32_t y = 0; y < 512; ++y) {
      for (int32_t x = 0; x < 512; ++x) {
        const uint8_t high = sent.bytes[size_t(y * sent.stride + 2 * x + 1)];
        const uint8_t* px = &rows[size_t(3 * (y * 512 + x))];
        wrong += px[0] != high || px[1] != high || px[2] != high;
        levels.insert(high);
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << i;
  }
  EXPECT_GT(levels.size(), 16u);  // the camera's full range, not a few bands
}

// A recording made by tarvikrecsink from the camera plays back through tarvikrecsrc bit-exact,
// and the tool converts it to the pictures tarvikconvert makes of the camera's frames.
TEST(Aravis, ARecordingOfTheCameraPlaysBackBitExactAndConvertsAlike) {
  FakeCamera camera;
  gchar* folder = g_dir_make_tmp("tarvik-aravis-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string name = std::string(folder) + "/camera.json";
  const std::string pipeline =
      "aravissrc camera-name=Aravis-Fake-GV01 num-buffers=" + std::to_string(kFrames) +
      " ! video/x-bayer,format=bggr,width=512,height=512 ! tee name=t"
      " ! queue ! tarvikrecsink location=" +
      name +
      " t. ! queue ! tarvikconvert ! appsink name=out sync=false"
      " t. ! queue ! appsink name=raw sync=false";
  std::unique_ptr<PipelineRun> run;
  ASSERT_NO_FATAL_FAILURE(RunWhenUp(camera, pipeline, &run));
  ASSERT_EQ(run->Error(), "");
  ASSERT_EQ(run->Samples("raw").size(), kFrames);

  PipelineRun play("tarvikrecsrc location=" + name + " ! appsink name=back sync=false");
  ASSERT_EQ(play.Error(), "");
  ASSERT_EQ(play.Samples("back").size(), kFrames);
  for (size_t i = 0; i < kFrames; ++i) {
    const GstFrame sent = FrameOfSample(run->Samples("raw")[i]);
    const GstFrame back = FrameOfSample(play.Samples("back")[i]);
    EXPECT_EQ(back.caps.rfind("video/x-bayer, format=(string)bggr, width=(int)512", 0), 0u);
    int wrongRows = 0;
    for (int32_t y = 0; y < 512; ++y) {
      wrongRows += !std::equal(&sent.bytes[size_t(y * sent.stride)],
                               &sent.bytes[size_t(y * sent.stride) + 512],
                               &back.bytes[size_t(y * back.stride)]);
    }
    EXPECT_EQ(wrongRows, 0) << "frame " << i;
  }

  const std::string converted = std::string(folder) + "/camera.raw.out";
  const std::string command =
      std::string(TARVIK_CONVERT_PATH) + " " + name + " " + converted + ".raw >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(converted + ".raw", std::ios::binary);
  const std::vector<uint8_t> tool{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
  const int64_t stride = tarvik::DestStride(512);
  ASSERT_EQ(int64_t(tool.size()), int64_t(kFrames) * stride * 512);
  for (size_t i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> rows = OutputRows(gst_sample_get_buffer(run->Samples("out")[i]),
                                                 gst_sample_get_caps(run->Samples("out")[i]));
    std::vector<uint8_t> topDown;  // the tool's frames are bottom-up
    for (int64_t y = 511; y >= 0; --y) {
      const uint8_t* row = &tool[size_t(int64_t(i) * stride * 512 + y * stride)];
      topDown.insert(topDown.end(), row, row + 3 * 512);
    }
    EXPECT_TRUE(rows == topDown) << "frame " << i;
  }
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  g_free(folder);
}

}  // namespace
}  // namespace tarvik_gst_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string why;
  if (!tarvik_gst_test::EnterPrivateNetwork(&why)) {
    std::printf("skipped: %s\n", why.c_str());
    return tarvik_gst_test::kSkipped;
  }
  tarvik_gst_test::InitGstreamer(&argc, &argv);
  return RUN_ALL_TESTS();
}
