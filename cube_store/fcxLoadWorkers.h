// A team of threads that a cube load uses to work on its fields side by side: the fields'
// dictionaries and record slots are independent of one another, so each task works on one field.
// The team belongs to the load that made it; the threads start on the first run that has work for
// them and end with the team.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TfcxLoadWorkers {
 public:
  // At most AThreads threads besides the caller's (0: the caller does every task).
  explicit TfcxLoadWorkers(int AThreads);
  TfcxLoadWorkers(const TfcxLoadWorkers&) = delete;
  TfcxLoadWorkers& operator=(const TfcxLoadWorkers&) = delete;
  ~TfcxLoadWorkers();

  // The threads a load may use besides its own: one less than the machine's cores.
  static int DefaultThreads();
  // Runs ATask(0) .. ATask(ATasks - 1), each once, on the team and the calling thread, and
  // returns when all have ended. When tasks raise, the others still run and the first exception
  // is raised here.
  void Run(int ATasks, const std::function<void(int)>& ATask);

 private:
  void Work();
  // Takes and runs tasks of the current run until none is left; call with FLock held.
  void RunTasks(std::unique_lock<std::mutex>& ALock);

  const int FMaxThreads;
  std::vector<std::thread> FThreads;
  std::mutex FLock;
  std::condition_variable FStart, FDone;
  const std::function<void(int)>* FTask = nullptr;
  int FTasks = 0, FNext = 0, FPending = 0;
  bool FStop = false;
  std::exception_ptr FError;
};
