// Reading rows through the dataset interface: the in-memory dataset, a query on SQLite, and the
// floor, a plain loop over the SQLite C API that reads every column once; on PostgreSQL too when
// the test server's variables are set (scripts/pg-test-server), against a plain libpq loop. The
// data has the group-by benchmark's shape: id1, id2, id3 texts ("id001", "id0000012345") of
// cardinality 100, 100 and N/100; id4, id5, id6 integers of the same cardinalities; v1 in 1..5, v2
// in 1..15, v3 a float. N is 10^6, or TESSAR_BENCH_ROWS.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/data/rtlMemDataSet.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBQuery.h"

namespace {

using namespace rtl;

// Text in the variable that does not start with a number gives 0 through atoll, and the stores are
// then made with no rows.
int64_t RowCount() {
  const char* rows = std::getenv("TESSAR_BENCH_ROWS");
  return rows != nullptr ? std::atoll(rows) : 1000000;
}

struct TRow {
  // Each buffer holds its longest text and the closing null: "id100" takes 6 of 8 bytes, and "id"
  // with ten digits takes 13 of 24.
  char Id1[8], Id2[8], Id3[24];
  int64_t Id4, Id5, Id6, V1, V2;
  double V3;
};

// A deterministic generator (splitmix64) of the rows.
class TRows {
 public:
  // At least 1, because Draw divides by this value: 50 rows give 1, 10^6 rows give 10000.
  explicit TRows(int64_t ACount) : FCount(ACount), FLarge(std::max<int64_t>(ACount / 100, 1)) {}
  // Takes nine draws from one running state, so a row depends on how many were made before it.
  // Adding, dropping or reordering a draw changes all the data that follows.
  void Make(TRow& ARow) {
    std::snprintf(ARow.Id1, sizeof ARow.Id1, "id%03d", static_cast<int>(Draw(100)));
    std::snprintf(ARow.Id2, sizeof ARow.Id2, "id%03d", static_cast<int>(Draw(100)));
    std::snprintf(ARow.Id3, sizeof ARow.Id3, "id%010lld", static_cast<long long>(Draw(FLarge)));
    ARow.Id4 = Draw(100);
    ARow.Id5 = Draw(100);
    ARow.Id6 = Draw(FLarge);
    ARow.V1 = Draw(5);
    ARow.V2 = Draw(15);
    // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1. Scaling by
    // 100e6, rounding and dividing by 1e6 leaves a value from 0 to 100 with six decimals: 0.5
    // becomes 50.0.
    ARow.V3 = std::round(static_cast<double>(Next() >> 11) / 9007199254740992.0 * 100e6) / 1e6;
  }
  int64_t Count() const { return FCount; }

 private:
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The remainder plus one gives 1..AMax: with AMax 5, a raw 12 leaves 2 and returns 3. AMax must
  // be positive.
  int64_t Draw(int64_t AMax) {
    return static_cast<int64_t>(Next() % static_cast<uint64_t>(AMax)) + 1;
  }

  int64_t FCount;
  int64_t FLarge;
  // Every generator starts from the same state, so the three stores, each filled by its own TRows,
  // receive identical rows and their checksums can be compared.
  uint64_t FState = 42;
};

// Shared by SQLite and PostgreSQL. The column order matters: the inserts, the COPY lines and the
// column numbers in BM_PgFloor all rely on texts first, then five integers, then the float.
const char* const kCreate =
    "create table x(id1 varchar(5), id2 varchar(5), id3 varchar(12), id4 integer, id5 integer, "
    "id6 integer, v1 integer, v2 integer, v3 double precision)";

void Check(bool AOk, const char* AWhat) {
  if (!AOk) throw std::runtime_error(AWhat);
}

// The data, made once: in memory, in an SQLite file, and on PostgreSQL when available.
struct TData {
  std::filesystem::path Dir;
  std::string SqlitePath;
  std::string PgConnInfo;
  std::unique_ptr<TMemDataSet> Mem;
  // Read once, before the constructor body runs, so each Make method fills its store with the same
  // number of rows.
  int64_t Rows = RowCount();

