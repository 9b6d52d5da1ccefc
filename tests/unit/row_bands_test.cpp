// Frames split into row bands over worker threads, and frames written past the cache, come out
// byte for byte as on one thread, with the same one-push steps; the pool and the thread budget
// do what they say. Run under
// ThreadSanitizer too (linux-tsan).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "converter.h"
#include "converter_internal.h"
#include "fakes.h"
#include "worker_pool.h"

namespace {

using namespace tarvik;
using tarvik_test::Converter;
using tarvik_test::FakeClock;

constexpr uint8_t kCanary = 0xA5;

// One frame's size, kind and settings.
struct Job {
  int32_t kind, w, h;
  Settings settings;
};

// Gain settings in hundredths, from nothing to past the largest factor.
const int32_t kGains[] = {0, 1, 57, 100, 100, 150, 299, 3199, 4000};

Job RandomJob(std::mt19937& rng, int32_t kind) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Job j{kind, pick(1, 70), pick(1, 40), Settings{}};
  Settings& u = j.settings;
  if (kind == kY800 || kind == kY160) {
    if (pick(0, 3) > 0) j.w = 10 + 2 * pick(0, 40);  // mostly sizes the kernels take
    u.bConvert = pick(0, 5) > 0;
    u.nPattern = pick(0, 3);
    u.nAlgorithm = pick(1, 3);
    u.bOnePush = pick(0, 1);
    u.nRGain = kGains[pick(0, 8)];
    u.nGGain = kGains[pick(0, 8)];
    u.nBGain = kGains[pick(0, 8)];
    const int32_t bits[] = {10, 12, 14, 16};
    u.nDataBits = bits[pick(0, 3)];
  }
  return j;
}

// Converts the frame on a converter split into as many bands as it takes and on a converter with
// one thread: the whole destination (filler and canary included), the gains written back and
// the notices are equal. The source holds wholeRows whole rows and part of the next.
void ExpectSameAsOneThread(const Job& j, int32_t threads, int32_t wholeRows, ptrdiff_t dstStride,
                           uint32_t seed) {
  SCOPED_TRACE(testing::Message() << "kind " << j.kind << " " << j.w << "x" << j.h << " threads "
                                  << threads << " whole rows " << wholeRows << " bayer "
                                  << j.settings.bConvert << " pattern " << j.settings.nPattern
                                  << " kernel " << j.settings.nAlgorithm << " one-push "
                                  << j.settings.bOnePush << " gains " << j.settings.nRGain << "/"
                                  << j.settings.nGGain << "/" << j.settings.nBGain << " bits "
                                  << j.settings.nDataBits << " stride " << dstStride);
  Converter one(j.kind, j.w, j.h, j.settings), many(j.kind, j.w, j.h, j.settings, threads);
  ASSERT_EQ(many.state.Threads(), threads);
  ConverterInternals::SetBandSizes(many.state, 0, 1);  // rows of one band each, or a few
  // Every other frame written past the cache, as large frames are.
  const bool streamed = seed % 2;
  if (streamed) ConverterInternals::SetStreamOutputBytes(many.state, 0);
  SCOPED_TRACE(streamed ? "streamed" : "through the cache");
  EXPECT_EQ(ConverterInternals::Bands(many.state), std::min(j.h, 4 * threads));

  const ptrdiff_t srcStride = ptrdiff_t(SourceRowBytes(j.kind, j.w)) + 3;
  std::mt19937 rng(seed);
  std::vector<uint8_t> src(
      wholeRows ? size_t(srcStride * (wholeRows - 1) + SourceRowBytes(j.kind, j.w) + 1) : 1);
  for (uint8_t& b : src) b = uint8_t(rng());
  const size_t dstBytes = size_t(DestinationBytes(j.w, j.h, dstStride));
  std::vector<uint8_t> out[2];
  Converter* converters[2] = {&one, &many};
  for (int k = 0; k < 2; ++k) {
    out[k].assign(dstBytes, kCanary);
    const FrameResult r = converters[k]->state.ConvertFrame(
        FrameBuffers{src.data(), src.size(), srcStride, out[k].data(), dstBytes, dstStride});
    ASSERT_EQ(r.refusal, FrameRefusal::kNone) << FrameRefusalText(r.refusal);
  }
  if (out[0] != out[1]) {
    size_t i = 0;
    while (out[0][i] == out[1][i]) ++i;
    FAIL() << "first difference at byte " << i << " (row " << i / size_t(std::abs(dstStride))
           << "): " << int(out[1][i]) << " instead of " << int(out[0][i]);
  }
  tarvik_test::ExpectSameOnePush(many, one);
}

