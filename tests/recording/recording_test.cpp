// Recordings: the sidecar's text, the writer and the reader, and every way a recording on disk
// can be wrong. Runs on Linux and, built by the cross compilers, under Wine.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "converter.h"
#include "recording.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;

// Writes recordings into a temporary folder of each test's own, reads them back and compares
// frames, time stamps and error texts. A recording is three files sharing one base name: the
// sidecar with the format, the .raw with the frames and the .idx with the time stamps. The usual
// path is Writer::Create, Append for each frame, Finish, then Reader::Open on the sidecar; many
// tests damage a file in between. Clocks handed to the writer make its sync moments and delays
// controllable, and the crash and limit tests run their risky part in a forked child.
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
  // Y800 takes one byte per pixel, so a row is 64 bytes and a frame 64 * 48 = 3072, the number
  // that returns in the error texts below.
  f.rowStride = 64;
  f.frameBytes = 64 * 48;
  f.dataBits = 8;
  // Three different gains, so that swapped or repeated ones do not go unnoticed.
  f.bayer = recording::Bayer{tarvik::kRG_GB, tarvik::kKernel5x5, {120, 100, 90}};
  f.frameRate = 30;
  return f;
}

Bytes FrameOf(const recording::Format& f, int seed) {
  Bytes frame(size_t(f.frameBytes));
  // Makes a frame recognisable by its number: frame 0 begins 0, 7, 14 and frame 1 begins 31, 38,
  // 45. Neighbouring numbers differ in every byte, so a frame read from the wrong offset cannot
  // match.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + seed * 31);
  return frame;
}

// Binary mode keeps Windows from translating line ends. A file that cannot be opened gives an
// empty result, not an error.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes on return, so a reader opened next sees the complete
// text; binary mode writes it unchanged on Windows.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tells apart the tests of one process. It starts at 0 again in the next process, so a folder
    // name can recur, and what an earlier run left there is removed before use.
    static std::atomic<int> counter{0};
    m_dir = fs::temp_directory_path() /
            ("recording-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(counter++) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // The base name without extension; SidecarPath, RawPath and IndexPath derive the three files
    // from it.
    m_name = (m_dir / "rec").string();
  }
  void TearDown() override {
    // Taking an error code keeps a failed removal from throwing out of the tear-down.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }

  // Writes frames 0..count-1 of format and finishes.
  void Record(const recording::Format& f, int count) {
    std::string error;
    // Several tests call this repeatedly for the same name, so creating a writer has to replace
    // the recording already there.
    auto writer = recording::Writer::Create(m_name, f, &error);
    // An ASSERT in a helper only leaves the helper: the test is marked as failed but goes on in
    // its caller.
    ASSERT_TRUE(writer) << error;
    for (int i = 0; i < count; ++i) {
      Bytes frame = FrameOf(f, i);
      // Frame i is stamped 333333 * i, so three frames carry 0, 333333 and 666666.
      ASSERT_TRUE(writer->Append(frame.data(), frame.size(), 333333 * i, &error)) << error;
    }
    ASSERT_TRUE(writer->Finish(&error)) << error;
  }

  // Goes through the sidecar, as a user of a recording would. The result is null when the
  // recording is refused, and error then holds the reason.
  std::unique_ptr<recording::Reader> Open(std::string* error) {
    return recording::Reader::Open(recording::SidecarPath(m_name), error);
  }

  fs::path m_dir;
  std::string m_name;
};

// Pins the text itself, with key order, indentation, 30.0 for a whole rate and the final line end.
// A change that a JSON parser would not notice still fails here.
TEST_F(Recording, SidecarTextIsTheDocumentedFormat) {
  // The version is not set, so the 2 in the expected text is the default of a new Sidecar.
  recording::Sidecar s;
  s.format = BayerFormat();
  s.frames = 2;
  s.dropped = 1;
  s.complete = true;
  EXPECT_EQ(recording::SidecarText(s),
            "{\n"
            "  \"format\": \"tarvik-recording\",\n"
            "  \"version\": 2,\n"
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
            "  \"dropped\": 1,\n"
            "  \"complete\": true\n"
            "}\n");
}

