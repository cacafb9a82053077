// Formula measures, formula detail, record filters and calculated measures over the small test
// cube. Records: north/pear/5/2023, south/apple/3/2024, east/pear/7/2024, north/plum/1/2023.
// Year on X (the base axis: fewer cells), region on Y; nodes in value order (2023, 2024; east,
// north, south). "Sales" sums qty, "Cnt" counts records.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cube_store/script/fcxScriptCode.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// A cell: year level and node (-1, 0 for the total), region level and node.
struct TCellAt {
  int Year;
  int Region;
};
constexpr TCellAt kGrand{-2, -2};

class fcxMeasuresFormulasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.OnScriptError = [this](TfcxCalcScriptType AType, const TfcxString& AMessage) {
      FErrors.emplace_back(AType, AMessage);
    };
  }

  // The layout with Sales and Cnt, then AAddMore's measures, in one update.
  template <class F>
  void Build(F&& AAddMore, const std::string& ALanguage = "PascalScript") {
    FSlice.BeginUpdate();
    FSlice.SetScriptLanguage(ALanguage);
    fcxCodeNewScript(*FSlice.Script(), ALanguage);
    FSlice.XAxisContainer()->AddDimension(Field("year"));
    FSlice.YAxisContainer()->AddDimension(Field("region"));
    Measures().AddMeasure(Field("qty"), "Sales", "", af_Sum);
    Measures().AddMeasure(nullptr, "Cnt", "", af_Count);
    AAddMore(Measures());
    FSlice.EndUpdate();
    ASSERT_TRUE(Measures().BaseAxisIsX());
  }
  // A formula measure of AExpression; its index.
  int AddFormula(const std::string& AName, const std::string& AExpression) {
    const int LIndex = Measures().AddMeasure(nullptr, AName, "", af_Formula);
    Measures().GetMeasure(LIndex)->SetExpression(AExpression);
    return LIndex;
  }

  // The value of measure AMeasure at a cell: Year/Region -2 is the total of that axis.
  rtl::Variant At(int AMeasure, int AYear, int ARegion) const {
    const TfcxCell* LCell = Measures().GetCells(AYear < -1 ? -1 : 0, ARegion < -1 ? -1 : 0,
                                                AYear < -1 ? 0 : AYear, ARegion < -1 ? 0 : ARegion,
                                                AMeasure);
    return LCell == nullptr ? rtl::Variant() : LCell->Value;
  }
  double Number(int AMeasure, int AYear, int ARegion) const {
    const rtl::Variant LValue = At(AMeasure, AYear, ARegion);
    EXPECT_FALSE(LValue.IsEmptyOrNull()) << AYear << "/" << ARegion;
    return LValue.IsEmptyOrNull() ? -1e300 : LValue.AsDouble();
  }
  // Every cell of measure 0 (Sales), by year and region including the totals.
  std::vector<TCellAt> Cells() const {
    std::vector<TCellAt> LCells;
    for (int Y = -2; Y < 2; ++Y)
      for (int R = -2; R < 3; ++R)
        if (!At(0, Y, R).IsEmptyOrNull()) LCells.push_back({Y, R});
    return LCells;
  }

  TfcxMeasuresContainer& Measures() const { return *FSlice.MeasuresContainer(); }
  TfcxSliceField* Field(const std::string& AName) { return FSlice.GetSliceFieldByName(AName); }

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
  std::vector<std::pair<TfcxCalcScriptType, TfcxString>> FErrors;
};