TEST(RowBands, RandomFramesOfEveryKindEqualOneThread) {
  std::mt19937 rng(2024);
  for (int32_t threads : {2, 3, 4, 7}) {
    for (int32_t kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
      for (int n = 0; n < 12; ++n) {
        const Job j = RandomJob(rng, kind);
        const ptrdiff_t row = 3 * j.w;
        const ptrdiff_t dstStride = rng() % 2 ? ptrdiff_t(DestStride(j.w)) : -(row + 1);
        ExpectSameAsOneThread(j, threads, j.h, dstStride, rng());
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(RowBands, EveryPatternAndKernelWithOnePushEqualsOneThread) {
  uint32_t seed = 7;
  for (int32_t kind : {kY800, kY160}) {
    for (int32_t pattern = 0; pattern < 4; ++pattern) {
      for (int32_t kernel : {kKernel3x3, kKernel5x5, kKernelDirectional}) {
        Settings u;
        u.bConvert = 1;
        u.nPattern = pattern;
        u.nAlgorithm = kernel;
        u.bOnePush = 1;
        u.nRGain = 140, u.nGGain = 100, u.nBGain = 70;
        for (int32_t h : {4, 5, 9, 31}) {
          ExpectSameAsOneThread({kind, 34, h, u}, 4, h, ptrdiff_t(DestStride(34)), seed++);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Rows missing from a short sample are black in every band; a Y800 demosaic then reads the
// copy with black rows that the row bands build.
TEST(RowBands, ShortSamplesEqualOneThread) {
  uint32_t seed = 11;
  for (int32_t kind : {kY411, kY422, kY444, kY800, kY160, kRGB24}) {
    Settings u;
    u.bConvert = 1;
    u.nAlgorithm = kKernel5x5;
    u.bOnePush = 1;
    for (int32_t whole : {0, 1, 6, 16}) {
      ExpectSameAsOneThread({kind, 22, 17, u}, 3, whole, -66, seed++);
      if (HasFatalFailure()) return;
    }
  }
}

// One converter, one pool, many frames: settings change between them and the one-push steps
// walk the gains the same way on both converters.
TEST(RowBands, ConsecutiveFramesWalkTheSameOnePushSteps) {
  const int32_t w = 40, h = 24;
  Settings u;
  u.bConvert = 1;
  u.nPattern = kRG_GB;
  u.bOnePush = 1;
  Converter one(kY800, w, h, u), many(kY800, w, h, u, 5);
  ConverterInternals::SetBandSizes(many.state, 0, 3 * w);
  std::vector<uint8_t> src(size_t(w) * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t((i % w) < w / 2 ? 90 : 170);
  std::vector<uint8_t> out[2];
  for (int frame = 0; frame < 30; ++frame) {
    SCOPED_TRACE(frame);
    Converter* converters[2] = {&one, &many};
    for (int k = 0; k < 2; ++k) {
      converters[k]->clock.now += 40;
      out[k].assign(size_t(OutputFrameBytes(w, h)), kCanary);
      ASSERT_EQ(
          converters[k]->state.ConvertFrame(src.data(), src.size(), out[k].data(), out[k].size()),
          out[k].size());
    }
    ASSERT_EQ(out[0], out[1]);
    ASSERT_EQ(many.state.ReadSettings().nRGain, one.state.ReadSettings().nRGain);
    ASSERT_EQ(many.state.ReadSettings().nBGain, one.state.ReadSettings().nBGain);
  }
  EXPECT_EQ(many.sink.finished.size(), one.sink.finished.size());
  EXPECT_EQ(one.sink.finished.size(), 1u);  // the request ended within the 30 frames
}

// Bands by the work of a frame: a YUV frame of kMinPixelsForThreads pixels is split, one row
// less is not; a grey frame needs four times the pixels, a 5x5 demosaic fewer.
TEST(RowBands, SmallFramesStayOnTheCallingThread) {
  FakeClock clock;
  ConverterState state(&clock);
  ASSERT_TRUE(state.SetThreads(8));
  const int32_t w = 1024, h = int32_t(kMinPixelsForThreads / w);
  struct Case {
    int32_t kind, w, h;
    Settings settings;
    int32_t bands;
  };
  Settings bayer5x5;
  bayer5x5.bConvert = 1;
  bayer5x5.nAlgorithm = kKernel5x5;
  const Case cases[] = {
      {kY422, w, h - 1, Settings{}, 1},
      {kY422, w, h, Settings{}, 8},
      {kY800, w, 4 * h - 1, Settings{}, 1},
      {kY800, w, 4 * h, Settings{}, 8},
      {kRGB24, w, 4 * h, Settings{}, 8},
      {kY800, w, 146, bayer5x5, 1},         // 7/4 of a YUV pixel's work each: 261632 of them
      {kY800, w, 147, bayer5x5, 8},         // 263424
      {kY422, 5472, 3648, Settings{}, 32},  // four per thread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.w << "x" << c.h);
    state.SetInputKind(InputKind(c.kind));
    ASSERT_TRUE(state.SetFrameSize(c.w, c.h));
    state.ApplySettings(c.settings);
    EXPECT_EQ(ConverterInternals::Bands(state), c.bands);
  }
  ASSERT_TRUE(state.SetThreads(1));
  EXPECT_EQ(ConverterInternals::Bands(state), 1);
}

TEST(RowBands, ThreadCountsAreCheckedAndZeroMeansTheMachine) {
  FakeClock clock;
  ConverterState state(&clock);
  EXPECT_EQ(state.Threads(), 1);  // the default starts nothing
  ASSERT_TRUE(state.SetThreads(3));
  EXPECT_EQ(state.Threads(), 3);
  for (int32_t bad : {-1, kMaxThreads + 1, INT32_MIN}) {
    EXPECT_FALSE(state.SetThreads(bad)) << bad;
    EXPECT_EQ(state.Threads(), 3);
  }
  ASSERT_TRUE(state.SetThreads(0));
  EXPECT_EQ(state.Threads(), std::min(MachineThreads(), kMaxThreads));
  ASSERT_TRUE(state.SetThreads(kMaxThreads));
  EXPECT_EQ(state.Threads(), kMaxThreads);
  ASSERT_TRUE(state.SetThreads(1));
  EXPECT_EQ(state.Threads(), 1);
}

TEST(RowBands, LiveStreamsUseAFewThreadsFromTwoMegapixels) {
  const int32_t few = std::min(kStreamingThreads, MachineThreads());
  EXPECT_EQ(StreamingThreads(1600, 1200), 1);
  EXPECT_EQ(StreamingThreads(1999, 1000), 1);
  EXPECT_EQ(StreamingThreads(2000, 1000), few);
  EXPECT_EQ(StreamingThreads(5472, 3648), few);
  EXPECT_GE(few, 1);
  EXPECT_LE(few, 4);
}

// ---- the pool and the budget ---------------------------------------------------------------

TEST(WorkerPool, EveryBandRunsExactlyOnceForAnyHelperCount) {
  WorkerPool pool(6);
  ASSERT_EQ(pool.Workers(), 6);
  for (int32_t bands : {1, 2, 5, 7, 64}) {
    for (int32_t helpers : {0, 1, 3, 6, 9}) {
      std::vector<std::atomic<int>> calls(static_cast<size_t>(bands));
      for (int round = 0; round < 20; ++round) {
        auto band = [&](int32_t i) { calls[size_t(i)].fetch_add(1); };
        pool.Run(bands, helpers, band);
      }
      for (int32_t i = 0; i < bands; ++i)
        ASSERT_EQ(calls[size_t(i)].load(), 20) << bands << " bands, " << helpers << " helpers";
    }
  }
}

TEST(WorkerPool, HelpersRunBandsBesideTheCallingThread) {
  WorkerPool pool(3);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0}, inside{0}, most{0};
  auto band = [&](int32_t) {
    const int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    if (std::this_thread::get_id() != caller) ++elsewhere;
    // Long enough for the helpers to wake and take bands of their own.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --inside;
  };
  pool.Run(16, 3, band);
  EXPECT_GT(elsewhere.load(), 0);
  EXPECT_GT(most.load(), 1);
  elsewhere = 0;
  pool.Run(16, 0, band);  // no helpers: the calling thread alone
  EXPECT_EQ(elsewhere.load(), 0);
}

// Asleep helpers are woken in a tree (each woken worker wakes two more): every one of them
// takes part in a job long enough, however many there are.
TEST(WorkerPool, EverySleepingHelperJoinsALongJob) {
  WorkerPool pool(9);
  for (int32_t helpers : {1, 2, 5, 9}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the workers fall asleep
    std::mutex cs;
    std::set<std::thread::id> threads;
    auto band = [&](int32_t) {
      {
        std::lock_guard<std::mutex> lock(cs);
        threads.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    pool.Run(8 * (helpers + 1), helpers, band);
    EXPECT_EQ(threads.size(), size_t(helpers + 1)) << helpers << " helpers";
  }
}

TEST(WorkerPool, StartsAndJoinsCleanly) {
  for (int32_t workers : {0, 1, 4}) {
    for (int round = 0; round < 10; ++round) {
      WorkerPool pool(workers);
      EXPECT_EQ(pool.Workers(), workers);
      if (round % 2) {
        int count = 0;
        auto band = [&](int32_t) { ++count; };
        pool.Run(1, workers, band);  // one band: the calling thread
        EXPECT_EQ(count, 1);
      }
    }
  }
}

// A band that throws: every other band still runs once, the exception reaches the caller after
// the workers are done with the job (they never run on a stack that is gone), and the pool
// takes the next job as before.
TEST(WorkerPool, ABandThatThrowsReachesTheCallerAfterTheOtherBands) {
  WorkerPool pool(4);
  for (int32_t helpers : {0, 1, 4}) {
    for (int32_t thrower : {0, 5, 31}) {
      std::vector<std::atomic<int>> calls(32);
      std::atomic<int> running{0};
      auto band = [&](int32_t i) {
        ++running;
        calls[size_t(i)].fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
        if (i == thrower) throw std::runtime_error("band " + std::to_string(i));
      };
      std::string caught;
      try {
        pool.Run(32, helpers, band);
      } catch (const std::runtime_error& e) {
        caught = e.what();
        EXPECT_EQ(running.load(), 0);
      }
      EXPECT_EQ(caught, "band " + std::to_string(thrower)) << helpers << " helpers";
      for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].load(), 1) << i;
      int after = 0;
      auto count = [&](int32_t) { ++after; };
      pool.Run(1, helpers, count);
      EXPECT_EQ(after, 1);
    }
  }
}

#ifndef _WIN32
// Workers take no asynchronous signal: a program's handler or signal thread is the one that
// sees SIGINT or SIGTERM, never a thread in the middle of a band.
TEST(WorkerPool, WorkersStartWithTheAsynchronousSignalsBlocked) {
  WorkerPool pool(3);
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex cs;
  int workerBands = 0, unblocked = 0;
  auto band = [&](int32_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (std::this_thread::get_id() == caller) return;
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    std::lock_guard<std::mutex> lock(cs);
    ++workerBands;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGCHLD})
      if (!sigismember(&now, sig)) ++unblocked;
  };
  pool.Run(16, 3, band);
  EXPECT_GT(workerBands, 0);
  EXPECT_EQ(unblocked, 0);
  // The caller's own mask is as it was.
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGTERM));
}
#endif

TEST(ThreadBudget, AClaimIsReturnedWhenItsJobThrows) {
  ThreadBudget budget(4);
  WorkerPool pool(3);
  auto band = [](int32_t i) {
    if (i == 2) throw std::runtime_error("no");
  };
  try {
    const BudgetClaim claim(&budget, 3);
    EXPECT_EQ(claim.Helpers(), 3);
    pool.Run(8, claim.Helpers(), band);
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(budget.Claim(3), 3);  // the whole budget is free again
  budget.Release(3);
  const BudgetClaim none(nullptr, 2);  // no budget: every helper asked for
  EXPECT_EQ(none.Helpers(), 2);
}

TEST(ThreadBudget, ClaimsNeverExceedTheBudget) {
  ThreadBudget budget(4);
  EXPECT_EQ(budget.Claim(10), 3);  // itself and 3 helpers
  EXPECT_EQ(budget.Claim(10), 0);  // a second converter runs alone
  EXPECT_EQ(budget.Claim(-1), 0);
  budget.Release(0);
  budget.Release(0);
  budget.Release(3);
  EXPECT_EQ(budget.Claim(1), 1);
  EXPECT_EQ(budget.Claim(5), 1);  // what is left
  budget.Release(1);
  budget.Release(1);
  EXPECT_EQ(budget.Claim(3), 3);
  budget.Release(3);
}

// Converters on several threads share one budget: frames stay equal to one thread's while the
// helpers go to whichever converter finds room.
TEST(ThreadBudget, ConvertersSharingABudgetEachConvertCorrectly) {
  ThreadBudget budget(4);
  const int32_t w = 64, h = 32;
  std::vector<uint8_t> src(size_t(w) * h);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / 64);
  Settings u;
  u.bConvert = 1;
  u.nAlgorithm = kKernel5x5;
  std::vector<uint8_t> expected(size_t(OutputFrameBytes(w, h)));
  {
    Converter one(kY800, w, h, u);
    ASSERT_EQ(one.state.ConvertFrame(src.data(), src.size(), expected.data(), expected.size()),
              expected.size());
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> streams;
  for (int s = 0; s < 3; ++s) {
    streams.emplace_back([&] {
      FakeClock clock;
      ConverterState state(&clock);
      state.SetThreads(3, &budget);
      ConverterInternals::SetBandSizes(state, 0, w);
      state.SetInputKind(kY800);
      state.SetFrameSize(w, h);
      state.ApplySettings(u);
      std::vector<uint8_t> out(expected.size());
      for (int frame = 0; frame < 20; ++frame) {
        if (state.ConvertFrame(src.data(), src.size(), out.data(), out.size()) != out.size() ||
            out != expected)
          ++wrong;
      }
    });
  }
  for (std::thread& t : streams) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(budget.Claim(3), 3);  // every claim was released
  budget.Release(3);
}

}  // namespace