  TData() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessar-bench.XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable buffer,
    // and Dir can be set only after the call.
    Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    Dir = pattern;
    SqlitePath = (Dir / "bench.db").string();
    MakeMem();
    MakeSqlite();
    MakePg();
  }
  ~TData() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }

  void MakeMem() {
    Mem = std::make_unique<TMemDataSet>();
    for (const char* name : {"id1", "id2", "id3"}) Mem->AddFieldDef(name, ftString);
    for (const char* name : {"id4", "id5", "id6", "v1", "v2"}) Mem->AddFieldDef(name, ftInteger);
    Mem->AddFieldDef("v3", ftFloat);
    Mem->CreateDataSet();
    Mem->ReserveRecords(Rows);
    TRows rows(Rows);
    TRow row;
    for (int64_t i = 0; i < Rows; ++i) {
      rows.Make(row);
      Mem->Append();
      Mem->SetText(0, row.Id1);
      Mem->SetText(1, row.Id2);
      Mem->SetText(2, row.Id3);
      const int64_t ints[] = {row.Id4, row.Id5, row.Id6, row.V1, row.V2};
      // Fields count from 0 here: texts are 0 to 2, these integers 3 to 7, and v3 is 8.
      for (int f = 0; f < 5; ++f) Mem->SetInt64(3 + f, ints[f]);
      Mem->SetDouble(8, row.V3);
      Mem->Post();
    }
  }

  void MakeSqlite() {
    sqlite3* db = nullptr;
    Check(sqlite3_open(SqlitePath.c_str(), &db) == SQLITE_OK, "sqlite3_open");
    Check(sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) == SQLITE_OK, "create");
    // One transaction around all the inserts; otherwise SQLite would commit each row on its own,
    // and filling the file would take far longer.
    Check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "insert into x values(?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr) ==
              SQLITE_OK,
          "prepare");
    TRows rows(Rows);
    TRow row;
    for (int64_t i = 0; i < Rows; ++i) {
      rows.Make(row);
      // Parameters count from 1, so the integers land on 4 to 8 and v3 on 9. The length -1 reads
      // up to the null, and SQLITE_TRANSIENT makes SQLite copy the text, since row is overwritten
      // on the next pass.
      sqlite3_bind_text(insert, 1, row.Id1, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, row.Id2, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, row.Id3, -1, SQLITE_TRANSIENT);
      const int64_t ints[] = {row.Id4, row.Id5, row.Id6, row.V1, row.V2};
      for (int f = 0; f < 5; ++f) sqlite3_bind_int64(insert, 4 + f, ints[f]);
      sqlite3_bind_double(insert, 9, row.V3);
      Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    // Finalized before the close, because sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
    sqlite3_close(db);
  }

  void MakePg() {
    const char* host = std::getenv("TESSAR_PG_HOST");
    const char* port = std::getenv("TESSAR_PG_PORT");
    const char* user = std::getenv("TESSAR_PG_USER");
    const char* dbname = std::getenv("TESSAR_PG_DBNAME");
    // Leaving PgConnInfo empty is the signal by which the PostgreSQL benchmarks skip themselves.
    // All four variables must be set.
    if (host == nullptr || port == nullptr || user == nullptr || dbname == nullptr) return;
    PgConnInfo =
        std::string("host=") + host + " port=" + port + " user=" + user + " dbname=" + dbname;
    PGconn* conn = PQconnectdb(PgConnInfo.c_str());
    Check(PQstatus(conn) == CONNECTION_OK, "PQconnectdb");
    // The table stays on the server after a run, so one left from before has to go before the
    // create.
    PQclear(PQexec(conn, "drop table if exists x"));
    PQclear(PQexec(conn, kCreate));
    PGresult* copy = PQexec(conn, "copy x from stdin");
    Check(PQresultStatus(copy) == PGRES_COPY_IN, "copy");
    PQclear(copy);
    TRows rows(Rows);
    TRow row;
    char line[160];
    for (int64_t i = 0; i < Rows; ++i) {
      rows.Make(row);
      // One row in COPY's text format: tabs between columns, a newline at the end. %.17g keeps
      // enough digits for the server to read back the same double. The returned size leaves out
      // the null, which must not be sent.
      const int size =
          std::snprintf(line, sizeof line, "%s\t%s\t%s\t%lld\t%lld\t%lld\t%lld\t%lld\t%.17g\n",
                        row.Id1, row.Id2, row.Id3, static_cast<long long>(row.Id4),
                        static_cast<long long>(row.Id5), static_cast<long long>(row.Id6),
                        static_cast<long long>(row.V1), static_cast<long long>(row.V2), row.V3);
      Check(PQputCopyData(conn, line, size) == 1, "copy data");
    }
    Check(PQputCopyEnd(conn, nullptr) == 1, "copy end");
    // Ending the copy only sends the end marker; whether the server accepted the rows shows in
    // this result.
    PGresult* done = PQgetResult(conn);
    Check(PQresultStatus(done) == PGRES_COMMAND_OK, "copy result");
    PQclear(done);
    // Gives the planner current statistics for the freshly loaded table.
    PQclear(PQexec(conn, "analyze x"));
    PQfinish(conn);
  }
};

TData& Data() {
  // Built on the first call, which each benchmark makes before its timed loop, so creating the
  // stores is not measured. It is destroyed at program exit, which removes the directory.
  static TData data;
  return data;
}

// Every value of every row through the fields; the checksum keeps the reads.
int64_t ScanDataSet(TDataSet& ADataSet, double& AChecksum) {
  const int count = ADataSet.FieldCount();
  std::vector<TField*> fields;
  for (int i = 0; i < count; ++i) fields.push_back(ADataSet.Fields(i));
  // One Variant per column, kept for the whole scan instead of being constructed again for each
  // value.
  std::vector<Variant> values(count);
  int64_t rows = 0;
  for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
    for (int i = 0; i < count; ++i) {
      Variant& v = values[i];
      fields[i]->GetValue(v);
      switch (v.VarType()) {
        case varString: AChecksum += static_cast<double>(v.RawString().size()); break;
        case varDouble: AChecksum += v.RawDouble(); break;
        case varNull: break;
        default: AChecksum += static_cast<double>(v.RawInt64()); break;
      }
    }
    ++rows;
  }
  return rows;
}

