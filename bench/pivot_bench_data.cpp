/*
 * Produces a repeatable stream of nine-column benchmark rows, stores it in an in-memory dataset, a
 * CSV file or an SQLite table, and reads the dataset or the table back with a checksum. Each
 * writer builds its own generator from the row count and seed and pulls one row at a time, so
 * equal arguments give the same rows in every destination. The count matters as much as the seed,
 * since it sets the range of two columns. The readers share one checksum rule: numbers add their
 * value, text its length, nulls nothing.
 */
#include "bench/pivot_bench_data.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

const char* const kPivotColumns[9] = {"id1", "id2", "id3", "id4", "id5",
                                      "id6", "v1",  "v2",  "v3"};

// FLarge is the range for id3 and id6: 1000000 rows give 10000, about 100 rows per value. Below
// 100 rows the division yields 0, so the range is raised to 1.
TPivotRows::TPivotRows(int64_t ACount, uint64_t ASeed)
    : FCount(ACount), FLarge(std::max<int64_t>(ACount / 100, 1)), FState(ASeed) {}

// splitmix64: fast, and the same sequence everywhere for a seed.
uint64_t TPivotRows::Random() {
  // FState only ever advances by this odd step, wrapping modulo 2^64; the mixing below works on
  // the copy z and is not fed back. A seed of 0 therefore works like any other.
  uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Every column draws from the one random state, in this order. Adding, removing or moving a draw
// changes the values after it for the same seed, and with them any checksum computed from the
// rows.
void TPivotRows::Next(TPivotRow& ARow) {
  std::snprintf(ARow.Id1, sizeof ARow.Id1, "id%03d", static_cast<int>(Draw(100)));
  std::snprintf(ARow.Id2, sizeof ARow.Id2, "id%03d", static_cast<int>(Draw(100)));
  std::snprintf(ARow.Id3, sizeof ARow.Id3, "id%010lld", static_cast<long long>(Draw(FLarge)));
  ARow.Id4 = Draw(100);
  ARow.Id5 = Draw(100);
  ARow.Id6 = Draw(FLarge);
  ARow.V1 = Draw(5);
  ARow.V2 = Draw(15);
  // 53 random bits as a fraction of 1, cut to 6 decimals below 100.
  const double LFraction = static_cast<double>(Random() >> 11) / 9007199254740992.0;
  // A fraction of 0.123456789 becomes 12345678 after the floor, then 12.345678. The fraction stays
  // below 1, so the largest result is 99.999999.
  ARow.V3 = std::floor(LFraction * 1e8) / 1e6;
}

void FillPivotDataSet(rtl::TMemDataSet& ADataSet, int64_t ACount, uint64_t ASeed) {
  ADataSet.AddFieldDef("id1", rtl::ftString, 5);
  ADataSet.AddFieldDef("id2", rtl::ftString, 5);
  ADataSet.AddFieldDef("id3", rtl::ftString, 12);
  // Indexes 3 to 7 are id4 to v2, the integer columns. Fields must be defined in column order,
  // because the loop below sets them by position.
  for (int I = 3; I < 8; ++I) ADataSet.AddFieldDef(kPivotColumns[I], rtl::ftInteger);
  ADataSet.AddFieldDef("v3", rtl::ftFloat);
  ADataSet.CreateDataSet();
  ADataSet.ReserveRecords(ACount);
  TPivotRows LRows(ACount, ASeed);
  TPivotRow LRow;
  for (int64_t R = 0; R < ACount; ++R) {
    LRows.Next(LRow);
    ADataSet.Append();
    ADataSet.SetText(0, LRow.Id1);
    ADataSet.SetText(1, LRow.Id2);
    ADataSet.SetText(2, LRow.Id3);
    const int64_t LInts[] = {LRow.Id4, LRow.Id5, LRow.Id6, LRow.V1, LRow.V2};
    for (int F = 0; F < 5; ++F) ADataSet.SetInt64(3 + F, LInts[F]);
    ADataSet.SetDouble(8, LRow.V3);
    ADataSet.Post();
  }
}

void WritePivotCsv(const std::string& AFileName, int64_t ACount, uint64_t ASeed) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> LFile(std::fopen(AFileName.c_str(), "wb"),
                                                        &std::fclose);
  if (LFile == nullptr) throw std::runtime_error("cannot create " + AFileName);
  std::vector<char> LBuffer(1 << 20);
  std::setvbuf(LFile.get(), LBuffer.data(), _IOFBF, LBuffer.size());
  std::fputs("id1,id2,id3,id4,id5,id6,v1,v2,v3\n", LFile.get());
  TPivotRows LRows(ACount, ASeed);
  TPivotRow LRow;
  for (int64_t R = 0; R < ACount; ++R) {
    LRows.Next(LRow);
    // Text needs no quoting, as it is just "id" and digits; six decimals are all that V3 has.
    std::fprintf(LFile.get(), "%s,%s,%s,%lld,%lld,%lld,%lld,%lld,%.6f\n", LRow.Id1, LRow.Id2,
                 LRow.Id3, static_cast<long long>(LRow.Id4), static_cast<long long>(LRow.Id5),
                 static_cast<long long>(LRow.Id6), static_cast<long long>(LRow.V1),
                 static_cast<long long>(LRow.V2), LRow.V3);
  }
  // The fprintf results are not checked in the loop, but a failure stays set in the stream's error
  // flag. Flushing first pushes out the last buffered rows, so their failure is caught too.
  if (std::fflush(LFile.get()) != 0 || std::ferror(LFile.get()))
    throw std::runtime_error("cannot write " + AFileName);
}