TEST_F(fcxMeasuresFormulasTest, ARatioOfTwoMeasuresAtEveryLevel) {
  int LRatio = -1;
  Build([&](TfcxMeasuresContainer&) { LRatio = AddFormula("Avg", "[Sales] / [Cnt]"); });
  const std::vector<TCellAt> LCells = Cells();
  ASSERT_EQ(LCells.size(), 9u);  // 3 deepest, 2 year totals, 3 region totals, the grand total
  for (const TCellAt& C : LCells)
    EXPECT_DOUBLE_EQ(Number(LRatio, C.Year, C.Region),
                     Number(0, C.Year, C.Region) / Number(1, C.Year, C.Region));
  // By hand: 16 / 4 overall, north 6 / 2, 2024 at east 7 / 1, 2024 overall 10 / 2.
  EXPECT_DOUBLE_EQ(Number(LRatio, kGrand.Year, kGrand.Region), 4.0);
  EXPECT_DOUBLE_EQ(Number(LRatio, -2, 1), 3.0);
  EXPECT_DOUBLE_EQ(Number(LRatio, 1, 0), 7.0);
  EXPECT_DOUBLE_EQ(Number(LRatio, 1, -2), 5.0);
  // No cell where no record is.
  EXPECT_TRUE(At(LRatio, 0, 0).IsEmptyOrNull());
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(fcxMeasuresFormulasTest, ARecordFilterAppliesAtEveryLevel) {
  Build([&](TfcxMeasuresContainer& M) {
    const int LBig = M.AddMeasure(Field("qty"), "Big", "", af_Sum);
    M.GetMeasure(LBig)->SetFilterExpression("[qty] > 2");
  });
  // The plum record (qty 1, north 2023) is left out.
  EXPECT_DOUBLE_EQ(Number(2, kGrand.Year, kGrand.Region), 15.0);
  EXPECT_DOUBLE_EQ(Number(2, -2, 1), 5.0);
  EXPECT_DOUBLE_EQ(Number(2, 0, -2), 5.0);
  EXPECT_DOUBLE_EQ(Number(2, 0, 1), 5.0);
  EXPECT_DOUBLE_EQ(Number(2, 1, -2), 10.0);
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(fcxMeasuresFormulasTest, AFailingFilterRejectsEveryFurtherRecordAndReportsOnce) {
  Build([&](TfcxMeasuresContainer& M) {
    const int LBad = M.AddMeasure(Field("qty"), "Bad", "", af_Sum);
    M.GetMeasure(LBad)->SetFilterExpression("SliceFields.ItemByName['nope'].CurrentValue > 2");
  });
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0].first, cst_MeasureFilter);
  EXPECT_TRUE(At(2, kGrand.Year, kGrand.Region).IsEmptyOrNull());
}

TEST_F(fcxMeasuresFormulasTest, FormulaDetailAccumulatesInItsStateAndEndsWithFinal) {
  int LDetail = -1;
  Build([&](TfcxMeasuresContainer& M) {
    LDetail = M.AddCalcMeasure("Seen", "", af_FormulaDetail, "CountSeen",
                               "if Final then\n"
                               "  Result := CustomObject.Value * 10\n"
                               "else begin\n"
                               "  CustomObject.Value := CustomObject.Value + 1;\n"
                               "  Result := CustomObject.Value;\n"
                               "end;");
  });
  ASSERT_EQ(LDetail, 2);
  EXPECT_TRUE(FErrors.empty()) << (FErrors.empty() ? "" : FErrors[0].second);
  // Ten times the records behind each cell.
  EXPECT_DOUBLE_EQ(Number(LDetail, kGrand.Year, kGrand.Region), 40.0);
  EXPECT_DOUBLE_EQ(Number(LDetail, -2, 1), 20.0);
  EXPECT_DOUBLE_EQ(Number(LDetail, 1, 0), 10.0);
  EXPECT_DOUBLE_EQ(Number(LDetail, 0, -2), 20.0);
}

TEST_F(fcxMeasuresFormulasTest, DetailTotalsOnTotalsKeepTheLastResultBeforeFinal) {
  int LDetail = -1;
  Build([&](TfcxMeasuresContainer& M) {
    LDetail = M.AddCalcMeasure("Sum", "", af_FormulaDetail, "AddUp",
                               "if not Final then\n"
                               "  if VarIsNull(Dimensions.DetailValue) then\n"
                               "    Result := Result + SliceFields.ItemByName['qty'].CurrentValue\n"
                               "  else\n"
                               "    Result := Result + Dimensions.DetailValue;");
    M.GetMeasure(LDetail)->SetCalcTotalsOnTotals(true);
  });
  EXPECT_TRUE(FErrors.empty()) << (FErrors.empty() ? "" : FErrors[0].second);
  // The deepest cells add the records' qty; every total adds the cells below it.
  EXPECT_DOUBLE_EQ(Number(LDetail, 0, 1), 6.0);
  EXPECT_DOUBLE_EQ(Number(LDetail, 1, -2), 10.0);
  EXPECT_DOUBLE_EQ(Number(LDetail, kGrand.Year, kGrand.Region), 16.0);
}

