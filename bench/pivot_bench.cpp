// pivot_bench: generates the group-by data set for --rows N (deterministic for --seed), loads it
// into a cube and prints one line per task as key=value pairs:
//   task=read  the time to read every value of the in-memory dataset once (the load's baseline)
//   task=load  the cube's load time, its memory per record as the cube reports it (AllocatedBytes:
//              records and dictionaries) and as the memory the open cube holds
//              (heap_bytes_per_record: the heap and the large mapped blocks, records, dictionaries
//              and everything else the cube keeps), and the process's peak resident memory
//   task=T     with --task T (or all): the pivot task T of the tasks file (--tasks FILE, by default
//              ../shared/bench/tasks.json) computed on the loaded cube, with the checksum of its
//              first measure: cells=C (non-empty cells over every level pair), sum=S, sumsq=Q
// --csv FILE and --sqlite FILE also write the rows as CSV and as SQLite table x. --from-sqlite FILE
// loads the cube from the rows of the query --sql (default "select * from x": any columns) on that
// database through platform/db instead, after the plain SQLite C API loop over table x when the
// query is the default one (task=sqlite_floor). The load line ends with nulled=N, the values the
// load read as nulls for fitting no type, and with nulled_fields=... naming each field's count,
// first value and record when N is not 0. The fields the tasks use are checked before the load.
// --threads N sets the engine's worker count (default: the cores the process may use); every line
// names it as threads=N after its task. --repeat N computes each task N times, one line each (the
// later runs show what a recomputation costs, and a profile of them is mostly the computation).
// --save-cube FILE [--level N] saves the loaded cube as a cube file (N: 0 none, 1 fastest,
// 2 default, 3 max, the default) and prints task=save; --from-cube FILE loads the cube from a
// cube file instead (task=load source=cube). --calc-filter F1,F2,... filters those fields one after
// the other to the first half of their values and prints task=calc_filter with the time of the
// filter manager's pass after each, with availability tracked (calc_ms) and without (plain_ms).
// It runs with its heap on huge pages, as the workbench does (rtlHugePageHeap.h).
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pivot_bench_data.h"
#include "bench/pivot_tasks.h"
#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlHeapReuse.h"
#include "platform/base/rtlHugePageHeap.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBQuery.h"

