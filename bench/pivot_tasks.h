// The pivot tasks of a tasks file: for each task the axis fields of its rows and its columns, in
// order, and its measures (function and field). The file is JSON of the form
//   {"tasks": {"q1": {"rows": ["id1"], "cols": [], "measures": [["sum", "v1"], ["count", null]],
//                     "filter": {...}}}}
// Tasks keep the order of the file. A filter maps a field to the values let through; the one rule
// known is "first half of its sorted values" (the first half, rounded down, of the field's
// non-null values in their order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"

struct TPivotMeasure {
  std::string Function;
  // Empty: the measure counts records. For "formula": the expression, naming measures in brackets.
  std::string Field;
  // The third element; empty: "m" and the measure's position.
  std::string Name;
};

struct TPivotFilter {
  std::string Field;
  std::string Rule;
};

inline constexpr const char* kPivotFirstHalf = "first half of its sorted values";

struct TPivotTask {
  std::string Name;
  std::vector<std::string> Rows;
  std::vector<std::string> Cols;
  std::vector<TPivotMeasure> Measures;
  // The task restricts the records: it is computed without them first, then the filters are set
  // and the timed work is their recomputation.
  std::vector<TPivotFilter> Filters;
  // The script language of its formulas.
  std::string Language = "PascalScript";
};

// Raises std::runtime_error naming the file and the problem (and the task, for a problem of one)
// when it cannot be read, is not JSON of the form above, or names an unknown function.
std::vector<TPivotTask> LoadPivotTasks(const std::string& AFileName);

// The aggregate of a task function: sum, count, avg, min, max, median, count_distinct, stddev,
// variance, first, last (stddev and variance of a sample, as SQL's). Raises std::runtime_error
// for any other name.
TfcxAgrFunc PivotAgrFunc(const std::string& AFunction);

// The field names ATask uses (rows, columns, measures but formulas, filters), each once, in that
// order.
std::vector<std::string> PivotTaskFields(const TPivotTask& ATask);

class TfcxCube;

struct TPivotResult {
  double ComputeMs = 0;
  // With filters: the manager's pass over the records alone (part of ComputeMs).
  double FilterMs = 0;
  // Non-empty cells of the first measure over every level pair, their sum and sum of squares.
  int64_t Cells = 0;
  double Sum = 0;
  double SumSq = 0;
};

// Builds the task's slice on the open cube ACube: rows on the Y axis, columns on the X axis, each
// level with its subtotals and each axis with its grand total, the measures on the page; times
// the computation and checksums the first measure. A formula measure is computed at every cell
// that holds records by a script of the task's language. With filters the slice is first computed
// unfiltered; the time is then that of setting the filters and recomputing. Raises
// std::runtime_error for a field the cube does not have.
TPivotResult RunPivotTask(TfcxCube& ACube, const TPivotTask& ATask);

struct TCalcFilterTime {
  int FilteredFields = 0;
  int GoodRecords = 0;
  // CalcFilter with the values' availability tracked (the default) and without.
  double AvailableMs = 0;
  double PlainMs = 0;
};

// Filters the fields of AFields one after the other to the first half of their values and times
// the filter manager's pass over the open cube ACube after each: 1, 2, ... filtered fields.
// Raises std::runtime_error for a field the cube does not have.
std::vector<TCalcFilterTime> TimeCalcFilter(TfcxCube& ACube, const std::vector<std::string>& AFields);