void Report(benchmark::State& AState, int64_t ARows, double AChecksum) {
  // ARows is the count of a single pass; the flag multiplies it by the iterations and divides by
  // the time. 10^6 rows in 10 iterations over 2 s report 5 x 10^6 rows/s.
  AState.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(ARows), benchmark::Counter::kIsIterationInvariantRate);
  AState.counters["checksum"] = AChecksum;
}

void BM_MemDataSet(benchmark::State& AState) {
  TMemDataSet& mem = *Data().Mem;
  int64_t rows = 0;
  double checksum = 0;
  for (auto _ : AState) {
    checksum = 0;
    rows = ScanDataSet(mem, checksum);
  }
  Report(AState, rows, checksum);
}

void BM_QueryDataSet(benchmark::State& AState, const char* ADriver) {
  TDBConnection connection;
  connection.SetDriverName(ADriver);
  if (std::string(ADriver) == "SQLite") {
    connection.Params().SetValues("Database", Data().SqlitePath);
  } else {
    if (Data().PgConnInfo.empty()) {
      AState.SkipWithError("no PostgreSQL test server (scripts/pg-test-server)");
      return;
    }
    // The variables are present here, since PgConnInfo is filled only when all four were found.
    connection.Params().SetValues("Server", std::getenv("TESSAR_PG_HOST"));
    connection.Params().SetValues("Port", std::getenv("TESSAR_PG_PORT"));
    connection.Params().SetValues("User_Name", std::getenv("TESSAR_PG_USER"));
    connection.Params().SetValues("Database", std::getenv("TESSAR_PG_DBNAME"));
  }
  connection.Open();
  TDBQuery query;
  query.SetConnection(&connection);
  query.SetSQL("select * from x");
  int64_t rows = 0;
  double checksum = 0;
  for (auto _ : AState) {
    checksum = 0;
    // Opening and closing are timed with the scan, as the floors time their own prepare or
    // execute. The connection is opened once, outside the loop.
    query.Open();
    rows = ScanDataSet(query, checksum);
    query.Close();
  }
  Report(AState, rows, checksum);
}

void BM_SqliteFloor(benchmark::State& AState) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(Data().SqlitePath.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  int64_t rows = 0;
  double checksum = 0;
  for (auto _ : AState) {
    checksum = 0;
    rows = 0;
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "select * from x", -1, &select, nullptr) == SQLITE_OK, "prepare");
    const int count = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < count; ++c) {
        switch (sqlite3_column_type(select, c)) {
          case SQLITE_INTEGER:
            checksum += static_cast<double>(sqlite3_column_int64(select, c));
            break;
          case SQLITE_FLOAT: checksum += sqlite3_column_double(select, c); break;
          case SQLITE_TEXT:
            // Called for its effect: the value is fetched as UTF-8 text first, so that the byte
            // count below refers to that form.
            sqlite3_column_text(select, c);
            checksum += sqlite3_column_bytes(select, c);
            break;
          default: break;
        }
      }
      ++rows;
    }
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  Report(AState, rows, checksum);
}

// libpq with the result on the client, every value taken as text and numbers parsed.
void BM_PgFloor(benchmark::State& AState) {
  if (Data().PgConnInfo.empty()) {
    AState.SkipWithError("no PostgreSQL test server (scripts/pg-test-server)");
    return;
  }
  PGconn* conn = PQconnectdb(Data().PgConnInfo.c_str());
  Check(PQstatus(conn) == CONNECTION_OK, "PQconnectdb");
  int64_t rows = 0;
  double checksum = 0;
  for (auto _ : AState) {
    checksum = 0;
    PGresult* result = PQexec(conn, "select * from x");
    Check(PQresultStatus(result) == PGRES_TUPLES_OK, "select");
    rows = PQntuples(result);
    const int count = PQnfields(result);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < count; ++c) {
        const char* text = PQgetvalue(result, r, c);
        const int size = PQgetlength(result, r, c);
        // The position decides how a value is read, following kCreate: 0 to 2 are texts, 3 to 7
        // integers, 8 the float.
        if (c < 3) {
          checksum += size;
        } else if (c < 8) {
          int64_t value = 0;
          std::from_chars(text, text + size, value);
          checksum += static_cast<double>(value);
        } else {
          double value = 0;
          std::from_chars(text, text + size, value);
          checksum += value;
        }
      }
    }
    // Frees the whole result; the pointers from PQgetvalue point into it and are invalid
    // afterwards.
    PQclear(result);
  }
  PQfinish(conn);
  Report(AState, rows, checksum);
}

BENCHMARK(BM_MemDataSet)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SqliteFloor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_QueryDataSet, SQLite, "SQLite")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PgFloor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_QueryDataSet, PG, "PG")->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