// The index: one little-endian 64-bit time stamp per frame, nothing else.
TEST_F(Recording, IndexHoldsEightLittleEndianBytesPerFrame) {
  const recording::Format f = BayerFormat();
  std::string error;
  auto writer = recording::Writer::Create(m_name, f, &error);
  ASSERT_TRUE(writer) << error;
  // All eight bytes of the first stamp differ, which makes a wrong byte order visible; the second
  // is negative and must appear in two's complement, FE followed by seven FF.
  const int64_t stamps[] = {0x0102030405060708, -2};
  for (int64_t t : stamps) {
    Bytes frame = FrameOf(f, 0);
    ASSERT_TRUE(writer->Append(frame.data(), frame.size(), t, &error)) << error;
  }
  ASSERT_TRUE(writer->Finish(&error)) << error;
  // Comparing the whole file, 16 bytes for two frames, also shows that there is neither header nor
  // trailer.
  EXPECT_EQ(ReadFile(recording::IndexPath(m_name)),
            (Bytes{8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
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
  EXPECT_EQ(reader->Frames(), 3);
  EXPECT_EQ(reader->Dropped(), 0);
  std::vector<int64_t> stamps;
  ASSERT_TRUE(reader->Timestamps(&stamps, &error)) << error;
  EXPECT_EQ(stamps, (std::vector<int64_t>{0, 333333, 666666}));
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
    // Starts from a value no frame carries, so a stamp that was not filled in is noticed.
    int64_t stamp = -1;
    ASSERT_TRUE(reader->ReadFrame(i, frame.data(), &error, &stamp)) << error;
    EXPECT_EQ(frame, FrameOf(f, i)) << "frame " << i;
    EXPECT_EQ(stamp, 333333 * i);
  }
  // Valid numbers are 0 to 2: both the first one past the end and a negative one must be refused.
  EXPECT_FALSE(reader->ReadFrame(3, frame.data(), &error));
  EXPECT_NE(error.find("no frame 3 in a recording of 3 frames"), std::string::npos) << error;
  EXPECT_FALSE(reader->ReadFrame(-1, frame.data(), &error));
  // 9216 bytes are exactly three frames, so the .raw holds nothing but frame data.
  EXPECT_EQ(ReadFile(recording::RawPath(m_name)).size(), 3u * 3072u);
}

// Every kind in the layout the converter reads it, odd sizes and a padded stride included.
TEST_F(Recording, EveryKindRoundTrips) {
  // Extra stride pads the rows beyond what the kind needs: Y800 of 13 pixels with 3 more gives
  // rows of 16 bytes and, with 9 rows, frames of 144.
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
    // An empty text means the format can be recorded. Checking it first reports a bad case with
    // its reason before any file is written.
    ASSERT_EQ(recording::FormatProblem(f), "") << "kind " << c.kind;
    Record(f, 2);
    std::string error;
    auto reader = Open(&error);
    ASSERT_TRUE(reader) << "kind " << c.kind << ": " << error;
    EXPECT_EQ(reader->GetFormat().kind, c.kind);
    EXPECT_EQ(reader->GetFormat().rowStride, f.rowStride);
    EXPECT_EQ(reader->GetFormat().dataBits, c.dataBits);
    // No conversion was set in the format, so none may appear after reading.
    EXPECT_FALSE(reader->GetFormat().bayer);
    EXPECT_EQ(reader->GetFormat().frameRate, 7.5);
    Bytes frame(size_t(f.frameBytes));
    // Reads the second frame because its offset depends on the frame size; the first would be
    // found at offset 0 even with a wrong size.
    ASSERT_TRUE(reader->ReadFrame(1, frame.data(), &error)) << error;
    EXPECT_EQ(frame, FrameOf(f, 1));
  }
}

TEST_F(Recording, EveryKernelRoundTripsByName) {
  // Walks the core's own table, so a kernel added there fails here until the sidecar can write and
  // read its name.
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

// Polls until ready() or a few seconds have passed; its last answer.
template <typename Ready>
bool Eventually(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Asks once more after the loop, on success as well as after the deadline, so ready must be
  // repeatable without side effects that matter.
  return ready();
}

// While frames arrive the index is extended once per sync interval (by the writer's clock),
// and only then: what is on disk at any moment, as a crash would leave it, is a usable
// recording of the frames synced so far.
TEST_F(Recording, UnfinishedRecordingHoldsTheFramesItsIndexNames) {
  const recording::Format f = BayerFormat();
  FakeClock clock;
  recording::Writer::Options options;
  options.clock = &clock;
  options.syncIntervalMs = 1000;
  std::string error;
  auto writer = recording::Writer::Create(m_name, f, options, &error);
  ASSERT_TRUE(writer) << error;

  // Opens a second view of the files while the writer is still at work. A recording that cannot be
  // opened or holds another count returns false, so that Eventually may try again; wrong contents
  // or a recording already marked complete fail the test directly.
  auto onDisk = [&](int64_t frames) {
    std::string openError;
    auto reader = Open(&openError);
    if (!reader) return false;
    EXPECT_FALSE(reader->Info().complete);
    if (reader->Frames() != frames) return false;
    Bytes frame(size_t(f.frameBytes));
    for (int64_t i = 0; i < frames; ++i) {
      int64_t stamp = -1;
      EXPECT_TRUE(reader->ReadFrame(i, frame.data(), &openError, &stamp)) << openError;
      EXPECT_EQ(frame, FrameOf(f, int(i)));
      EXPECT_EQ(stamp, 10 * i);
    }
    return true;
  };
  // Stamps are 10 * i, the values onDisk expects for the same frame numbers.
  auto append = [&](int i) {
    Bytes frame = FrameOf(f, i);
    ASSERT_TRUE(writer->Append(frame.data(), frame.size(), 10 * i, &error)) << error;
  };
  auto rawBytes = [&] { return fs::file_size(recording::RawPath(m_name)); };

  // A writer that has just been created already leaves a recording that can be opened, with no
  // frames.
  EXPECT_TRUE(onDisk(0));
  append(0);
  append(1);
  // One millisecond short of the interval of 1000, so the frame appended next must not bring a
  // sync.
  clock.now += 999;
  append(2);
  // The frames reach the .raw (its buffer is flushed by the sync only), the index stays empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The pause before this gives the writer's thread time to sync too early, which would show here
  // as a count other than 0.
  EXPECT_TRUE(onDisk(0));
  // Completes the interval. The next frame triggers the sync, which must take in the three waiting
  // frames as well as its own, hence four.
  clock.now += 1;
  append(3);
  // The sync happens on the writer's thread some time after Append returns, so the result has to
  // be polled for.
  EXPECT_TRUE(Eventually([&] { return onDisk(4); }));
  EXPECT_EQ(rawBytes(), 4u * uint64_t(f.frameBytes));
  // Lies within the interval that has just begun, so the index must stay at four frames.
  append(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(onDisk(4));

  // Finishing does not wait for the interval: the fifth frame enters the index and the recording
  // becomes complete.
  ASSERT_TRUE(writer->Finish(&error)) << error;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  EXPECT_EQ(reader->Frames(), 5);
  std::vector<int64_t> stamps;
  ASSERT_TRUE(reader->Timestamps(&stamps, &error)) << error;
  EXPECT_EQ(stamps, (std::vector<int64_t>{0, 10, 20, 30, 40}));
}

// A clock whose reading, once closed, holds up the thread that reads it: the writer thread
// stops between frames, as behind a slow disk.
class GateClock final : public tarvik::Clock {
 public:
  // Reports its caller as waiting, then blocks until the gate is open. It returns 0 each time, so
  // no time appears to pass, and a test using it needs a sync interval of 0.
  uint32_t TickMs() override {
    std::unique_lock<std::mutex> hold(m_lock);
    ++m_waiting;
    m_changed.notify_all();
    // With the gate open the condition holds at once and the lock is not released, so m_waiting is
    // back to 0 before another thread can look. AwaitHeld therefore sees only a thread that is
    // really held.
    m_changed.wait(hold, [&] { return m_open; });
    --m_waiting;
    return 0;
  }
  // Needs no notification, since no one waits for the gate to close; it affects the next reading
  // of the clock.
  void Close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_open = false;
  }
  void Open() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  // Returns once a thread is stuck inside TickMs, which gives the test a fixed point to go on from
  // without sleeping.
  void AwaitHeld() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_waiting > 0; });
  }

 private:
  std::mutex m_lock;
  // Shared by two kinds of waiter, those waiting for the gate and those waiting for a held thread,
  // so it must wake all of them.
  std::condition_variable m_changed;
  // Open at first, so that creating the writer cannot get stuck before the test closes the gate.
  bool m_open = true;
  int m_waiting = 0;
};

