// pivot_bench: generates the group-by data set for --rows N (deterministic for --seed), loads it
// into a cube and prints one line per task as key=value pairs:
//   task=read  the time to read every value of the in-memory dataset once (the load's baseline)
//   task=load  the cube's load time, its memory per record as the cube reports it (AllocatedBytes:
//              records and dictionaries) and as the memory the open cube holds
//              (heap_bytes_per_record: the heap and the large mapped blocks, records, dictionaries
//              and everything else the cube keeps), and the process's peak resident memory
// --csv FILE and --sqlite FILE also write the rows as CSV and as SQLite table x. --from-sqlite FILE
// loads the cube from table x of that database through platform/db instead, after the plain
// SQLite C API loop over the same table (task=sqlite_floor).
#include <malloc.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "bench/pivot_bench_data.h"
#include "cube_store/fcxCube.h"
#include "cube_store/fcxLargeArray.h"
#include "cube_store/fcxDataSet.h"
#include "cube_store/fcxDataSource.h"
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
};

[[noreturn]] void Usage(const std::string& AProblem) {
  std::fprintf(stderr,
               "pivot_bench: %s\n"
               "usage: pivot_bench [--rows N] [--seed S] [--csv FILE] [--sqlite FILE] "
               "[--from-sqlite FILE]\n",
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
    else
      Usage("unknown option " + LArg);
  }
  return LOptions;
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

// Opens a cube over ADataSet and prints the load line; false when the cube did not load.
bool LoadCube(rtl::TDataSet& ADataSet, const char* ASource) {
  const size_t LHeapBefore = HeapInUse();
  TfcxDBDataSet LRows;
  LRows.SetDataSet(&ADataSet);
  TfcxDataSource LSource;
  LSource.SetDataSet(&LRows);
  TfcxCube LCube;
  LCube.SetDataSource(&LSource);
  LCube.SetCubeSource(fccs_DataSource);
  const double LMs = MillisecondsOf([&] { LCube.Open(); });
  const int LRecords = LCube.RecordsCount();
  if (!LCube.Active() || LCube.Fields().Count() != 9) {
    std::fprintf(stderr, "pivot_bench: the cube did not load (%d fields, %d records)\n",
                 LCube.Fields().Count(), LRecords);
    return false;
  }
  const auto LPerRecord = [LRecords](size_t ABytes) {
    return LRecords > 0 ? static_cast<double>(ABytes) / static_cast<double>(LRecords) : 0.0;
  };
  std::printf(
      "task=load rows=%d load_ms=%.1f bytes_per_record=%.2f heap_bytes_per_record=%.2f "
      "peak_rss_mb=%.1f source=%s\n",
      LRecords, LMs, LPerRecord(LCube.AllocatedBytes()), LPerRecord(HeapInUse() - LHeapBefore),
      PeakRssMb(), ASource);
  return true;
}

bool FromMemory(const TOptions& AOptions) {
  rtl::TMemDataSet LData;
  FillPivotDataSet(LData, AOptions.Rows, AOptions.Seed);
  double LChecksum = 0;
  int64_t LRows = 0;
  const double LMs = MillisecondsOf([&] { LRows = ReadPivotDataSet(LData, LChecksum); });
  std::printf("task=read rows=%lld read_ms=%.1f checksum=%.6f\n", static_cast<long long>(LRows),
              LMs, LChecksum);
  return LoadCube(LData, "mem");
}

bool FromSqlite(const TOptions& AOptions) {
  double LChecksum = 0;
  int64_t LRows = 0;
  const double LMs =
      MillisecondsOf([&] { LRows = ReadPivotSqlite(AOptions.FromSqlite, LChecksum); });
  std::printf("task=sqlite_floor rows=%lld floor_ms=%.1f checksum=%.6f\n",
              static_cast<long long>(LRows), LMs, LChecksum);
  rtl::TDBConnection LConnection;
  LConnection.SetDriverName("SQLite");
  LConnection.Params().SetValues("Database", AOptions.FromSqlite);
  LConnection.Open();
  rtl::TDBQuery LQuery;
  LQuery.SetConnection(&LConnection);
  LQuery.SetSQL("select * from x");
  return LoadCube(LQuery, "sqlite");
}

}  // namespace

int main(int AArgc, char** AArgv) {
  const TOptions LOptions = ParseOptions(AArgc, AArgv);
  try {
    if (!LOptions.Csv.empty()) {
      const double LMs =
          MillisecondsOf([&] { WritePivotCsv(LOptions.Csv, LOptions.Rows, LOptions.Seed); });
      std::printf("task=write_csv rows=%lld write_ms=%.1f\n",
                  static_cast<long long>(LOptions.Rows), LMs);
    }
    if (!LOptions.Sqlite.empty()) {
      const double LMs =
          MillisecondsOf([&] { WritePivotSqlite(LOptions.Sqlite, LOptions.Rows, LOptions.Seed); });
      std::printf("task=write_sqlite rows=%lld write_ms=%.1f\n",
                  static_cast<long long>(LOptions.Rows), LMs);
    }
    std::fflush(stdout);
    const bool LOk = LOptions.FromSqlite.empty() ? FromMemory(LOptions) : FromSqlite(LOptions);
    return LOk ? 0 : 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "pivot_bench: %s\n", E.what());
    return 1;
  }
}
