#include "worker_pool.h"

#include <algorithm>
#include <system_error>

namespace tarvik {

int32_t ThreadBudget::Claim(int32_t wanted) {
  int32_t busy = nBusy.load(std::memory_order_relaxed);
  int32_t helpers;
  do {
    helpers = std::clamp(nThreads - busy - 1, 0, std::max(wanted, 0));
  } while (!nBusy.compare_exchange_weak(busy, busy + 1 + helpers, std::memory_order_relaxed));
  return helpers;
}

void ThreadBudget::Release(int32_t helpers) {
  nBusy.fetch_sub(1 + helpers, std::memory_order_relaxed);
}

ThreadBudget& ThreadBudget::Machine() {
  // Trivially destructible: nothing to tear down when a module unloads.
  static ThreadBudget budget(MachineThreads());
  return budget;
}

int32_t MachineThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n ? int32_t(std::min(n, 1024u)) : 1;
}

WorkerPool::WorkerPool(int32_t workers) {
  threads.reserve(size_t(std::max(workers, 0)));
  for (int32_t i = 0; i < workers; ++i) {
    try {
      threads.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      break;  // work with the threads we have
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(csJob);
    bStop = true;
  }
  cvStart.notify_all();
  for (std::thread& t : threads) t.join();
}

void WorkerPool::TakeBands() {
  for (int32_t i; (i = nNextBand.fetch_add(1, std::memory_order_relaxed)) < nBands;)
    fnBand(pJob, i);
}

void WorkerPool::RunJob(int32_t bands, int32_t helpers, BandFn fn, void* job) {
  helpers = std::min({helpers, Workers(), bands - 1});
  if (helpers <= 0) {
    for (int32_t i = 0; i < bands; ++i) fn(job, i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(csJob);
    fnBand = fn;
    pJob = job;
    nBands = bands;
    nNextBand.store(0, std::memory_order_relaxed);
    nSeats = helpers;
    ++nGeneration;
  }
  cvStart.notify_all();
  TakeBands();
  // Every band is taken: workers still asleep need not join. The job lives on the caller's
  // stack, so wait for those that joined.
  std::unique_lock<std::mutex> lock(csJob);
  nSeats = 0;
  cvDone.wait(lock, [this] { return nPending == 0; });
}

void WorkerPool::WorkerLoop() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(csJob);
  for (;;) {
    cvStart.wait(lock, [&] { return bStop || (nGeneration != seen && nSeats > 0); });
    if (bStop) return;
    seen = nGeneration;
    --nSeats;
    ++nPending;
    lock.unlock();
    TakeBands();
    lock.lock();
    if (--nPending == 0) cvDone.notify_one();
  }
}

}  // namespace tarvik
