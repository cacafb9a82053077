// The pivot tasks of a tasks file: for each task the axis fields of its rows and its columns, in
// order, and its measures (function and field). The file is JSON of the form
//   {"tasks": {"q1": {"rows": ["id1"], "cols": [], "measures": [["sum", "v1"], ["count", null]],
//                     "filter": {...}}}}
// Tasks keep the order of the file.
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

struct TPivotTask {
  std::string Name;
  std::vector<std::string> Rows;
  std::vector<std::string> Cols;
  std::vector<TPivotMeasure> Measures;
  // The task restricts the records (its "filter" member is present).
  bool HasFilter = false;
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

// The field names ATask uses (rows, columns, measures but formulas), each once, in that order.
std::vector<std::string> PivotTaskFields(const TPivotTask& ATask);

class TfcxCube;

struct TPivotResult {
  double ComputeMs = 0;
  // Non-empty cells of the first measure over every level pair, their sum and sum of squares.
  int64_t Cells = 0;
  double Sum = 0;
  double SumSq = 0;
};

// Builds the task's slice on the open cube ACube: rows on the Y axis, columns on the X axis, each
// level with its subtotals and each axis with its grand total, the measures on the page; times
// the computation and checksums the first measure. A formula measure is computed at every cell
// that holds records by a script of the task's language. Raises std::runtime_error for a field the
// cube does not have and for a task with a filter (field filters do not exist yet).
TPivotResult RunPivotTask(TfcxCube& ACube, const TPivotTask& ATask);
