// The data set of pivot_bench, shaped like the public group-by benchmark: id1, id2 texts "id%03d"
// (cardinality 100 each), id3 texts "id%010d" (cardinality N/100), id4, id5, id6 integers of the
// same cardinalities, v1 an integer in 1..5, v2 in 1..15, v3 a double in [0, 100) with 6 decimals.
// The rows are a pure function of the row count and the seed, so every writer makes the same ones.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data/rtlMemDataSet.h"

struct TPivotRow {
  char Id1[8];
  char Id2[8];
  char Id3[24];
  int64_t Id4, Id5, Id6, V1, V2;
  double V3;
};

// The rows one after another.
class TPivotRows {
 public:
  TPivotRows(int64_t ACount, uint64_t ASeed);
  int64_t Count() const { return FCount; }
  void Next(TPivotRow& ARow);

 private:
  uint64_t Random();
  // 1 .. AMax.
  int64_t Draw(int64_t AMax) {
    return static_cast<int64_t>(Random() % static_cast<uint64_t>(AMax)) + 1;
  }

  int64_t FCount;
  int64_t FLarge;
  uint64_t FState;
};

// The column names in order.
extern const char* const kPivotColumns[9];

// Defines the nine fields and appends the rows.
void FillPivotDataSet(rtl::TMemDataSet& ADataSet, int64_t ACount, uint64_t ASeed);
// A header line and one line per row; v3 with its 6 decimals. Raises std::runtime_error when the
// file cannot be written.
void WritePivotCsv(const std::string& AFileName, int64_t ACount, uint64_t ASeed);
// Replaces table x of the SQLite database AFileName (created when missing) by the rows, with typed
// columns. Raises std::runtime_error with SQLite's message on failure.
void WritePivotSqlite(const std::string& AFileName, int64_t ACount, uint64_t ASeed);

// Reads every value of the dataset once through its fields; returns the rows read and adds what
// was read to AChecksum.
int64_t ReadPivotDataSet(rtl::TDataSet& ADataSet, double& AChecksum);
// The plain SQLite loop: steps through "select * from x" and reads every column once.
int64_t ReadPivotSqlite(const std::string& AFileName, double& AChecksum);