namespace {

struct TOptions {
  int64_t Rows = 1000000;
  uint64_t Seed = 42;
  std::string Csv;
  std::string Sqlite;
  std::string FromSqlite;
  std::string Sql = "select * from x";
  std::string SaveCube;
  std::string FromCube;
  rtl::TCompressionLevel Level = rtl::TCompressionLevel::clMax;
  std::string Task;
  std::string CalcFilter;
  std::string Tasks = "../shared/bench/tasks.json";
  int Threads = 0;
  int Repeat = 1;
};

[[noreturn]] void Usage(const std::string& AProblem) {
  std::fprintf(stderr,
               "pivot_bench: %s\n"
               "usage: pivot_bench [--rows N] [--seed S] [--csv FILE] [--sqlite FILE] "
               "[--from-sqlite FILE [--sql QUERY]] [--from-cube FILE] [--save-cube FILE [--level 0..3]] "
               "[--task T|all] [--tasks FILE] [--calc-filter F1,F2,...]"
               " [--threads N] [--repeat N]\n",
               AProblem.c_str());
  std::exit(2);
}

int64_t ParseCount(const char* AText, int64_t AMax, const char* AName) {
  char* LEnd = nullptr;
  errno = 0;
  const long long LValue = std::strtoll(AText, &LEnd, 10);
  if (errno != 0 || LEnd == AText || *LEnd != '\0' || LValue < 0 || LValue > AMax)
    Usage(std::string("bad value for ") + AName + ": " + AText);
  return LValue;
}

TOptions ParseOptions(int AArgc, char** AArgv) {
  TOptions LOptions;
  for (int I = 1; I < AArgc; ++I) {
    const std::string LArg = AArgv[I];
    if (I + 1 >= AArgc) Usage("missing value after " + LArg);
    const char* LValue = AArgv[++I];
    if (LArg == "--rows")
      LOptions.Rows = ParseCount(LValue, std::numeric_limits<int32_t>::max(), "--rows");
    else if (LArg == "--seed")
      LOptions.Seed = static_cast<uint64_t>(
          ParseCount(LValue, std::numeric_limits<int64_t>::max(), "--seed"));
    else if (LArg == "--csv")
      LOptions.Csv = LValue;
    else if (LArg == "--sqlite")
      LOptions.Sqlite = LValue;
    else if (LArg == "--from-sqlite")
      LOptions.FromSqlite = LValue;
    else if (LArg == "--sql")
      LOptions.Sql = LValue;
    else if (LArg == "--save-cube")
      LOptions.SaveCube = LValue;
    else if (LArg == "--from-cube")
      LOptions.FromCube = LValue;
    else if (LArg == "--level")
      LOptions.Level = static_cast<rtl::TCompressionLevel>(ParseCount(LValue, 3, "--level"));
    else if (LArg == "--task")
      LOptions.Task = LValue;
    else if (LArg == "--tasks")
      LOptions.Tasks = LValue;
    else if (LArg == "--calc-filter")
      LOptions.CalcFilter = LValue;
    else if (LArg == "--threads")
      LOptions.Threads = static_cast<int>(
          ParseCount(LValue, TfcxWorkerTeam::kMaxWorkers, "--threads"));
    else if (LArg == "--repeat")
      LOptions.Repeat = static_cast<int>(ParseCount(LValue, 1000, "--repeat"));
    else
      Usage("unknown option " + LArg);
  }
  return LOptions;
}

// One output line: "task=ATask threads=N " and the formatted rest.
__attribute__((format(printf, 2, 3))) void PrintLine(const char* ATask, const char* AFormat, ...) {
  std::printf("task=%s threads=%d ", ATask, TfcxWorkerTeam::WorkerCount());
  va_list LArgs;
  va_start(LArgs, AFormat);
  std::vprintf(AFormat, LArgs);
  va_end(LArgs);
  std::fflush(stdout);
}

double MillisecondsOf(const std::function<void()>& AWork) {
  const auto LStart = std::chrono::steady_clock::now();
  AWork();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LStart)
      .count();
}

// Bytes the allocator has handed out and not taken back, and the large blocks the cube maps
// itself.
size_t HeapInUse() {
  const struct mallinfo2 LInfo = mallinfo2();
  return LInfo.uordblks + LInfo.hblkhd + fcxMappedBytes();
}

