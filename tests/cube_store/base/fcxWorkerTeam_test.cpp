#include "cube_store/base/fcxWorkerTeam.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every task runs once per run, whatever the team's size, runs after runs on the same team.
TEST(fcxWorkerTeam, RunsEveryTaskOnce) {
  struct TCase {
    int Threads;
    int Tasks;
  };
  const TCase LCases[] = {{0, 5}, {1, 1}, {3, 9}, {8, 2}, {2, 0}};
  for (const TCase& LCase : LCases) {
    TfcxWorkerTeam LWorkers(LCase.Threads);
    for (int LRun = 0; LRun < 3; ++LRun) {
      std::vector<std::atomic<int>> LRuns(static_cast<size_t>(LCase.Tasks));
      LWorkers.Run(LCase.Tasks, [&](int ATask) { ++LRuns[static_cast<size_t>(ATask)]; });
      for (int I = 0; I < LCase.Tasks; ++I)
        EXPECT_EQ(LRuns[static_cast<size_t>(I)].load(), 1)
            << LCase.Threads << " threads, task " << I << ", run " << LRun;
    }
  }
}

// A task that raises does not stop the others; its exception comes out of Run, and the team
// serves the next run.
TEST(fcxWorkerTeam, RaisesTheFirstErrorAfterAllTasks) {
  TfcxWorkerTeam LWorkers(3);
  std::atomic<int> LDone{0};
  EXPECT_THROW(LWorkers.Run(8,
                            [&](int ATask) {
                              if (ATask % 3 == 1) throw std::runtime_error("task failed");
                              ++LDone;
                            }),
               std::runtime_error);
  EXPECT_EQ(LDone.load(), 5);
  LDone = 0;
  LWorkers.Run(4, [&](int) { ++LDone; });
  EXPECT_EQ(LDone.load(), 4);
}

}  // namespace

namespace {

// The shared team serves several callers at once and a run started from one of its own tasks;
// a run it cannot take is done in full on the caller's thread, errors included.
TEST(fcxWorkerTeam, SharedTeamServesNestedAndConcurrentRuns) {
  std::atomic<int> LInner{0};
  std::atomic<int> LOuter{0};
  const auto LNested = [&] {
    TfcxWorkerTeam::RunShared(6, [&](int) {
      TfcxWorkerTeam::RunShared(4, [&](int) { ++LInner; });
      ++LOuter;
    });
  };
  std::vector<std::thread> LCallers;
  for (int C = 0; C < 3; ++C) LCallers.emplace_back(LNested);
  for (std::thread& T : LCallers) T.join();
  EXPECT_EQ(LOuter.load(), 18);
  EXPECT_EQ(LInner.load(), 72);

  std::atomic<int> LDone{0};
  EXPECT_THROW(TfcxWorkerTeam::RunShared(2,
                                         [&](int) {
                                           TfcxWorkerTeam::RunShared(3, [&](int ATask) {
                                             if (ATask == 0) throw std::runtime_error("failed");
                                             ++LDone;
                                           });
                                         }),
               std::runtime_error);
  EXPECT_EQ(LDone.load(), 4);
}

}  // namespace

namespace {

// A started run goes on while the caller works; Wait ends it and raises a task's error, and the
// team takes the next run. Without threads the tasks are done by Start itself.
TEST(fcxWorkerTeam, StartedRunsEndAtWait) {
  for (const int LThreads : {0, 1, 4}) {
    TfcxWorkerTeam LTeam(LThreads);
    std::vector<std::atomic<int>> LRuns(12);
    LTeam.Start(12, [&](int ATask) { ++LRuns[static_cast<size_t>(ATask)]; });
    if (LThreads == 0) {
      for (const auto& R : LRuns) EXPECT_EQ(R.load(), 1);
    }
    LTeam.Wait();
    for (const auto& R : LRuns) EXPECT_EQ(R.load(), 1) << LThreads << " threads";
    LTeam.Wait();

    LTeam.Start(3, [](int ATask) {
      if (ATask == 2) throw std::runtime_error("task failed");
    });
    EXPECT_THROW(LTeam.Wait(), std::runtime_error) << LThreads << " threads";
    std::atomic<int> LDone{0};
    LTeam.Run(5, [&](int) { ++LDone; });
    EXPECT_EQ(LDone.load(), 5);
  }
}

}  // namespace

namespace {

// The engine-wide worker count starts at the cores the process may use and bounds every run,
// the shared team's and a team's own; with 1 every task runs on the calling thread.
TEST(fcxWorkerTeam, WorkerCountBoundsTheThreadsOfARun) {
  cpu_set_t LSet;
  CPU_ZERO(&LSet);
  ASSERT_EQ(sched_getaffinity(0, sizeof LSet, &LSet), 0);
  EXPECT_EQ(TfcxWorkerTeam::AffinityCores(), CPU_COUNT(&LSet));
  const int LBefore = TfcxWorkerTeam::WorkerCount();
  struct TCase {
    int Set;
    int Count;
  };
  const TCase LCases[] = {{1, 1}, {3, 3}, {0, 1},
                          {-4, 1}, {2, 2}, {100000, TfcxWorkerTeam::kMaxWorkers}};
  TfcxWorkerTeam LOwn(6);
  for (const TCase& LCase : LCases) {
    TfcxWorkerTeam::SetWorkerCount(LCase.Set);
    ASSERT_EQ(TfcxWorkerTeam::WorkerCount(), LCase.Count) << LCase.Set;
    EXPECT_EQ(TfcxWorkerTeam::DefaultThreads(), LCase.Count - 1);
    for (const bool LShared : {true, false}) {
      const int LAllowed = LShared ? LCase.Count : std::min(LCase.Count, 7);
      std::mutex LLock;
      std::set<std::thread::id> LThreads;
      const auto LTask = [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard LGuard(LLock);
        LThreads.insert(std::this_thread::get_id());
      };
      if (LShared)
        TfcxWorkerTeam::RunShared(32, LTask);
      else
        LOwn.Run(32, LTask);
      EXPECT_LE(static_cast<int>(LThreads.size()), LAllowed) << LCase.Set;
      if (LCase.Count == 1) {
        EXPECT_EQ(LThreads, std::set<std::thread::id>{std::this_thread::get_id()});
      }
    }
  }
  TfcxWorkerTeam::SetWorkerCount(LBefore);
}

}  // namespace