// The camera's thread never waits for the disk: with the writer held up and its queue full,
// frames are dropped and counted (Append returns at once), and the recording holds the others
// in order.
TEST_F(Recording, AFullQueueDropsFramesAndCountsThemWithoutWaiting) {
  const recording::Format f = BayerFormat();
  GateClock clock;
  recording::Writer::Options options;
  options.clock = &clock;
  options.syncIntervalMs = 0;
  // Room for exactly two frames, 6144 bytes, which decides how many of the later ones are dropped.
  options.queueBytes = 2 * size_t(f.frameBytes);
  std::string error;
  auto writer = recording::Writer::Create(m_name, f, options, &error);
  ASSERT_TRUE(writer) << error;
  // Closed only after the writer exists, and before the first frame, so that the thread is caught
  // at a known place.
  clock.Close();
  auto append = [&](int i) {
    // The buffer ends with the lambda, so the comparison of frame 2 at the end also shows that its
    // bytes were taken over during Append.
    Bytes frame = FrameOf(f, i);
    // A dropped frame still returns true: dropping is no error, and a caller learns of it only
    // through Dropped.
    EXPECT_TRUE(writer->Append(frame.data(), frame.size(), i, &error)) << error;
  };
  append(0);
  clock.AwaitHeld();  // frame 0 written, the writer held
  for (int i = 1; i <= 5; ++i) append(i);  // 1 and 2 queued, 3 to 5 dropped
  // Frames counts those accepted, whether written yet or not: frame 0 and the two queued ones.
  // With the three dropped this accounts for all six appended.
  EXPECT_EQ(writer->Frames(), 3);
  EXPECT_EQ(writer->Dropped(), 3);
  // Must come before Finish, which has to get the two queued frames written by the thread held at
  // the gate.
  clock.Open();
  ASSERT_TRUE(writer->Finish(&error)) << error;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->Info().complete);
  EXPECT_EQ(reader->Dropped(), 3);
  std::vector<int64_t> stamps;
  ASSERT_TRUE(reader->Timestamps(&stamps, &error)) << error;
  // The earliest frames are kept and the newest dropped, and the gap shows in the dropped count,
  // not in the stamps.
  EXPECT_EQ(stamps, (std::vector<int64_t>{0, 1, 2}));
  Bytes frame(size_t(f.frameBytes));
  ASSERT_TRUE(reader->ReadFrame(2, frame.data(), &error)) << error;
  EXPECT_EQ(frame, FrameOf(f, 2));
}