double PeakRssMb() {
  rusage LUsage{};
  getrusage(RUSAGE_SELF, &LUsage);
  return static_cast<double>(LUsage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The selected tasks of the tasks file, in its order; none without --task.
std::vector<TPivotTask> SelectedTasks(const TOptions& AOptions) {
  if (AOptions.Task.empty()) return {};
  std::vector<TPivotTask> LTasks = LoadPivotTasks(AOptions.Tasks);
  if (AOptions.Task == "all") return LTasks;
  for (TPivotTask& LTask : LTasks)
    if (LTask.Name == AOptions.Task) return {std::move(LTask)};
  throw std::runtime_error("no task " + AOptions.Task + " in " + AOptions.Tasks);
}

void RunTasks(TfcxCube& ACube, const std::vector<TPivotTask>& ATasks, double ALoadMs,
              int ARepeat) {
  for (const TPivotTask& LTask : ATasks)
    for (int R = 0; R < ARepeat; ++R) {
      const TPivotResult LResult = RunPivotTask(ACube, LTask);
      const std::string LFilterMs =
          LTask.Filters.empty() ? std::string() : " filter_ms=" + std::to_string(LResult.FilterMs);
      PrintLine(LTask.Name.c_str(),
                "rows=%d load_ms=%.1f compute_ms=%.1f cells=%lld sum=%.17g sumsq=%.17g "
                "peak_rss_mb=%.1f%s\n",
                ACube.RecordsCount(), ALoadMs, LResult.ComputeMs,
                static_cast<long long>(LResult.Cells), LResult.Sum, LResult.SumSq, PeakRssMb(),
                LFilterMs.c_str());
    }
}

// Every field the tasks use is a column of the open dataset ADataSet.
void CheckTaskFields(const rtl::TDataSet& ADataSet, const std::vector<TPivotTask>& ATasks,
                     const std::string& ATasksFile) {
  for (const TPivotTask& LTask : ATasks)
    for (const std::string& LName : PivotTaskFields(LTask))
      if (ADataSet.FindField(LName) == nullptr)
        throw std::runtime_error("task " + LTask.Name + " of " + ATasksFile +
                                 ": the rows have no field \"" + LName + "\"");
}

// Writes the cube file of --save-cube and prints its line.
void SaveCube(TfcxCube& ACube, const TOptions& AOptions) {
  ACube.SetCubeFileCompressionLevel(AOptions.Level);
  const double LMs = MillisecondsOf([&] { ACube.SaveToFile(AOptions.SaveCube); });
  const double LBytes = static_cast<double>(std::filesystem::file_size(AOptions.SaveCube));
  PrintLine("save", "rows=%d level=%d save_ms=%.1f bytes=%.0f mb_per_s=%.1f peak_rss_mb=%.1f\n",
            ACube.RecordsCount(), static_cast<int>(AOptions.Level), LMs, LBytes,
            LMs > 0 ? LBytes / 1e3 / LMs : 0.0, PeakRssMb());
}

void CalcFilter(TfcxCube& ACube, const std::string& AFields) {
  std::vector<std::string> LFields;
  for (size_t LStart = 0; LStart <= AFields.size();) {
    const size_t LEnd = std::min(AFields.find(',', LStart), AFields.size());
    LFields.push_back(AFields.substr(LStart, LEnd - LStart));
    LStart = LEnd + 1;
  }
  for (const TCalcFilterTime& LTime : TimeCalcFilter(ACube, LFields))
    PrintLine("calc_filter", "rows=%d fields=%d good=%d calc_ms=%.1f plain_ms=%.1f\n",
              ACube.RecordsCount(), LTime.FilteredFields, LTime.GoodRecords, LTime.AvailableMs,
              LTime.PlainMs);
  std::fflush(stdout);
}

// Prints the load line of an opened cube, saves it when asked and runs ATasks on it; false when
// the cube did not load. AHeapBefore is HeapInUse before the load. AAfterLoad, when set, runs
// once the load line is out (the generated rows are dropped there: the cube holds what the tasks
// read, and at 10^8 rows the rows would crowd it out of memory).
bool ReportCube(TfcxCube& ACube, double ALoadMs, size_t AHeapBefore, const char* ASource,
                const TOptions& AOptions, const std::vector<TPivotTask>& ATasks,
                const std::function<void()>& AAfterLoad = {}) {
  const int LRecords = ACube.RecordsCount();
  if (!ACube.Active()) {
    std::fprintf(stderr, "pivot_bench: the cube did not load (%d fields, %d records)\n",
                 ACube.Fields().Count(), LRecords);
    return false;
  }
  const auto LPerRecord = [LRecords](size_t ABytes) {
    return LRecords > 0 ? static_cast<double>(ABytes) / static_cast<double>(LRecords) : 0.0;
  };
  const TfcxLoadReport& LReport = ACube.LoadReport();
  const std::string LNulled =
      LReport.Empty() ? std::string() : " nulled_fields=" + LReport.Text();
  PrintLine(
      "load",
      "rows=%d load_ms=%.1f bytes_per_record=%.2f heap_bytes_per_record=%.2f "
      "peak_rss_mb=%.1f source=%s nulled=%lld%s\n",
      LRecords, ALoadMs, LPerRecord(ACube.AllocatedBytes()), LPerRecord(HeapInUse() - AHeapBefore),
      PeakRssMb(), ASource, static_cast<long long>(LReport.NulledCount()), LNulled.c_str());
  if (AAfterLoad) AAfterLoad();
  if (!AOptions.SaveCube.empty()) SaveCube(ACube, AOptions);
  if (!AOptions.CalcFilter.empty()) CalcFilter(ACube, AOptions.CalcFilter);
  RunTasks(ACube, ATasks, ALoadMs, AOptions.Repeat);
  return true;
}

// Opens a cube over ADataSet, once the tasks' fields are checked, and reports it.
bool LoadCube(rtl::TDataSet& ADataSet, const char* ASource, const TOptions& AOptions,
              const std::vector<TPivotTask>& ATasks,
              const std::function<void()>& AAfterLoad = {}) {
  if (!ADataSet.Active()) ADataSet.Open();
  CheckTaskFields(ADataSet, ATasks, AOptions.Tasks);
  const size_t LHeapBefore = HeapInUse();
  TfcxDBDataSet LRows;
  LRows.SetDataSet(&ADataSet);
  TfcxDataSource LSource;
  LSource.SetDataSet(&LRows);
  TfcxCube LCube;
  LCube.SetDataSource(&LSource);
  LCube.SetCubeSource(fccs_DataSource);
  const double LMs = MillisecondsOf([&] { LCube.Open(); });
  return ReportCube(LCube, LMs, LHeapBefore, ASource, AOptions, ATasks, AAfterLoad);
}

bool FromCube(const TOptions& AOptions, const std::vector<TPivotTask>& ATasks) {
  const size_t LHeapBefore = HeapInUse();
  TfcxCube LCube;
  const double LMs = MillisecondsOf([&] { LCube.LoadFromFile(AOptions.FromCube); });
  return ReportCube(LCube, LMs, LHeapBefore, "cube", AOptions, ATasks);
}

bool FromMemory(const TOptions& AOptions, const std::vector<TPivotTask>& ATasks) {
  rtl::TMemDataSet LData;
  FillPivotDataSet(LData, AOptions.Rows, AOptions.Seed);
  double LChecksum = 0;
  int64_t LRows = 0;
  const double LMs = MillisecondsOf([&] { LRows = ReadPivotDataSet(LData, LChecksum); });
  PrintLine("read", "rows=%lld read_ms=%.1f checksum=%.6f\n", static_cast<long long>(LRows),
            LMs, LChecksum);
  return LoadCube(LData, "mem", AOptions, ATasks, [&LData] { LData.EmptyDataSet(); });
}

bool FromSqlite(const TOptions& AOptions, const std::vector<TPivotTask>& ATasks) {
  // Connected first: a missing file is refused before the floor loop could create it.
  rtl::TDBConnection LConnection;
  LConnection.SetDriverName("SQLite");
  LConnection.Params().SetValues("Database", AOptions.FromSqlite);
  LConnection.Open();
  if (AOptions.Sql == TOptions().Sql) {
    double LChecksum = 0;
    int64_t LRows = 0;
    const double LMs =
        MillisecondsOf([&] { LRows = ReadPivotSqlite(AOptions.FromSqlite, LChecksum); });
    PrintLine("sqlite_floor", "rows=%lld floor_ms=%.1f checksum=%.6f\n",
              static_cast<long long>(LRows), LMs, LChecksum);
  }
  rtl::TDBQuery LQuery;
  LQuery.SetConnection(&LConnection);
  LQuery.SetSQL(AOptions.Sql);
  return LoadCube(LQuery, "sqlite", AOptions, ATasks);
}

}  // namespace

int main(int AArgc, char** AArgv) {
  rtl::UseHugePageHeap(AArgv);
  rtl::KeepFreedHeapMemory();
  const TOptions LOptions = ParseOptions(AArgc, AArgv);
  if (LOptions.Threads > 0) TfcxWorkerTeam::SetWorkerCount(LOptions.Threads);
  try {
    const std::vector<TPivotTask> LTasks = SelectedTasks(LOptions);
    if (!LOptions.Csv.empty()) {
      const double LMs =
          MillisecondsOf([&] { WritePivotCsv(LOptions.Csv, LOptions.Rows, LOptions.Seed); });
      PrintLine("write_csv", "rows=%lld write_ms=%.1f\n",
                static_cast<long long>(LOptions.Rows), LMs);
    }
    if (!LOptions.Sqlite.empty()) {
      const double LMs =
          MillisecondsOf([&] { WritePivotSqlite(LOptions.Sqlite, LOptions.Rows, LOptions.Seed); });
      PrintLine("write_sqlite", "rows=%lld write_ms=%.1f\n",
                static_cast<long long>(LOptions.Rows), LMs);
    }
    std::fflush(stdout);
    const bool LOk = !LOptions.FromCube.empty()    ? FromCube(LOptions, LTasks)
                     : !LOptions.FromSqlite.empty() ? FromSqlite(LOptions, LTasks)
                                                    : FromMemory(LOptions, LTasks);
    return LOk ? 0 : 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "pivot_bench: %s\n", E.what());
    return 1;
  }
}
