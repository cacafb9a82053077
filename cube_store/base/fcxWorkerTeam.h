// A team of threads for work cut into independent tasks: a cube load works on its fields side by
// side (each task one field's dictionary and record slots), an axis build on parts of the records.
// A team's threads start on the first run that has work for them and end with the team. The
// engine-wide worker count (WorkerCount) bounds every run: loads, axis builds, cell computations.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TfcxWorkerTeam {
 public:
  // At most AThreads threads besides the caller's (0: the caller does every task).
  explicit TfcxWorkerTeam(int AThreads);
  TfcxWorkerTeam(const TfcxWorkerTeam&) = delete;
  TfcxWorkerTeam& operator=(const TfcxWorkerTeam&) = delete;
  ~TfcxWorkerTeam();

  // The engine-wide worker count: the threads a run may use, the caller's included (>= 1). It
  // starts as AffinityCores; SetWorkerCount changes it for the runs that start afterwards, and
  // with 1 no worker thread is started. Values below 1 count as 1, above kMaxWorkers as that.
  static constexpr int kMaxWorkers = 256;
  static int WorkerCount();
  static void SetWorkerCount(int ACount);
  // The cores the process may run on (its CPU affinity); 1 when it cannot be read.
  static int AffinityCores();
  // The threads a run may use besides its caller's: WorkerCount() - 1.
  static int DefaultThreads();
  // Run on a team the whole process shares, of DefaultThreads threads, kept for the next run
  // (starting threads costs more than many a pass they would share). While the team is busy
  // with another run (another thread's, or the very run a task of which calls this), the tasks
  // run on the calling thread, in order.
  static void RunShared(int ATasks, const std::function<void(int)>& ATask);
  // Runs ATask(0) .. ATask(ATasks - 1), each once, on the team and the calling thread, and
  // returns when all have ended. When tasks raise, the others still run and the first exception
  // is raised here.
  void Run(int ATasks, const std::function<void(int)>& ATask);
  // Run without the calling thread: the team starts the tasks and the caller goes on until Wait,
  // which returns when all have ended and raises the first exception of a task. With no threads
  // the tasks run here and now. One run at a time: Wait before the next Start or Run, and before
  // what the tasks use goes away.
  void Start(int ATasks, std::function<void(int)> ATask);
  void Wait();

 private:
  // Hands the run of ATasks to the team (with FLock held), starting up to AThreads threads.
  void Begin(int ATasks, const std::function<void(int)>& ATask, int AThreads);
  void Work();
  // Takes and runs tasks of the current run until none is left; call with FLock held.
  void RunTasks(std::unique_lock<std::mutex>& ALock);

  const int FMaxThreads;
  std::vector<std::thread> FThreads;
  std::mutex FLock;
  std::condition_variable FStart, FDone;
  const std::function<void(int)>* FTask = nullptr;
  // Threads of the current run that may take tasks, and those that do: a team's threads that a
  // lowered worker count leaves out stay asleep.
  int FAllowed = 0, FJoined = 0;
  // The task of a started run.
  std::function<void(int)> FStarted;
  int FTasks = 0, FNext = 0, FPending = 0;
  bool FStop = false;
  // Counts the runs begun (and the stop), so that a thread waiting for the next run without the
  // lock sees one begin.
  std::atomic<uint64_t> FBegun{0};
  // How long a thread that ran out of tasks looks for the next run before it sleeps.
  static constexpr std::chrono::microseconds kSpinTime{200};
  std::exception_ptr FError;
};

// How many parts of about equal size a pass over ACount records is worth cutting into, one per
// worker (1: not worth a thread).
int fcxRangeParts(size_t ACount);
// Runs AWork(P) for P in 0 .. AParts-1 side by side on the process's worker team (or in order on
// the calling thread while the team is busy); returns when all are done. AWork must not throw.
void fcxForParts(int AParts, const std::function<void(int)>& AWork);
// Runs AWork(APart, AFrom, ATo) for the APart-th of AParts ranges that cut [0, ACount) in order at
// multiples of AAlign, as fcxForParts runs its parts.
void fcxForRanges(size_t ACount, int AParts, size_t AAlign,
                  const std::function<void(int, size_t, size_t)>& AWork);