namespace {

class TSqlite {
 public:
  explicit TSqlite(const std::string& AFileName) {
    if (sqlite3_open(AFileName.c_str(), &FDb) != SQLITE_OK) Fail("cannot open " + AFileName);
  }
  ~TSqlite() { sqlite3_close(FDb); }
  TSqlite(const TSqlite&) = delete;
  TSqlite& operator=(const TSqlite&) = delete;

  sqlite3* Db() const { return FDb; }
  void Exec(const char* ASql) {
    if (sqlite3_exec(FDb, ASql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(ASql);
  }
  // The caller owns the statement and must finalize it before the connection closes, since
  // sqlite3_close refuses while one is open. Callers hold it in a TStatement declared after the
  // TSqlite, which is destroyed first.
  sqlite3_stmt* Prepare(const char* ASql) {
    sqlite3_stmt* LStatement = nullptr;
    if (sqlite3_prepare_v2(FDb, ASql, -1, &LStatement, nullptr) != SQLITE_OK) Fail(ASql);
    return LStatement;
  }
  // Call it right after the failing call: sqlite3_errmsg describes the connection's most recent
  // one. FDb is null when SQLite could not allocate the connection.
  [[noreturn]] void Fail(const std::string& AWhat) const {
    throw std::runtime_error(AWhat + ": " + (FDb != nullptr ? sqlite3_errmsg(FDb) : "no memory"));
  }

 private:
  sqlite3* FDb = nullptr;
};

struct TFinalize {
  void operator()(sqlite3_stmt* AStatement) const { sqlite3_finalize(AStatement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

}  // namespace

void WritePivotSqlite(const std::string& AFileName, int64_t ACount, uint64_t ASeed) {
  TSqlite LDb(AFileName);
  // Without a journal nothing can be rolled back, so a run that stops midway may leave the file
  // damaged. The mode cannot change inside a transaction, hence its place before "begin".
  LDb.Exec("pragma journal_mode = off");
  LDb.Exec("pragma synchronous = off");
  // One transaction spans all inserts; otherwise each row would be committed separately.
  LDb.Exec("begin");
  LDb.Exec("drop table if exists x");
  LDb.Exec(
      "create table x(id1 varchar(5), id2 varchar(5), id3 varchar(12), id4 integer, "
      "id5 integer, id6 integer, v1 integer, v2 integer, v3 double precision)");
  TStatement LInsert(LDb.Prepare("insert into x values(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  TPivotRows LRows(ACount, ASeed);
  TPivotRow LRow;
  for (int64_t R = 0; R < ACount; ++R) {
    LRows.Next(LRow);
    sqlite3_stmt* LStatement = LInsert.get();
    // SQLITE_TRANSIENT makes SQLite copy the text, so LRow can be refilled for the next row.
    sqlite3_bind_text(LStatement, 1, LRow.Id1, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(LStatement, 2, LRow.Id2, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(LStatement, 3, LRow.Id3, -1, SQLITE_TRANSIENT);
    const int64_t LInts[] = {LRow.Id4, LRow.Id5, LRow.Id6, LRow.V1, LRow.V2};
    // Parameters count from 1, so F from 0 to 4 binds 4 to 8, id4 to v2.
    for (int F = 0; F < 5; ++F) sqlite3_bind_int64(LStatement, 4 + F, LInts[F]);
    sqlite3_bind_double(LStatement, 9, LRow.V3);
    if (sqlite3_step(LStatement) != SQLITE_DONE) LDb.Fail("insert");
    // A statement must be reset before it can take new bindings and run again.
    sqlite3_reset(LStatement);
  }
  LDb.Exec("commit");
}

// Adds to AChecksum without clearing it, so the caller sets the start value. The three texts of a
// generated row add 5 + 5 + 12 = 22.
int64_t ReadPivotDataSet(rtl::TDataSet& ADataSet, double& AChecksum) {
  const int LCount = ADataSet.FieldCount();
  std::vector<rtl::TField*> LFields;
  for (int F = 0; F < LCount; ++F) LFields.push_back(ADataSet.Fields(F));
  std::vector<rtl::Variant> LValues(LCount);
  int64_t LRows = 0;
  for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
    for (int F = 0; F < LCount; ++F) {
      rtl::Variant& LValue = LValues[F];
      LFields[F]->GetValue(LValue);
      switch (LValue.VarType()) {
        case rtl::varString:
          AChecksum += static_cast<double>(LValue.RawString().size());
          break;
        case rtl::varDouble:
          AChecksum += LValue.RawDouble();
          break;
        case rtl::varNull:
          break;
        default:
          AChecksum += static_cast<double>(LValue.RawInt64());
          break;
      }
    }
    ++LRows;
  }
  return LRows;
}

int64_t ReadPivotSqlite(const std::string& AFileName, double& AChecksum) {
  TSqlite LDb(AFileName);
  // Opening a missing file succeeds with an empty database, so that mistake surfaces here, as a
  // missing table x.
  TStatement LSelect(LDb.Prepare("select * from x"));
  sqlite3_stmt* LStatement = LSelect.get();
  const int LCount = sqlite3_column_count(LStatement);
  int64_t LRows = 0;
  int LStep;
  while ((LStep = sqlite3_step(LStatement)) == SQLITE_ROW) {
    for (int C = 0; C < LCount; ++C) {
      switch (sqlite3_column_type(LStatement, C)) {
        case SQLITE_INTEGER:
          AChecksum += static_cast<double>(sqlite3_column_int64(LStatement, C));
          break;
        case SQLITE_FLOAT:
          AChecksum += sqlite3_column_double(LStatement, C);
          break;
        case SQLITE_TEXT:
          // Fetches the value as UTF-8 first, so that the byte count below refers to that form.
          sqlite3_column_text(LStatement, C);
          AChecksum += sqlite3_column_bytes(LStatement, C);
          break;
        default:
          break;
      }
    }
    ++LRows;
  }
  // The loop also ends on an error or a busy database; without this check a partial read would
  // pass as a complete row count.
  if (LStep != SQLITE_DONE) LDb.Fail("select");
  return LRows;
}