TEST_F(Recording, WriterDestroyedUnfinishedFinishesTheRecording) {
  const recording::Format f = BayerFormat();
  std::string error;
  {
    recording::Writer::Options options;
    // 2^30 ms is over twelve days, so no sync by interval can happen in the test and only the
    // destructor can have completed the recording.
    options.syncIntervalMs = 1u << 30;
    auto writer = recording::Writer::Create(m_name, f, options, &error);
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
  // 48 rows of 64 bytes need 3072 bytes, so 100 cannot hold a frame.
  bad.frameBytes = 100;
  EXPECT_FALSE(recording::Writer::Create(m_name, bad, &error));
  EXPECT_NE(error.find("cannot record: frames of 100 bytes cannot hold 48 rows"), std::string::npos)
      << error;
  // The refusal must come before a sidecar is written, or a recording that does not exist would be
  // announced on disk.
  EXPECT_FALSE(fs::exists(recording::SidecarPath(m_name)));

  EXPECT_FALSE(recording::Writer::Create((m_dir / "no-such-folder" / "rec").string(), BayerFormat(),
                                         &error));
  // The message has to begin with this text and name the .raw file. The system's reason after the
  // colon is left open, as it differs between platforms.
  EXPECT_EQ(error.find("cannot write " + (m_dir / "no-such-folder" / "rec.raw").string() + ": "),
            0u)
      << error;

  // A frame of another size is refused and leaves the recording as it was.
  const recording::Format f = BayerFormat();
  auto writer = recording::Writer::Create(m_name, f, &error);
  ASSERT_TRUE(writer) << error;
  Bytes frame = FrameOf(f, 0);
  EXPECT_FALSE(writer->Append(frame.data(), frame.size() - 1, 0, &error));
  EXPECT_NE(error.find("a frame of 3071 bytes does not fit a recording of 3072-byte frames"),
            std::string::npos)
      << error;
  // The writer stays usable after the refusal: the same buffer at its full size is accepted.
  ASSERT_TRUE(writer->Append(frame.data(), frame.size(), 0, &error)) << error;
  ASSERT_TRUE(writer->Finish(&error)) << error;
  // A finished recording takes no more frames; the count of 1 below shows that this one left no
  // trace.
  EXPECT_FALSE(writer->Append(frame.data(), frame.size(), 1, &error));
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->Frames(), 1);
}

// NAME.raw or NAME.idx cannot be created (a folder has its m_name): no sidecar is left naming
// them, and no temporary file.
TEST_F(Recording, NoSidecarIsLeftWhenTheRawCannotBeCreated) {
  for (const std::string& blocked : {recording::RawPath(m_name), recording::IndexPath(m_name)}) {
    // A folder of that name makes creating the file fail without any play with access rights.
    fs::create_directory(blocked);
    std::string error;
    EXPECT_FALSE(recording::Writer::Create(m_name, BayerFormat(), &error));
    EXPECT_NE(error.find("cannot create " + blocked), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(recording::SidecarPath(m_name)));
    // Counts everything in the folder except the blocking one. For a blocked index this also means
    // that a .raw created before the failure must be gone again.
    size_t names = 0;
    for (const auto& e : fs::directory_iterator(m_dir)) names += e.path().string() != blocked;
    EXPECT_EQ(names, 0u);
    // Frees the name, so that the second round is blocked by the index alone.
    fs::remove_all(blocked);
  }
}

