#include "cube_store/base/fcxWorkerTeam.h"

#include <algorithm>
#include <utility>

TfcxWorkerTeam::TfcxWorkerTeam(int AThreads) : FMaxThreads(std::max(0, AThreads)) {}

TfcxWorkerTeam::~TfcxWorkerTeam() {
  {
    std::lock_guard LGuard(FLock);
    FStop = true;
  }
  FStart.notify_all();
  for (std::thread& LThread : FThreads) LThread.join();
}

int TfcxWorkerTeam::DefaultThreads() {
  const unsigned LCores = std::thread::hardware_concurrency();
  return LCores > 1 ? static_cast<int>(LCores) - 1 : 0;
}

void TfcxWorkerTeam::RunShared(int ATasks, const std::function<void(int)>& ATask) {
  // Never destroyed: its threads wait for work until the process ends.
  static TfcxWorkerTeam& LTeam = *new TfcxWorkerTeam(DefaultThreads());
  static std::mutex LBusy;
  std::unique_lock LRunning(LBusy, std::try_to_lock);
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
  const int LWanted = std::min(FMaxThreads, AThreads);
  while (static_cast<int>(FThreads.size()) < LWanted) FThreads.emplace_back([this] { Work(); });
  FTask = &ATask;
  FTasks = ATasks;
  FNext = 0;
  FPending = ATasks;
  FError = nullptr;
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
  if (FMaxThreads == 0) RunTasks(LLock);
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
  for (;;) {
    FStart.wait(LLock, [this] { return FStop || FNext < FTasks; });
    if (FStop) return;
    RunTasks(LLock);
  }
}
