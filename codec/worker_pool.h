// Worker threads that share the row bands of one frame with the thread that converts it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvik {

// Threads of pixel work running at once in every converter that shares one budget, the
// converting threads themselves included, so that several converters together never run more
// threads than the machine has cores. A frame's own thread always runs; only helpers wait.
class ThreadBudget {
 public:
  explicit ThreadBudget(int32_t threads) : nThreads(threads) {}
  // Counts the calling thread and returns how many of `wanted` helpers may run beside it now.
  int32_t Claim(int32_t wanted);
  // Ends a Claim that returned `helpers`.
  void Release(int32_t helpers);

  // The process's budget: the machine's cores.
  static ThreadBudget& Machine();

 private:
  const int32_t nThreads;
  std::atomic<int32_t> nBusy{0};
};

// The machine's cores (hardware threads), at least 1.
int32_t MachineThreads();

// A fixed set of worker threads, started once and joined on destruction. Run hands out the
// bands of one job to the calling thread and to up to `helpers` workers at a time; it is
// called from one thread at a time.
class WorkerPool {
 public:
  // Starts the workers; fewer when the system refuses threads (see Workers).
  explicit WorkerPool(int32_t workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t Workers() const { return int32_t(threads.size()); }

  // Calls band(i) once for each i in [0, bands) and returns when every call has returned.
  template <typename Band>
  void Run(int32_t bands, int32_t helpers, Band& band) {
    RunJob(
        bands, helpers, [](void* job, int32_t i) { (*static_cast<Band*>(job))(i); }, &band);
  }

 private:
  using BandFn = void (*)(void* job, int32_t band);
  void RunJob(int32_t bands, int32_t helpers, BandFn fn, void* job);
  void WorkerLoop();
  // Takes bands of the current job until none are left.
  void TakeBands();

  std::mutex csJob;
  std::condition_variable cvStart, cvDone;
  // Guarded by csJob.
  uint64_t nGeneration = 0;  // bumped by every job
  int32_t nSeats = 0;        // workers that may still join the current job
  int32_t nPending = 0;      // workers in the current job
  bool bStop = false;
  // Written before a job's generation is bumped, read by the workers that join it.
  BandFn fnBand = nullptr;
  void* pJob = nullptr;
  int32_t nBands = 0;
  std::atomic<int32_t> nNextBand{0};

  std::vector<std::thread> threads;
};

}  // namespace tarvik