#ifdef __linux__
// The disk fills up (a file-size limit stands in for it: writes fail as on a full disk): the
// writer stops and says so, and the recording keeps every frame its index names, each whole.
TEST_F(Recording, AFullDiskKeepsEveryFrameTheIndexNames) {
  const recording::Format f = BayerFormat();
  // The child is forked before any writer exists, because a fork carries over only the calling
  // thread and the writer's own would be missing.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process when a file passes its limit. Ignored, it lets the
    // write fail with the error \"File too large\", which the writer can then report.
    signal(SIGXFSZ, SIG_IGN);
    // 20 * 3072 + 1000 = 62440 bytes: twenty whole frames and a part of the next. The index, at 8
    // bytes a frame, and the sidecar stay far below it.
    const rlimit limit{20 * 3072 + 1000, 20 * 3072 + 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    recording::Writer::Options options;
    options.syncIntervalMs = 0;
    // Makes Append wait for room instead of dropping, so that the stamps on disk run without a
    // gap.
    options.whenFull = recording::Writer::WhenFull::kWait;
    options.queueBytes = 2 * size_t(f.frameBytes);
    std::string error;
    auto writer = recording::Writer::Create(m_name, f, options, &error);
    // The child leaves through _exit, which skips the parent's exit handlers and copied output
    // buffers. The codes tell the failures apart: 1 no writer, 2 no or another error, 3 Finish
    // claiming success, 4 a message without the frames kept.
    if (!writer) _exit(1);
    int i = 0;
    for (; i < 1000; ++i) {
      Bytes frame = FrameOf(f, i);
      // The failure happens on the writer's thread, so it may reach a later Append than the one
      // whose frame did not fit; 1000 is merely a bound.
      if (!writer->Append(frame.data(), frame.size(), i, &error)) break;
    }
    if (i == 1000 || error.find("File too large") == std::string::npos) _exit(2);
    if (writer->Finish(&error)) _exit(3);
    _exit(error.find("keeps its first") == std::string::npos ? 4 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string error;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_FALSE(reader->Info().complete);
  // The twenty-first frame was cut off by the limit and must not be named by the index.
  EXPECT_EQ(reader->Frames(), 20);
  Bytes frame(size_t(f.frameBytes));
  for (int64_t i = 0; i < reader->Frames(); ++i) {
    int64_t stamp = -1;
    ASSERT_TRUE(reader->ReadFrame(i, frame.data(), &error, &stamp)) << error;
    EXPECT_EQ(frame, FrameOf(f, int(i)));
    EXPECT_EQ(stamp, i);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A version 1 sidecar of 60 MB (some 5 million time stamps) is read in far less memory than a
// JSON tree of it would take: here within an address space of 300 MB, the text streamed from
// the file and 8 bytes kept per time stamp (a tree of it took 380 MB). (The sanitizers reserve
// address space of their own.)
TEST_F(Recording, ALargeVersionOneSidecarIsReadInBoundedMemory) {
  const std::string path = recording::SidecarPath(m_name);
  constexpr int64_t kStamps = 5000000;
  {
    std::ofstream out(path, std::ios::binary);
    // Frames of one pixel and one byte keep the rest of the text small, so nearly all of it is the
    // list of stamps.
    out << R"({"format": "tarvik-recording", "version": 1, "kind": "Y800", "width": 1,)"
        << R"( "height": 1, "row_stride": 1, "frame_bytes": 1, "data_bits": 8, "bayer": null,)"
        << R"( "frame_rate": 1000, "frames": )" << kStamps << R"(, "complete": true,)"
        << R"( "timestamps": [)";
    std::string chunk;
    for (int64_t i = 0; i < kStamps; ++i) {
      chunk += (i ? ", " : "") + std::to_string(1000000000 + i * 10000);
      // Writes in pieces of about 64 KB, so the parent does not build up the whole text in memory
      // that the child would inherit and count against its limit.
      if (chunk.size() > 65536) {
        out << chunk;
        chunk.clear();
      }
    }
    out << chunk << "]}";
  }
  // Most stamps have 11 digits, about 13 bytes with the separator, which makes some 64 million
  // bytes against the 62914560 asked for. The check keeps the test from passing on a file too
  // small to prove anything.
  ASSERT_GT(fs::file_size(path), 60u << 20);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set in the child only, so the parent stays unrestricted. The limit covers the whole address
    // space, including what was there at the fork; the stamps alone need 5000000 * 8 bytes, 40 MB
    // of it.
    const rlimit limit{300u << 20, 300u << 20};
    setrlimit(RLIMIT_AS, &limit);
    recording::Sidecar s;
    std::string error;
    if (!recording::ReadSidecar(path, &s, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      _exit(1);
    }
    // Checks the count and the last value, 1000000000 + 4999999 * 10000 = 50999990000, which does
    // not fit 32 bits.
    _exit(int64_t(s.timestamps.size()) == kStamps && s.timestamps.back() ==
                                                         1000000000 + (kStamps - 1) * 10000
              ? 0
              : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

// A writer killed at a random moment, mid-frame or mid-sidecar, leaves a usable recording.
TEST_F(Recording, KilledWriterLeavesAUsableRecording) {
  const recording::Format f = BayerFormat();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    recording::Writer::Options options;
    // With an interval of 0 the files are brought up to date as often as possible, so the kill is
    // likely to hit one of these moments.
    options.syncIntervalMs = 0;
    options.whenFull = recording::Writer::WhenFull::kWait;
    std::string error;
    auto writer = recording::Writer::Create(m_name, f, options, &error);
    if (!writer) _exit(1);
    // Has no end of its own: the child leaves only by a failure or by the parent's signal.
    for (int i = 0;; ++i) {
      // Four contents repeat, while the stamp keeps counting and identifies each frame.
      Bytes frame = FrameOf(f, i % 4);
      if (!writer->Append(frame.data(), frame.size(), i, &error)) _exit(2);
    }
  }
  std::string error;
  // Watches the recording grow by opening it again and again, at most 2000 times with 1 ms
  // between. Early attempts may fail while the files are still being created, so an error here is
  // not a failure.
  for (int tries = 0; tries < 2000; ++tries) {
    auto reader = Open(&error);
    if (reader && reader->Frames() >= 20) break;
    usleep(1000);
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // A child that ended through _exit did so because the writer failed, and the recording would
  // then prove nothing about a kill.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  // Finish did not run, so the recording must not claim to be complete, yet every frame its index
  // names has to be whole.
  EXPECT_FALSE(reader->Info().complete);
  EXPECT_GE(reader->Frames(), 20);
  Bytes frame(size_t(f.frameBytes));
  for (int64_t i = 0; i < reader->Frames(); ++i) {
    int64_t stamp = -1;
    ASSERT_TRUE(reader->ReadFrame(i, frame.data(), &error, &stamp)) << error;
    EXPECT_EQ(frame, FrameOf(f, int(i % 4)));
    EXPECT_EQ(stamp, i);
  }
}
#endif

// A sidecar changed in one way from a good one, and what the reader must say about it.
struct BadSidecar {
  const char* what;
  Json change;  // keys set (null: removed); {"": text} replaces the whole file
  // A part of the error, not all of it, so the wording around it may change.
  std::string message;
};

TEST_F(Recording, ReaderRefusesBadSidecars) {
  // Each change applies to a good recording of three frames, hence the \"3 frames\" in the
  // messages. Where a kind changes, stride and size change with it (128 and 128 * 48 = 6144), so
  // that only the field under test is wrong. The kind with a NUL is five characters, Y, 8, NUL, 0,
  // 0; its literal is split so that the zeros do not join the escape.
  const BadSidecar cases[] = {
      {"empty file", {{"", ""}}, "not JSON: parse error at line 1, column 1"},
      {"cut JSON", {{"", "{\"format\": \"tarvik-recording\", "}}, "not JSON: parse error"},
      {"array", {{"", "[1, 2]"}}, "not a recording's sidecar (no JSON object)"},
      {"no format", {{"format", nullptr}}, "not a recording's sidecar"},
      {"other format", {{"format", "png"}}, "not a recording's sidecar"},
      {"later version",
       {{"version", 3}},
       "a version 3 recording; this program reads up to version 2"},
      {"version as text", {{"version", "1"}}, "\"version\" is not a whole number"},
      {"version 0", {{"version", 0}}, "\"version\" is 0, outside 1..2147483647"},
      {"no kind", {{"kind", nullptr}}, "\"kind\" is missing"},
      {"unknown kind", {{"kind", "Y999"}}, "\"kind\" is \"Y999\", not one of Y411, Y422"},
      {"kind with a NUL",
       {{"kind", std::string("Y8\0" "00", 5)}},
       "\"kind\" is \"Y8\\x0000\", not one of"},
      {"a long kind",
       {{"kind", std::string(100, 'Y')}},
       "\"kind\" is \"" + std::string(40, 'Y') + "...\", not one of"},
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
      {"frame rate 0", {{"frame_rate", 0}}, "frame rate 0 is not above 0"},
      {"frame rate 1e308", {{"frame_rate", 1e308}}, "frame rate 1e+308 is not above 0 and up to"},
      {"frame rate as text", {{"frame_rate", "30"}}, "\"frame_rate\" is not a number"},
      {"negative frames", {{"frames", -1}}, "\"frames\" is -1, outside"},
      {"frames as text", {{"frames", "3"}}, "\"frames\" is not a whole number"},
      {"complete as text", {{"complete", "true"}}, "\"complete\" is not true or false"},
      {"no dropped count", {{"dropped", nullptr}}, "\"dropped\" is missing"},
      {"negative dropped count", {{"dropped", -3}}, "\"dropped\" is -3, outside"},
      // Version 1 keeps its time stamps in the sidecar.
      {"version 1 without time stamps", {{"version", 1}}, "\"timestamps\" is missing"},
      {"time stamps as object",
       {{"version", 1}, {"timestamps", {{"a", 1}}}},
       "\"timestamps\" is not a list"},
      {"a time stamp short",
       {{"version", 1}, {"timestamps", {0, 1}}},
       "\"timestamps\" holds 2 time stamps for 3 frames"},
      {"time stamp as text",
       {{"version", 1}, {"timestamps", {0, "1", 2}}},
       "\"timestamps\" is not a whole number"},
      {"time stamp past 64 bits",
       {{"version", 1}, {"timestamps", {0, 18446744073709551615u, 2}}},
       "\"timestamps\" holds 18446744073709551615, outside the 64-bit range"},
  };
  const recording::Format f = BayerFormat();
  for (const BadSidecar& c : cases) {
    // Starts each case from a freshly written recording, so no damage carries over from the one
    // before.
    Record(f, 3);
    const std::string path = recording::SidecarPath(m_name);
    std::ifstream in(path);
    Json sidecar = Json::parse(in);
    in.close();
    std::string text;
    // The empty key cannot be a field of the sidecar and so marks a replacement of the whole text,
    // needed for input that is no JSON object.
    if (c.change.contains("")) {
      text = c.change[""].get<std::string>();
    } else {
      for (auto& [key, value] : c.change.items()) {
        // Null stands for removal here, so the table cannot express a field whose value is null.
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
    // The error must name the file as well as the fault.
    EXPECT_NE(error.find(path + ": "), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// A number no double holds, anywhere in the file (an unknown field too), and nesting or sizes
// far past a sidecar's: each is the file's refusal with a reason, never an exception that
// would end the program hosting the reader (the camera's, say).
TEST_F(Recording, OutlandishSidecarsAreRefusedWithAReason) {
  Record(BayerFormat(), 3);
  const std::string path = recording::SidecarPath(m_name);
  std::ifstream in(path);
  // Taken as text and not parsed: the cases below hold numbers that the JSON library refuses, so
  // they can only be built by joining strings.
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Cuts the text right after the opening brace, so that a field can be inserted before all the
  // genuine ones, which stay valid.
  const std::string head = good.substr(0, good.find('{') + 1);
  const std::string rest = good.substr(good.find('{') + 1);
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"a huge number in an unknown field", head + "\"x\": 1e400," + rest,
       "not JSON: number overflow parsing '1e400'"},
      {"a huge negative rate", head + rest.substr(0, rest.rfind('}')) + ", \"frame_rate\": -1e999}",
       "not JSON: number overflow"},
      {"deep nesting", head + "\"x\": " + std::string(100, '[') + std::string(100, ']') + "," + rest,
       "the JSON nests too deep for a sidecar"},
      {"many values", head + "\"x\": [" + [] {
         std::string list = "0";
         // Together with the first 0 this makes a list of 5001 values, shallow and well formed, so
         // that only their number can be refused.
         for (int i = 0; i < 5000; ++i) list += ",0";
         return list;
       }() + "]," + rest, "values is no sidecar"},
      {"a huge text", head + "\"x\": \"" + std::string(100000, 'a') + "\"," + rest,
       "a text of 100000 bytes is no sidecar's"},
  };
  for (const auto& c : cases) {
    WriteFile(path, c.text);
    std::string error;
    EXPECT_FALSE(Open(&error)) << c.what;
    // Position 0, so the error begins with the file's path.
    EXPECT_EQ(error.find(path + ": "), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    recording::Sidecar s;
    // Cleared so that the reason found next cannot be the one left by Open.
    error.clear();
    // The same text parsed from memory must be refused for the same reason, without a file
    // involved.
    EXPECT_FALSE(recording::ParseSidecar(c.text, &s, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// A recording of the first format, time stamps in the sidecar and no index, reads as it did.
TEST_F(Recording, VersionOneRecordingsStayReadable) {
  const recording::Format f = BayerFormat();
  // Put together by hand, because the writer produces version 2 only as far as these tests see it,
  // with the stamps in an index.
  Bytes raw;
  for (int i = 0; i < 3; ++i) {
    Bytes frame = FrameOf(f, i);
    raw.insert(raw.end(), frame.begin(), frame.end());
  }
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the reader opens it.
  std::ofstream(recording::RawPath(m_name), std::ios::binary)
      .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
  // Has no \"dropped\" field, which version 2 requires: the reader must ask for it by version.
  WriteFile(recording::SidecarPath(m_name),
            R"({"format": "tarvik-recording", "version": 1, "kind": "Y800", "width": 64,
                "height": 48, "row_stride": 64, "frame_bytes": 3072, "data_bits": 8,
                "bayer": {"pattern": "RG/GB", "kernel": "5x5", "gains": [120, 100, 90]},
                "frame_rate": 30.0, "frames": 3, "complete": true,
                "timestamps": [5, 6, 9]})");
  std::string error;
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->Info().version, 1);
  EXPECT_EQ(reader->Frames(), 3);
  EXPECT_EQ(reader->GetFormat().bayer->kernel, tarvik::kKernel5x5);
  Bytes frame(size_t(f.frameBytes));
  int64_t stamp = 0;
  ASSERT_TRUE(reader->ReadFrame(2, frame.data(), &error, &stamp)) << error;
  EXPECT_EQ(frame, FrameOf(f, 2));
  // The stamps 5, 6 and 9 are unevenly spaced, so they cannot have been derived from the frame
  // rate.
  EXPECT_EQ(stamp, 9);
  std::vector<int64_t> stamps;
  ASSERT_TRUE(reader->Timestamps(&stamps, &error)) << error;
  EXPECT_EQ(stamps, (std::vector<int64_t>{5, 6, 9}));
}

// Fields this version does not know are left alone, so a later writer's additions do not
// stop today's reader; "bayer": null is a recording without Bayer conversion.
TEST_F(Recording, ReaderIgnoresUnknownFields) {
  Record(BayerFormat(), 2);
  const std::string path = recording::SidecarPath(m_name);
  std::ifstream in(path);
  Json sidecar = Json::parse(in);
  in.close();
  // An object, not a plain value, so unknown fields with contents of their own have to be passed
  // over too.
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
  const std::string sidecarPath = recording::SidecarPath(m_name);
  const std::string rawPath = recording::RawPath(m_name);
  std::string error;

  // Nothing has been recorded yet; the sidecar is opened first and is the file named.
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("cannot open " + sidecarPath + ": "), std::string::npos) << error;

  // Recording again before each kind of damage restores all three files, so each error has one
  // cause.
  Record(f, 3);
  fs::remove(rawPath);
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("cannot open " + rawPath + ": "), std::string::npos) << error;

  Record(f, 3);
  // One byte short of 9216: even a single missing byte must refuse the recording, as its last
  // frame is not whole.
  fs::resize_file(rawPath, 3 * 3072 - 1);
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find(rawPath + " holds 9215 bytes, fewer than the 3 frames of 3072 bytes that " +
                       sidecarPath + " describes (it is cut short)"),
            std::string::npos)
      << error;

  Record(f, 3);
  // One byte too many is refused as well, because the sidecar calls the recording complete.
  fs::resize_file(rawPath, 3 * 3072 + 1);
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find(rawPath + " holds 9217 bytes, more than the 3 frames of 3072 bytes that " +
                       sidecarPath + " describes as complete"),
            std::string::npos)
      << error;

  // The index, as the sidecar describes a complete recording, names every frame.
  Record(f, 3);
  // Cuts a whole entry of 8 bytes, so the index is well formed and only its count disagrees with
  // the sidecar.
  fs::resize_file(recording::IndexPath(m_name), 2 * 8);
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find(recording::IndexPath(m_name) + " names 2 frames, not the 3"),
            std::string::npos)
      << error;

  // The same tail after an interrupted recording is only reported.
  Record(f, 3);
  fs::resize_file(rawPath, 3 * 3072 + 1);
  std::ifstream in(sidecarPath);
  Json sidecar = Json::parse(in);
  in.close();
  // Interrupted writing can leave part of a frame behind the indexed ones, so with this flag off
  // the extra byte is tolerated and reported as TrailingBytes.
  sidecar["complete"] = false;
  WriteFile(sidecarPath, sidecar.dump());
  auto reader = Open(&error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->TrailingBytes(), 1u);
  EXPECT_EQ(reader->Frames(), 3);

  // A .raw cut after it was opened.
  fs::resize_file(rawPath, 3072 + 10);
  Bytes frame(size_t(f.frameBytes));
  // The cut left 3082 bytes: frame 0 is whole and still readable, while frame 1 has 10 of its 3072
  // bytes and must fail with an error, not return a partial frame.
  EXPECT_TRUE(reader->ReadFrame(0, frame.data(), &error)) << error;
  EXPECT_FALSE(reader->ReadFrame(1, frame.data(), &error));
  EXPECT_NE(error.find("cannot read frame 1 of " + rawPath), std::string::npos) << error;
}

// Files that are folders, or missing, are named with the reason.
TEST_F(Recording, FoldersAndMissingFilesAreNamedWithTheReason) {
  const struct {
    const char* what;
    std::string path;
    bool folder;
    std::string message;
  } cases[] = {
      {"raw folder", recording::RawPath(m_name), true,
       "cannot open " + recording::RawPath(m_name) + ": it is a directory"},
      {"sidecar folder", recording::SidecarPath(m_name), true,
       "cannot read " + recording::SidecarPath(m_name) + ": it is a directory"},
      {"index folder", recording::IndexPath(m_name), true,
       "cannot open " + recording::IndexPath(m_name) + ": it is a directory"},
      {"no index", recording::IndexPath(m_name), false,
       "cannot open " + recording::IndexPath(m_name) + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    Record(BayerFormat(), 2);
    fs::remove(c.path);
    // Puts a folder in place of the file; without it the file is simply missing.
    if (c.folder) fs::create_directory(c.path);
    std::string error;
    EXPECT_FALSE(Open(&error)) << c.what;
    // Compares the entire message, the system's wording included, unlike the partial matches
    // above.
    EXPECT_EQ(error, c.message) << c.what;
    // A folder left here would keep the next round's Record from creating its file.
    fs::remove_all(c.path);
  }
}

// REC.JSON: the files beside it are REC.RAW and REC.IDX, as a program on a case-sensitive
// file system wrote them; the file named is opened as named.
TEST(RecordingNames, PathsFollowTheCaseOfTheNamedFile) {
  // A named sidecar keeps its spelling, even \"rec.Json\". The other files follow in capitals only
  // if the extension is all capitals; a mixed one, or none, gives lower case.
  const struct {
    const char* path;
    const char *sidecar, *raw, *index;
  } cases[] = {{"a/REC.JSON", "a/REC.JSON", "a/REC.RAW", "a/REC.IDX"},
               {"REC.RAW", "REC.JSON", "REC.RAW", "REC.IDX"},
               {"rec.Json", "rec.Json", "rec.raw", "rec.idx"},
               {"rec", "rec.json", "rec.raw", "rec.idx"},
               {"rec.idx", "rec.json", "rec.raw", "rec.idx"}};
  for (const auto& c : cases) {
    const recording::Paths p = recording::PathsOf(c.path);
    EXPECT_EQ(p.sidecar, c.sidecar) << c.path;
    EXPECT_EQ(p.raw, c.raw) << c.path;
    EXPECT_EQ(p.index, c.index) << c.path;
  }
}

TEST(RecordingNames, NameOfStripsEitherExtension) {
  // Strips one extension and only a known one: \"a.raw.json\" keeps its \".raw\", \"rec.png\"
  // stays whole, and \".json\" leaves an empty name.
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"rec.json", "rec"},    {"rec.raw", "rec"},     {"dir/rec.JSON", "dir/rec"},
               {"rec", "rec"},         {"rec.png", "rec.png"}, {".json", ""},
               {"a.raw.json", "a.raw"}, {"rec.IDX", "rec"}};
  for (const auto& c : cases) EXPECT_EQ(recording::NameOf(c.path), c.name) << c.path;
  // Building a path from a base name appends the extension in lower case and leaves the folder
  // part alone.
  EXPECT_EQ(recording::SidecarPath("a/b"), "a/b.json");
  EXPECT_EQ(recording::RawPath("a/b"), "a/b.raw");
  EXPECT_EQ(recording::IndexPath("a/b"), "a/b.idx");
}

}  // namespace
