// Worker threads that share the row bands of one frame with the thread that converts it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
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

// One Claim on a budget (none when budget is null), released when it goes out of scope, also
// by an exception.
class BudgetClaim {
 public:
  BudgetClaim(ThreadBudget* budget, int32_t wanted)
      : pBudget(budget), nHelpers(budget ? budget->Claim(wanted) : wanted) {}
  ~BudgetClaim() {
    if (pBudget) pBudget->Release(nHelpers);
  }
  BudgetClaim(const BudgetClaim&) = delete;
  BudgetClaim& operator=(const BudgetClaim&) = delete;

  int32_t Helpers() const { return nHelpers; }

 private:
  ThreadBudget* pBudget;
  int32_t nHelpers;
};

// The machine's cores (hardware threads), at least 1.
int32_t MachineThreads();

// A fixed set of worker threads, started once and joined on destruction. Run hands out the
// bands of one job to the calling thread and to up to `helpers` workers; it is called from one
// thread at a time. The workers start with the process's asynchronous signals (SIGINT, SIGTERM
// and the like) blocked: those go to the threads of the program that knows what to do with them. A worker that has just finished a job watches for the next one for a few
// tens of microseconds before it sleeps, so frames converted back to back find it awake.
class WorkerPool {
 public:
  // Starts the workers; fewer when the system refuses threads (see Workers).
  explicit WorkerPool(int32_t workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t Workers() const { return int32_t(workers.size()); }

  // Calls band(i) once for each i in [0, bands) and returns when every call has returned.
  // Should a band throw, the other bands still run, and Run then throws on the calling
  // thread the first exception a band threw.
  template <typename Band>
  void Run(int32_t bands, int32_t helpers, Band& band) {
    RunJob(
        bands, helpers, [](void* job, int32_t i) { (*static_cast<Band*>(job))(i); }, &band);
  }

 private:
  using BandFn = void (*)(void* job, int32_t band);

  // One worker's invitation to a job: 2*job while it stands, 2*job+1 once accepted, 0 when
  // withdrawn or never made.
  struct Worker {
    std::atomic<uint64_t> ticket{0};
    std::atomic<bool> bSleeping{false};
    int32_t index = 0;  // in workers
    std::mutex csSleep;
    std::condition_variable cvWake;
    std::thread thread;
  };

  void RunJob(int32_t bands, int32_t helpers, BandFn fn, void* job);
  void WorkerLoop(Worker& self);
  // Takes bands of the current job until none are left.
  void TakeBands();
  void Wake(Worker& w);
  // Wakes the workers of the current job that `node` passes it on to (node 0: the calling
  // thread, node i + 1: worker i): a binary tree over the helpers.
  void WakeChildren(int32_t node);

  // The current job: written before the tickets that invite to it, read after accepting one.
  BandFn fnBand = nullptr;
  void* pJob = nullptr;
  int32_t nBands = 0;
  int32_t nHelpers = 0;
  uint64_t nJob = 0;
  std::atomic<int32_t> nNextBand{0};
  std::atomic<int32_t> nFinished{0};  // workers done with the current job
  std::mutex csFailure;
  std::exception_ptr failure;  // the first exception a band of the current job threw

  // The calling thread's wait for the workers.
  std::atomic<bool> bCallerWaiting{false};
  std::mutex csDone;
  std::condition_variable cvDone;

  std::atomic<bool> bStop{false};
  std::vector<std::unique_ptr<Worker>> workers;
};

}  // namespace tarvik
