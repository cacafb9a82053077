#include "cube_store/base/fcxWorkerTeam.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace {

// Tells the core that this thread spins, so that it spends less while doing so.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

std::atomic<int>& WorkerSetting() {
  static std::atomic<int> LCount{TfcxWorkerTeam::AffinityCores()};
  return LCount;
}

}  // namespace

TfcxWorkerTeam::TfcxWorkerTeam(int AThreads) : FMaxThreads(std::max(0, AThreads)) {}

TfcxWorkerTeam::~TfcxWorkerTeam() {
  {
    std::lock_guard LGuard(FLock);
    FStop = true;
    FBegun.fetch_add(1, std::memory_order_release);
  }
  FStart.notify_all();
  for (std::thread& LThread : FThreads) LThread.join();
}

int TfcxWorkerTeam::AffinityCores() {
  // A process pinned to some cores (taskset, a container's cpuset) runs on those only.
  cpu_set_t LSet;
  CPU_ZERO(&LSet);
  if (sched_getaffinity(0, sizeof LSet, &LSet) != 0) return 1;
  return std::clamp(CPU_COUNT(&LSet), 1, kMaxWorkers);
}

int TfcxWorkerTeam::WorkerCount() { return WorkerSetting().load(std::memory_order_relaxed); }

void TfcxWorkerTeam::SetWorkerCount(int ACount) {
  WorkerSetting().store(std::clamp(ACount, 1, kMaxWorkers), std::memory_order_relaxed);
}

int TfcxWorkerTeam::DefaultThreads() { return WorkerCount() - 1; }

void TfcxWorkerTeam::RunShared(int ATasks, const std::function<void(int)>& ATask) {
  // Never destroyed: its threads wait for work until the process ends. It may grow to the largest
  // worker count; each run takes no more threads than the count allows at its start.
  static TfcxWorkerTeam& LTeam = *new TfcxWorkerTeam(kMaxWorkers - 1);
  static std::mutex LBusy;
  std::unique_lock LRunning(LBusy, std::defer_lock);
  if (ATasks > 1 && DefaultThreads() > 0) LRunning.try_lock();
  if (LRunning.owns_lock()) {
    LTeam.Run(ATasks, ATask);
    return;
  }
  std::exception_ptr LError;
  for (int T = 0; T < ATasks; ++T) {
    try {
      ATask(T);
    } catch (...) {
      if (!LError) LError = std::current_exception();
    }
  }
  if (LError) std::rethrow_exception(LError);
}

void TfcxWorkerTeam::Begin(int ATasks, const std::function<void(int)>& ATask, int AThreads) {
  // Threads are started as runs first need them.
  const int LWanted = std::max(0, std::min({FMaxThreads, AThreads, DefaultThreads()}));
  while (static_cast<int>(FThreads.size()) < LWanted) FThreads.emplace_back([this] { Work(); });
  FAllowed = LWanted;
  FTask = &ATask;
  FTasks = ATasks;
  FNext = 0;
  FPending = ATasks;
  FError = nullptr;
  FBegun.fetch_add(1, std::memory_order_release);
  FStart.notify_all();
}

void TfcxWorkerTeam::Run(int ATasks, const std::function<void(int)>& ATask) {
  if (ATasks <= 0) return;
  std::unique_lock LLock(FLock);
  Begin(ATasks, ATask, ATasks - 1);
  RunTasks(LLock);
  LLock.unlock();
  Wait();
}

void TfcxWorkerTeam::Start(int ATasks, std::function<void(int)> ATask) {
  if (ATasks <= 0) return;
  std::unique_lock LLock(FLock);
  FStarted = std::move(ATask);
  Begin(ATasks, FStarted, ATasks);
  if (FAllowed == 0) RunTasks(LLock);
}

void TfcxWorkerTeam::Wait() {
  std::unique_lock LLock(FLock);
  FDone.wait(LLock, [this] { return FPending == 0; });
  FTask = nullptr;
  FTasks = 0;
  FStarted = nullptr;
  if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

void TfcxWorkerTeam::RunTasks(std::unique_lock<std::mutex>& ALock) {
  while (FNext < FTasks) {
    const int LTask = FNext++;
    const std::function<void(int)>& LRun = *FTask;
    ALock.unlock();
    std::exception_ptr LError;
    try {
      LRun(LTask);
    } catch (...) {
      LError = std::current_exception();
    }
    ALock.lock();
    if (LError && !FError) FError = LError;
    if (--FPending == 0) FDone.notify_all();
  }
}

void TfcxWorkerTeam::Work() {
  std::unique_lock LLock(FLock);
  auto Ready = [this] { return FStop || (FNext < FTasks && FJoined < FAllowed); };
  for (;;) {
    if (!Ready()) {
      // A computation runs the team many times in a row, with short stretches on one thread in
      // between: a thread that waits a little before it sleeps takes the next run at once, where
      // waking a sleeping one can take milliseconds on a virtual machine. It yields its core to
      // any other thread that is ready to run meanwhile.
      const uint64_t LSeen = FBegun.load(std::memory_order_relaxed);
      LLock.unlock();
      const auto LUntil = std::chrono::steady_clock::now() + kSpinTime;
      for (int K = 1; FBegun.load(std::memory_order_acquire) == LSeen; ++K) {
        CpuRelax();
        if (K % 64 != 0) continue;
        if (std::chrono::steady_clock::now() >= LUntil) break;
        sched_yield();
      }
      LLock.lock();
    }
    FStart.wait(LLock, Ready);
    if (FStop) return;
    ++FJoined;
    RunTasks(LLock);
    --FJoined;
  }
}

namespace {

// A part smaller than this does not pay for its thread.
constexpr size_t kMinPartRecords = size_t{1} << 15;
constexpr int kMaxParts = TfcxWorkerTeam::kMaxWorkers;

size_t PartBound(size_t ACount, int AParts, int APart, size_t AAlign) {
  if (APart >= AParts) return ACount;
  const size_t LBound = ACount / AParts * APart / AAlign * AAlign;
  return std::min(LBound, ACount);
}

}  // namespace

int fcxRangeParts(size_t ACount) {
  const size_t LCores = static_cast<size_t>(TfcxWorkerTeam::WorkerCount());
  return static_cast<int>(
      std::clamp<size_t>(ACount / kMinPartRecords, 1, std::min<size_t>(LCores, kMaxParts)));
}

void fcxForParts(int AParts, const std::function<void(int)>& AWork) {
  TfcxWorkerTeam::RunShared(AParts, AWork);
}

void fcxForRanges(size_t ACount, int AParts, size_t AAlign,
                  const std::function<void(int, size_t, size_t)>& AWork) {
  fcxForParts(AParts, [&](int APart) {
    AWork(APart, PartBound(ACount, AParts, APart, AAlign),
          PartBound(ACount, AParts, APart + 1, AAlign));
  });
}
