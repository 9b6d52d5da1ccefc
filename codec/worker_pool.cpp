#include "worker_pool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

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

namespace {

// How long a worker watches for the next job before it sleeps: frames converted back to back
// find it awake, a stream's next frame a few milliseconds later does not keep it spinning.
constexpr auto kWorkerWatch = std::chrono::microseconds(50);
// How long the calling thread, its own bands done, watches for the workers to finish theirs
// before it sleeps: about one band's time, and its core would be idle anyway.
constexpr auto kCallerWatch = std::chrono::microseconds(1000);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Polls ready() until it is true or `watch` has passed; returns its last answer.
template <typename Ready>
bool Watch(Ready ready, std::chrono::microseconds watch) {
  const auto until = std::chrono::steady_clock::now() + watch;
  for (int i = 0;; ++i) {
    if (ready()) return true;
    for (int k = 0; k < 16; ++k) Relax();
    if (i % 8 == 7 && std::chrono::steady_clock::now() > until) return ready();
  }
}

#ifndef _WIN32
// While one lives, threads started by this thread begin with every signal blocked except the
// ones a fault of their own raises.
class SignalsBlockedForNewThreads {
 public:
  SignalsBlockedForNewThreads() {
    sigset_t all;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &before);
  }
  ~SignalsBlockedForNewThreads() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

 private:
  sigset_t before;
};
#else
// Console events arrive on a thread of their own: nothing to block.
class SignalsBlockedForNewThreads {
 public:
  SignalsBlockedForNewThreads() {}
};
#endif

}  // namespace

WorkerPool::WorkerPool(int32_t count) {
  const SignalsBlockedForNewThreads blocked;
  // Without memory or threads the pool works with the workers it has; nothing throws.
  try {
    workers.reserve(size_t(std::max(count, 0)));
  } catch (const std::exception&) {
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<Worker> w(new (std::nothrow) Worker);
    if (!w) break;
    w->index = i;
    try {
      w->thread = std::thread([this, self = w.get()] { WorkerLoop(*self); });
    } catch (const std::exception&) {
      break;
    }
    workers.push_back(std::move(w));  // reserved: no allocation
  }
}

WorkerPool::~WorkerPool() {
  bStop = true;
  for (auto& w : workers) {
    { std::lock_guard<std::mutex> lock(w->csSleep); }
    w->cvWake.notify_one();
  }
  for (auto& w : workers) w->thread.join();
}

void WorkerPool::TakeBands() {
  for (int32_t i; (i = nNextBand.fetch_add(1, std::memory_order_relaxed)) < nBands;) {
    try {
      fnBand(pJob, i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(csFailure);
      if (!failure) failure = std::current_exception();
    }
  }
}

void WorkerPool::Wake(Worker& w) {
  // A worker that is not asleep sees its ticket while it watches or before it sleeps.
  if (!w.bSleeping) return;
  { std::lock_guard<std::mutex> lock(w.csSleep); }
  w.cvWake.notify_one();
}

void WorkerPool::WakeChildren(int32_t node) {
  for (int32_t c = 2 * node; c < std::min(2 * node + 2, nHelpers); ++c) Wake(*workers[size_t(c)]);
}

void WorkerPool::RunJob(int32_t bands, int32_t helpers, BandFn fn, void* job) {
  helpers = std::min({helpers, Workers(), bands - 1});
  if (helpers <= 0) {
    std::exception_ptr first;
    for (int32_t i = 0; i < bands; ++i) {
      try {
        fn(job, i);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return;
  }
  fnBand = fn;
  pJob = job;
  nBands = bands;
  nNextBand = 0;
  nFinished = 0;
  nHelpers = helpers;
  const uint64_t ticket = 2 * ++nJob;
  for (int32_t i = 0; i < helpers; ++i) workers[size_t(i)]->ticket = ticket;
  // Waking a sleeping thread takes microseconds (tens in a virtual machine): the calling
  // thread wakes two workers and every worker that accepts wakes two more, so that all are
  // awake after a few such steps rather than one after the other, the caller's bands waiting.
  WakeChildren(0);
  TakeBands();
  // Every band is taken: withdraw the tickets not yet accepted, so that the frame does not wait
  // for workers still waking up. The job lives on the caller's stack: wait for the others.
  int32_t joined = 0;
  for (int32_t i = 0; i < helpers; ++i) {
    uint64_t standing = ticket;
    if (!workers[size_t(i)]->ticket.compare_exchange_strong(standing, 0)) ++joined;
  }
  auto done = [&] { return nFinished.load() == joined; };
  if (!Watch(done, kCallerWatch)) {
    std::unique_lock<std::mutex> lock(csDone);
    bCallerWaiting = true;
    cvDone.wait(lock, done);
    bCallerWaiting = false;
  }
  // Every worker is done with the job: the exception is the caller's alone now.
  if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

void WorkerPool::WorkerLoop(Worker& self) {
  // An invitation still standing: an even ticket other than 0.
  uint64_t t = 0;
  auto invited = [&] {
    t = self.ticket.load();
    return bStop.load() || (t != 0 && t % 2 == 0);
  };
  for (;;) {
    if (!Watch(invited, kWorkerWatch)) {
      std::unique_lock<std::mutex> lock(self.csSleep);
      self.bSleeping = true;
      while (!invited()) self.cvWake.wait(lock);
      self.bSleeping = false;
    }
    if (bStop) return;
    if (!self.ticket.compare_exchange_strong(t, t + 1)) continue;  // withdrawn meanwhile
    WakeChildren(self.index + 1);
    TakeBands();
    nFinished.fetch_add(1);
    if (bCallerWaiting) {
      { std::lock_guard<std::mutex> lock(csDone); }
      cvDone.notify_one();
    }
  }
}

}  // namespace tarvik
