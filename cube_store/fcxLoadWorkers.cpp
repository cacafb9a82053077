/*
 * Shares the tasks of a run between the calling thread and the team. Run publishes the task
 * function and counters under FLock, RunTasks takes the next index under the lock and gives it up
 * while the task executes, and Run returns once FPending reaches 0.
 */
#include "cube_store/fcxLoadWorkers.h"

#include <algorithm>
#include <utility>

TfcxLoadWorkers::TfcxLoadWorkers(int AThreads) : FMaxThreads(std::max(0, AThreads)) {}

TfcxLoadWorkers::~TfcxLoadWorkers() {
  {
    // Set under the lock, so that a thread between its test of FStop and its wait cannot miss the
    // wake-up.
    std::lock_guard LGuard(FLock);
    FStop = true;
  }
  FStart.notify_all();
  for (std::thread& LThread : FThreads) LThread.join();
}

int TfcxLoadWorkers::DefaultThreads() {
  const unsigned LCores = std::thread::hardware_concurrency();
  return LCores > 1 ? static_cast<int>(LCores) - 1 : 0;
}

void TfcxLoadWorkers::Run(int ATasks, const std::function<void(int)>& ATask) {
  if (ATasks <= 0) return;
  std::unique_lock LLock(FLock);
  // Threads are started as runs first need them.
  const int LWanted = std::min(FMaxThreads, ATasks - 1);
  while (static_cast<int>(FThreads.size()) < LWanted) FThreads.emplace_back([this] { Work(); });
  FTask = &ATask;
  FTasks = ATasks;
  FNext = 0;
  FPending = ATasks;
  FError = nullptr;
  FStart.notify_all();
  RunTasks(LLock);
  // FNext running out means taken, not ended; ATask must outlive the tasks still running on other
  // threads.
  FDone.wait(LLock, [this] { return FPending == 0; });
  FTask = nullptr;
  FTasks = 0;
  if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

void TfcxLoadWorkers::RunTasks(std::unique_lock<std::mutex>& ALock) {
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

void TfcxLoadWorkers::Work() {
  std::unique_lock LLock(FLock);
  for (;;) {
    FStart.wait(LLock, [this] { return FStop || FNext < FTasks; });
    if (FStop) return;
    RunTasks(LLock);
  }
}
