/*
 * Turns a JSON tasks file into checked task records and answers questions about them.
 * LoadPivotTasks parses the file, then checks each task member by member through Names and
 * Measure; the first problem ends the load through Fail, so a caller gets either the full list or
 * an exception. PivotAgrFunc serves twice, as the check of function names during loading and as
 * the lookup when a task is run. PivotTaskFields works on a loaded task and gathers its field
 * names.
 */
#include "bench/pivot_tasks.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

// Ordered, so tasks keep the order of the file.
using json = nlohmann::ordered_json;

// Being noreturn, it lets the checks below go on without an else branch: code after a failed check
// is never reached.
[[noreturn]] void Fail(const std::string& AFileName, const std::string& AProblem) {
  throw std::runtime_error("tasks file " + AFileName + ": " + AProblem);
}

std::vector<std::string> Names(const json& ATask, const char* AKey, const std::string& AFileName,
                               const std::string& ATaskName) {
  std::vector<std::string> LNames;
  const auto LMember = ATask.find(AKey);
  // A missing key means an empty list, so a task may leave out its rows or columns; a key that is
  // present must hold a list, and null is refused.
  if (LMember == ATask.end()) return LNames;
  if (!LMember->is_array()) Fail(AFileName, ATaskName + "." + AKey + " is not a list");
  for (const json& LName : *LMember) {
    if (!LName.is_string()) Fail(AFileName, ATaskName + "." + AKey + " holds a non-text entry");
    LNames.push_back(LName.get<std::string>());
  }
  return LNames;
}

TPivotMeasure Measure(const json& AEntry, const std::string& AFileName,
                      const std::string& ATaskName) {
  if (!AEntry.is_array() || AEntry.empty() || AEntry.size() > 3 || !AEntry[0].is_string())
    Fail(AFileName, ATaskName + ": a measure is not [function, field] or [function, field, name]");
  TPivotMeasure LMeasure;
  LMeasure.Function = AEntry[0].get<std::string>();
  try {
    // Called only for its exception, so that an unknown function is reported at load with file and
    // task instead of when the task runs. "formula" is let by because it has no aggregate.
    if (LMeasure.Function != "formula") PivotAgrFunc(LMeasure.Function);
  } catch (const std::runtime_error& E) {
    Fail(AFileName, ATaskName + ": " + E.what());
  }
  if (AEntry.size() == 3) {
    if (!AEntry[2].is_string()) Fail(AFileName, ATaskName + ": a measure name is not a text");
    LMeasure.Name = AEntry[2].get<std::string>();
  }
  // A null field counts as a missing one: ["count"] and ["count", null] both leave Field empty.
  if (AEntry.size() >= 2 && !AEntry[1].is_null()) {
    if (!AEntry[1].is_string()) Fail(AFileName, ATaskName + ": a measure field is not a text");
    LMeasure.Field = AEntry[1].get<std::string>();
  }
  // An empty text fails here as well, so ["sum", ""] is refused, and so is a formula without an
  // expression.
  if (LMeasure.Field.empty() && LMeasure.Function != "count")
    Fail(AFileName, ATaskName + ": " + LMeasure.Function + " needs a field");
  return LMeasure;
}

}  // namespace

TfcxAgrFunc PivotAgrFunc(const std::string& AFunction) {
  static const struct {
    const char* Name;
    TfcxAgrFunc Func;
  } kFunctions[] = {
      {"sum", af_Sum},       {"count", af_Count},     {"avg", af_Avg},
      {"min", af_Min},       {"max", af_Max},         {"median", af_Median},
      {"count_distinct", af_CountOfUnique},           {"stddev", af_StdDev},
      {"variance", af_Variance}, {"first", af_FirstValue}, {"last", af_LastValue},
  };
  // The comparison is exact, so "Sum" is not found and raises.
  for (const auto& LEntry : kFunctions)
    if (AFunction == LEntry.Name) return LEntry.Func;
  throw std::runtime_error("unknown pivot function \"" + AFunction + "\"");
}

std::vector<TPivotTask> LoadPivotTasks(const std::string& AFileName) {
  std::ifstream LFile(AFileName, std::ios::binary);
  if (!LFile) Fail(AFileName, "cannot be opened");
  json LRoot;
  try {
    LRoot = json::parse(std::istreambuf_iterator<char>(LFile), std::istreambuf_iterator<char>());
  } catch (const nlohmann::json::exception& E) {
    Fail(AFileName, E.what());
  }
  // A root that is not an object, such as a list, is mapped to end(), so the next test covers both
  // a wrong root and a missing member.
  const auto LTasks = LRoot.is_object() ? LRoot.find("tasks") : LRoot.end();
  if (LTasks == LRoot.end() || !LTasks->is_object()) Fail(AFileName, "no \"tasks\" object");
  std::vector<TPivotTask> LResult;
  for (const auto& [LName, LBody] : LTasks->items()) {
    if (!LBody.is_object()) Fail(AFileName, LName + " is not an object");
    TPivotTask LTask;
    LTask.Name = LName;
    LTask.Rows = Names(LBody, "rows", AFileName, LName);
    LTask.Cols = Names(LBody, "cols", AFileName, LName);
    const auto LMeasures = LBody.find("measures");
    if (LMeasures == LBody.end() || !LMeasures->is_array() || LMeasures->empty())
      Fail(AFileName, LName + " has no measures");
    for (const json& LEntry : *LMeasures) LTask.Measures.push_back(Measure(LEntry, AFileName, LName));
    if (const auto LFilter = LBody.find("filter"); LFilter != LBody.end()) {
      if (!LFilter->is_object()) Fail(AFileName, LName + ".filter is not an object");
      for (const auto& [LField, LRule] : LFilter->items()) {
        // Since no other rule text gets through, the code that applies the filters need not look
        // at Rule.
        if (!LRule.is_string() || LRule.get<std::string>() != kPivotFirstHalf)
          Fail(AFileName, LName + ".filter." + LField + ": the rule is not \"" +
                              kPivotFirstHalf + "\"");
        LTask.Filters.push_back({LField, LRule.get<std::string>()});
      }
    }
    // Without this member the task keeps the default language of TPivotTask.
    if (const auto LLanguage = LBody.find("language"); LLanguage != LBody.end()) {
      if (!LLanguage->is_string()) Fail(AFileName, LName + ".language is not a text");
      LTask.Language = LLanguage->get<std::string>();
    }
    LResult.push_back(std::move(LTask));
  }
  return LResult;
}

std::vector<std::string> PivotTaskFields(const TPivotTask& ATask) {
  std::vector<std::string> LFields;
  const auto LAdd = [&](const std::string& AName) {
    // The empty field of a record count is skipped, and a repeated name keeps its first place:
    // rows id1, columns id2, measures sum of v1 and a count, filter on id1 give id1, id2, v1.
    if (!AName.empty() && std::find(LFields.begin(), LFields.end(), AName) == LFields.end())
      LFields.push_back(AName);
  };
  for (const std::string& LName : ATask.Rows) LAdd(LName);
  for (const std::string& LName : ATask.Cols) LAdd(LName);
  // A formula's Field holds an expression, not the name of a field.
  for (const TPivotMeasure& LMeasure : ATask.Measures)
    if (LMeasure.Function != "formula") LAdd(LMeasure.Field);
  for (const TPivotFilter& LFilter : ATask.Filters) LAdd(LFilter.Field);
  return LFields;
}