TEST_F(fcxMeasuresFormulasTest, AnErrorAtOneCellIsReportedOnceAndEmptiesTheLaterCellsOfItsPair) {
  int LFormula = -1;
  Build([&](TfcxMeasuresContainer& M) {
    LFormula = M.AddCalcMeasure(
        "Odd", "", af_Formula, "ByName",
        "Result := Measures[IntToStr(Measures['Sales'].CurrentValue)].CurrentValue;");
    // Only a Sales of 7 finds no measure "7": the deepest cell 2024/east and the region total of
    // east fail.
    M.AddMeasure(Field("qty"), "6", "", af_Sum);
    M.AddMeasure(Field("qty"), "3", "", af_Sum);
    M.AddMeasure(Field("qty"), "10", "", af_Sum);
    M.AddMeasure(Field("qty"), "16", "", af_Sum);
  });
  ASSERT_EQ(FErrors.size(), 2u);
  for (const auto& E : FErrors) EXPECT_EQ(E.first, cst_MeasureFormula);
  // The grand total and the year totals compute (pairs without a 7).
  EXPECT_DOUBLE_EQ(Number(LFormula, kGrand.Year, kGrand.Region), 16.0);
  EXPECT_DOUBLE_EQ(Number(LFormula, 0, -2), 6.0);
  // Deepest pair: 2023/north comes first and computes, 2024/east fails, 2024/south stays empty.
  EXPECT_DOUBLE_EQ(Number(LFormula, 0, 1), 6.0);
  EXPECT_TRUE(At(LFormula, 1, 0).IsEmptyOrNull());
  EXPECT_TRUE(At(LFormula, 1, 2).IsEmptyOrNull());
  // Region totals: east fails first, north and south stay empty.
  for (int R = 0; R < 3; ++R) EXPECT_TRUE(At(LFormula, -2, R).IsEmptyOrNull()) << R;
}

TEST_F(fcxMeasuresFormulasTest, SumTotalsOfAFormulaAreTheSumOfItsValues) {
  int LSquare = -1;
  Build([&](TfcxMeasuresContainer&) {
    LSquare = AddFormula("Square", "[Sales] * [Sales]");
    Measures().GetMeasure(LSquare)->SetUseDifferentAggForTotals(true);
    Measures().GetMeasure(LSquare)->SetAgrFuncForTotals(af_Sum);
  });
  // Deepest: 2023/north 36, 2024/east 49, 2024/south 9.
  EXPECT_DOUBLE_EQ(Number(LSquare, 1, 0), 49.0);
  EXPECT_DOUBLE_EQ(Number(LSquare, 0, -2), 36.0);
  EXPECT_DOUBLE_EQ(Number(LSquare, 1, -2), 58.0);
  EXPECT_DOUBLE_EQ(Number(LSquare, -2, 0), 49.0);
  EXPECT_DOUBLE_EQ(Number(LSquare, kGrand.Year, kGrand.Region), 94.0);
}

TEST_F(fcxMeasuresFormulasTest, ACompileErrorIsReportedAsDetailAndLeavesFormulasEmpty) {
  int LFormula = -1;
  Build([&](TfcxMeasuresContainer&) { LFormula = AddFormula("Broken", "[Sales] +* 2"); });
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0].first, cst_MeasureFormulaDetail);
  EXPECT_NE(FErrors[0].second.find("Line"), std::string::npos) << FErrors[0].second;
  EXPECT_FALSE(FSlice.Interpreter().GetCompiled());
  EXPECT_TRUE(At(LFormula, kGrand.Year, kGrand.Region).IsEmptyOrNull());
  EXPECT_DOUBLE_EQ(Number(0, kGrand.Year, kGrand.Region), 16.0);
}

TEST_F(fcxMeasuresFormulasTest, AScriptAdditionalTotalTakesTheFormulaOfItsAxis) {
  Build([&](TfcxMeasuresContainer&) {
    // The row grand total's additional totals: a maximum, then a formula.
    FSlice.YAxisContainer()->SetAdditionalGrandTotalFunctions({af_Max, af_Formula});
    FSlice.YAxisContainer()->SetAdditionalGrandTotalExpression({"[Sales] * 10", false});
  });
  EXPECT_TRUE(FErrors.empty()) << (FErrors.empty() ? "" : FErrors[0].second);
  // Y is the second axis; its level -1 (the row grand total) carries the region's totals.
  auto Total = [&](int AYear, int AIndex) {
    const TfcxCell* LCell = Measures().GetSecondAdditionalTotalCells(AYear < 0 ? -1 : 0, -1,
                                                                     AYear < 0 ? 0 : AYear, 0, 0,
                                                                     AIndex);
    return LCell == nullptr ? rtl::Variant() : LCell->Value;
  };
  EXPECT_EQ(Total(-1, 0).AsInteger(), 7);    // the largest qty
  EXPECT_EQ(Total(-1, 1).AsInteger(), 160);  // ten times the Sales of the grand total
  EXPECT_EQ(Total(1, 1).AsInteger(), 100);   // ten times the 2024 total
}

// The same formula in every language gives the same cells.
class fcxFormulaLanguageTest : public fcxMeasuresFormulasTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(fcxFormulaLanguageTest, ARatioInEachLanguage) {
  int LRatio = -1;
  Build([&](TfcxMeasuresContainer&) { LRatio = AddFormula("Avg", "[Sales] / [Cnt]"); }, GetParam());
  EXPECT_TRUE(FErrors.empty()) << (FErrors.empty() ? "" : FErrors[0].second);
  EXPECT_EQ(FSlice.ScriptLanguage(), GetParam());
  for (const TCellAt& C : Cells())
    EXPECT_DOUBLE_EQ(Number(LRatio, C.Year, C.Region),
                     Number(0, C.Year, C.Region) / Number(1, C.Year, C.Region));
  EXPECT_DOUBLE_EQ(Number(LRatio, -2, 2), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Languages, fcxFormulaLanguageTest,
                         ::testing::Values("PascalScript", "C++Script", "BasicScript", "JScript"));

TEST_F(fcxMeasuresFormulasTest, CalculatedMeasuresWriteTheirFunctionsIntoTheScript) {
  Build([](TfcxMeasuresContainer&) {});
  TfcxMeasuresContainer& M = Measures();
  TfcxScriptStringList& LScript = *FSlice.Script();
  // Another function becomes a formula.
  const int LDouble = M.AddCalcMeasure("Double", "", af_Sum, "Twice",
                                       "Result := Measures['Sales'].CurrentValue * 2;");
  ASSERT_GE(LDouble, 0);
  EXPECT_EQ(M.GetMeasure(LDouble)->AgrFunc(), af_Formula);
  EXPECT_EQ(M.GetMeasure(LDouble)->ScriptFunction(), "Twice");
  EXPECT_GE(fcxCodeFindProc(LScript, "PascalScript", "Twice", "TfcxGetValue"), 0);
  M.Recalculate();
  EXPECT_DOUBLE_EQ(Number(LDouble, kGrand.Year, kGrand.Region), 32.0);

  // An existing function with an empty code stays as it is.
  const std::string LBefore = LScript.Text();
  M.AddCalculationScript(cst_MeasureFormula, "Twice", "", "");
  EXPECT_EQ(LScript.Text(), LBefore);
  // An unknown measure changes nothing.
  EXPECT_EQ(M.ChangeCalcMeasureScript("Nope", "Other", "Result := 1;"), -1);
  EXPECT_EQ(LScript.Text(), LBefore);
  // A known one gets the new body.
  EXPECT_EQ(M.ChangeCalcMeasureScript("Double", "Twice", "Result := 5;"), LDouble);
  M.Recalculate();
  EXPECT_DOUBLE_EQ(Number(LDouble, kGrand.Year, kGrand.Region), 5.0);

  // A refused measure still leaves its function in the script.
  FSlice.OnBeforeAddSliceFieldToRegion = [](const TfcxString&, TfcxRegionOfField, bool& AAllow) {
    AAllow = false;
  };
  EXPECT_EQ(M.AddCalcMeasure("Refused", "", af_Formula, "Kept", "Result := 1;"), -1);
  EXPECT_GE(fcxCodeFindProc(LScript, "PascalScript", "Kept", "TfcxGetValue"), 0);
  EXPECT_TRUE(FErrors.empty()) << (FErrors.empty() ? "" : FErrors[0].second);
}

}  // namespace
