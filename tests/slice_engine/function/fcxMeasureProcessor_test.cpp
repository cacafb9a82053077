/*
 * Feeds short lists of values through the measure processors and compares both type and value of
 * the result. The processors are shared instances without a value of their own: what they gather
 * lies in cells taken from an arena, and for unique counts also in the computation of the measure.
 * A cell is created, given its values, read and freed, in that order; the variance family sees its
 * values twice. The rest covers the table from function to class, the reduction of a cell to a
 * plain value, and the alignment and zero filling of arena blocks.
 */
#include "slice_engine/function/fcxMeasureProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"

namespace {

using rtl::Variant;

// Null and the empty Variant() are different results here: a sum of null alone is null, while
// af_None leaves its cell empty.
const Variant kNull = Variant::Null();

// A field whose dictionary is Values, index = position (ordered by value).
class TDictionaryField : public TfcxTestSliceField {
 public:
  TDictionaryField(TfcxSlice* ASlice, std::vector<Variant> AValues)
      : TfcxTestSliceField(ASlice, "dict"), Values(std::move(AValues)) {}
  // at() throws for an index outside the dictionary, including a -1 that was cast to size_t, so a
  // wrong index fails the test instead of reading stray memory.
  rtl::Variant GetUVValue(int AIndex) const override { return Values.at(size_t(AIndex)); }
  int GetUVCount() const override { return static_cast<int>(Values.size()); }
  std::vector<Variant> Values;
};

struct TInput {
  Variant Value;
  // The position in the dictionary of the field; -1 says the value has none, as with the result of
  // a lower cell.
  int Unique = -1;
  // Read only for the weighted mean. An input that leaves it out has an empty weight and drops out
  // of the mean.
  Variant Weight = Variant();
};

struct TCase {
  const char* Name;
  TfcxAgrFunc Func;
  // Picks the distinct class of the function where there is one: af_Count then counts unique
  // values.
  bool Distinct;
  std::vector<TInput> Inputs;
  Variant Expected;
};

// Feeds the inputs as the container does: the variance family in two passes, the weighted mean
// with weights.
Variant Fold(TfcxMeasureProcessorClass AClass, TfcxMeasureField* AMeasure,
             const std::vector<TInput>& AInputs, TfcxCellArena& AArena) {
  TfcxCell* LCell = AClass->CreateCell(AArena, AMeasure);
  // The cast accepts the variance class and whatever derives from it, so no list of functions has
  // to be kept here.
  const bool LVariance = dynamic_cast<const TfcxVarianceMeasureProcessor*>(AClass) != nullptr;
  if (LVariance) {
    // The last argument is the number of the pass. FinishFirstPass must come between the passes,
    // as deviations need a mean over all values; the other functions get only pass 2.
    for (const TInput& I : AInputs) AClass->AddValue(LCell, I.Value, AMeasure, I.Unique, 1);
    AClass->FinishFirstPass(LCell);
  }
  for (const TInput& I : AInputs) {
    // An instance is a single object, so comparing addresses identifies the class.
    // AddWeightedValue is the call that carries a weight.
    if (AClass == &TfcxWeightedMeanMeasureProcessor::Instance())
      AClass->AddWeightedValue(LCell, I.Value, AMeasure, I.Unique, 2, I.Weight);
    else
      AClass->AddValue(LCell, I.Value, AMeasure, I.Unique, 2);
  }
  Variant LResult;
  // The result is read into a variable of its own before the cell is freed.
  AClass->GetValue(LCell, LResult);
  AClass->FreeCell(LCell);
  return LResult;
}

std::string Describe(const Variant& AValue) {
  std::string LText = rtl::VarTypeName(AValue.VarType());
  // Null and empty have no text worth showing, so the type name stands alone.
  if (!AValue.IsEmptyOrNull()) LText += " " + AValue.AsString();
  return LText;
}

void ExpectSame(const Variant& AExpected, const Variant& AActual, const char* AName) {
  SCOPED_TRACE(AName);
  // Doubles may differ by rounding, for instance after a root or a division, but the type must
  // still be double: an integer 3 does not pass for 3.0.
  if (AExpected.VarType() == rtl::varDouble) {
    ASSERT_EQ(AActual.VarType(), rtl::varDouble) << Describe(AActual);
    EXPECT_NEAR(AExpected.RawDouble(), AActual.RawDouble(), 1e-12);
    return;
  }
  // Types are compared before values, so a sum that should widen to 64 bits cannot pass as a
  // 32-bit one. A failing ASSERT leaves only this helper, and the loop over the table goes on with
  // the next case.
  ASSERT_EQ(AExpected.VarType(), AActual.VarType()) << Describe(AActual);
  if (!AExpected.IsEmptyOrNull()) {
    EXPECT_TRUE(AExpected == AActual) << Describe(AActual);
  }
}

rtl::TSQLTimeStamp SomeTimeStamp() {
  rtl::TSQLTimeStamp LStamp{};
  LStamp.Year = 2024;
  LStamp.Month = 1;
  LStamp.Day = 2;
  return LStamp;
}

class MeasureProcessorTest : public ::testing::Test {
 protected:
  MeasureProcessorTest()
      : FDict(&FSlice, {Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)}),
        FStrings(&FSlice, {Variant("a"), Variant("b")}),
        FMeasure(nullptr, af_Median, &FDict, "m", "", false),
        FStringMeasure(nullptr, af_Median, &FStrings, "s", "", false) {}

  // Members are built in the order of declaration: the dictionaries take the address of the slice
  // and the measures that of a dictionary, so this order has to stay.
  TfcxSlice FSlice;
  TDictionaryField FDict;
  TDictionaryField FStrings;
  TfcxMeasureField FMeasure;
  TfcxMeasureField FStringMeasure;
  TfcxCellArena FArena;
};

TEST_F(MeasureProcessorTest, FoldsEveryFunctionAsSpecified) {
  // A value that cannot be added to a number; the average that meets it ends as 0.0.
  const Variant LStamp(SomeTimeStamp());
  // The sum is 40 over 8 values, so the mean is 5 and the squared deviations add up to 32.
  // Variance divides by 7, variance s by 8, which gives 4, and the deviations are the roots of
  // these.
  const std::vector<TInput> LSpread = {{2}, {4}, {4}, {4}, {5}, {5}, {7}, {9}};
  // The weighted mean of 10 and 20 with weights 1 and 3 is 70 / 4 = 17.5. A weight that is null,
  // empty or text takes its value out, and a total weight of zero leaves the result empty instead
  // of dividing. In the distinct sum, the repeated 5 at index 0 counts once, so 5 + 7 = 12; a null
  // at index 0 does not use that index up, so a 5 that follows it still counts.
  const TCase LCases[] = {
      {"sum skips null", af_Sum, false, {{1}, {kNull}, {2}}, Variant(3)},
      {"sum of null alone", af_Sum, false, {{kNull}}, kNull},
      {"sum of texts", af_Sum, false, {{"ab"}, {"cd"}}, Variant("abcd")},
      {"sum widens", af_Sum, false, {{INT32_MAX}, {1}}, Variant(int64_t(INT32_MAX) + 1)},
      {"sum of doubles", af_Sum, false, {{1.5}, {2.25}}, Variant(3.75)},
      {"sum with a bad text keeps", af_Sum, false, {{1}, {"x"}, {2}}, Variant(3)},
      {"sum with a time stamp", af_Sum, false, {{1}, {LStamp}}, Variant("")},
      {"count of null alone", af_Count, false, {{kNull}}, Variant(0)},
      {"count skips empty", af_Count, false, {{1}, {kNull}, {"x"}, {Variant()}}, Variant(2)},
      {"count of lower cells", af_Count, false, {{"3"}, {kNull}, {5}}, Variant(2)},
      {"product", af_Mul, false, {{2}, {3}, {kNull}, {4}}, Variant(24)},
      {"min", af_Min, false, {{3}, {kNull}, {1}, {2}}, Variant(1)},
      {"max", af_Max, false, {{3}, {kNull}, {1}, {2}}, Variant(3)},
      {"min of texts", af_Min, false, {{"b"}, {"a"}}, Variant("a")},
      {"min keeps on a failed compare", af_Min, false, {{"x"}, {1}}, Variant("x")},
      {"first skips empty", af_FirstValue, false, {{kNull}, {5}, {6}}, Variant(5)},
      {"last skips empty", af_LastValue, false, {{5}, {6}, {kNull}}, Variant(6)},
      {"avg of texts", af_Avg, false, {{"ab"}, {"cd"}}, Variant("ab")},
      {"avg of integers", af_Avg, false, {{1}, {2}}, Variant(1.5)},
      {"avg skips null", af_Avg, false, {{2.0}, {kNull}, {4.0}}, Variant(3.0)},
      {"avg of one value", af_Avg, false, {{5}}, Variant(5)},
      {"avg with a time stamp", af_Avg, false, {{1}, {LStamp}}, Variant(0.0)},
      {"variance", af_Variance, false, LSpread, Variant(32.0 / 7)},
      {"variance s", af_VarianceS, false, LSpread, Variant(4.0)},
      {"std dev", af_StdDev, false, LSpread, Variant(std::sqrt(32.0 / 7))},
      {"std dev s", af_StdDevS, false, LSpread, Variant(2.0)},
      {"variance of one", af_Variance, false, {{3}}, Variant(0)},
      {"variance s of one", af_VarianceS, false, {{3}}, Variant(0)},
      {"std dev of one", af_StdDev, false, {{3}}, Variant(0)},
      {"std dev s of one", af_StdDevS, false, {{3}}, Variant(0)},
      {"variance skips null", af_VarianceS, false, {{1.0}, {kNull}, {3.0}}, Variant(1.0)},
      {"weighted mean", af_WeightedMean, false, {{10, -1, 1}, {20, -1, 3}}, Variant(17.5)},
      {"weighted doubles", af_WeightedMean, false, {{1.0, -1, 1.0}, {4.0, -1, 2.0}}, Variant(3.0)},
      {"weighted, null weights", af_WeightedMean, false, {{10, -1, kNull}, {20}}, Variant()},
      {"weighted, zero weights", af_WeightedMean, false, {{10, -1, 0}, {20, -1, 0}}, Variant()},
      {"weighted, text weight", af_WeightedMean, false, {{10, -1, "x"}, {20, -1, 2}}, Variant(20.0)},
      {"count of unique", af_CountOfUnique, false, {{"a", 0}, {"b", 1}, {"a", 0}}, Variant(2)},
      {"distinct count", af_Count, true, {{"a", 0}, {"b", 1}, {"a", 0}}, Variant(2)},
      {"count of unique, null keeps no key", af_CountOfUnique, false,
       {{kNull, 1}, {"x", 1}}, Variant(1)},
      {"count of unique, lower cells", af_CountOfUnique, false, {{2}, {kNull}, {2}}, Variant(2)},
      {"list of unique", af_ListOfUnique, false, {{"a", 0}, {"b", 1}, {"a", 0}}, Variant("a, b")},
      {"list of lower lists", af_ListOfUnique, false, {{"a, b"}, {"c"}}, Variant("a, b, c")},
      {"list of numbers", af_ListOfUnique, false, {{1, 0}, {2.5, 1}}, Variant("1, 2.5")},
      {"distinct sum", af_Sum, true, {{5, 0}, {5, 0}, {7, 1}}, Variant(12)},
      {"distinct sum, null keeps no key", af_Sum, true, {{kNull, 0}, {5, 0}, {5, 0}}, Variant(5)},
      {"formula stores", af_Formula, false, {{1}, {2}}, Variant(2)},
      {"formula detail stores", af_FormulaDetail, false, {{1}, {kNull}}, kNull},
      {"none keeps empty", af_None, false, {{1}}, Variant()},
  };
  for (const TCase& C : LCases) {
    // Each case gets its own measure, because the keys of unique values are stored in the
    // computation of the measure.
    TfcxMeasureField LMeasure(nullptr, C.Func, "m", "");
    ExpectSame(C.Expected,
               Fold(fcxMeasureProcessorClass(C.Func, C.Distinct), &LMeasure, C.Inputs, FArena),
               C.Name);
  }
}

TEST_F(MeasureProcessorTest, MedianReadsTheDictionaryOfItsIndexes) {
  // Dictionary 1..5 at indexes 0..4.
  const TCase LCases[] = {
      {"odd", af_Median, false, {{3, 2}, {1, 0}, {2, 1}}, Variant(2)},
      {"even", af_Median, false, {{4, 3}, {1, 0}, {3, 2}, {2, 1}}, Variant(2.5)},
      {"repeats count twice", af_Median, false, {{1, 0}, {1, 0}, {3, 2}}, Variant(1)},
      {"repeats, even", af_Median, false, {{1, 0}, {3, 2}, {3, 2}, {3, 2}}, Variant(3.0)},
      {"null skipped", af_Median, false, {{1, 0}, {kNull, 0}, {3, 2}}, Variant(2.0)},
      {"one value", af_Median, false, {{5, 4}}, Variant(5)},
      {"without indexes keeps the first", af_Median, false, {{7}, {8}}, Variant(7)},
  };
  for (const TCase& C : LCases)
    ExpectSame(C.Expected, Fold(&TfcxMedianMeasureProcessor::Instance(), &FMeasure, C.Inputs, FArena),
               C.Name);
  // Texts have no mean: an even count shows the median before the last value.
  ExpectSame(Variant("a"),
             Fold(&TfcxMedianMeasureProcessor::Instance(), &FStringMeasure, {{"a", 0}, {"b", 1}},
                  FArena),
             "two texts");
  // After b, a, b the median is b; the fourth text makes the count even, and b stays.
  ExpectSame(Variant("b"),
             Fold(&TfcxMedianMeasureProcessor::Instance(), &FStringMeasure,
                  {{"b", 1}, {"a", 0}, {"b", 1}, {"a", 0}}, FArena),
             "four texts");
}

TEST_F(MeasureProcessorTest, MedianIsCurrentAfterEveryValue) {
  const TfcxMeasureProcessor& LMedian = TfcxMedianMeasureProcessor::Instance();
  TfcxCell* LCell = LMedian.CreateCell(FArena, &FMeasure);
  // The values are 5, 1, 3, 2, 4, 4, chosen on both sides of the middle so that the median moves
  // down and up again. After four, the sorted list is 1, 2, 3, 5 with median 2.5; after all six it
  // is 1, 2, 3, 4, 4, 5 with 3.5.
  const int LIndexes[] = {4, 0, 2, 1, 3, 3};
  const double LExpected[] = {5, 3, 3, 2.5, 3, 3.5};
  for (size_t I = 0; I < std::size(LIndexes); ++I) {
    LMedian.AddValue(LCell, Variant(LIndexes[I] + 1), &FMeasure, LIndexes[I], 2);
    Variant LValue;
    LMedian.GetValue(LCell, LValue);
    EXPECT_DOUBLE_EQ(LExpected[I], LValue.AsDouble()) << "after value " << I;
  }
  LMedian.FreeCell(LCell);
}

TEST_F(MeasureProcessorTest, BitMaskCellsKeepTheirOwnKeys) {
  // Two cells of one measure take the same unique value each once.
  TfcxMeasureField LMeasure(nullptr, af_CountOfUnique, "m", "");
  const TfcxMeasureProcessor& LCount = TfcxCntUniMeasureProcessor::Instance();
  TfcxCell* LA = LCount.CreateCell(FArena, &LMeasure);
  TfcxCell* LB = LCount.CreateCell(FArena, &LMeasure);
  // The keys 0 to 9 occur in both cells, so a key taken by one cell must not count as seen in the
  // other.
  for (int I = 0; I < 1000; ++I) {
    LCount.AddValue(LA, Variant(I % 10), &LMeasure, I % 10, 2);
    LCount.AddValue(LB, Variant(I % 300), &LMeasure, I % 300, 2);
  }
  Variant LValue;
  LCount.GetValue(LA, LValue);
  EXPECT_EQ(10, LValue.AsInteger());
  LCount.GetValue(LB, LValue);
  EXPECT_EQ(300, LValue.AsInteger());
  // Both cells share one store in the measure, with an entry for each pair of cell and key: 10 +
  // 300.
  EXPECT_EQ(310u, LMeasure.Computation().UniqueCells.Count());
}

TEST(MeasureProcessorClassTest, BothRowsOfTheClassTable) {
  struct TRow {
    TfcxAgrFunc Func;
    const char* Plain;
    // nullptr means that asking for the distinct class gives the plain one.
    const char* Distinct;
  };
  const TRow LRows[] = {
      {af_None, "TfcxMeasureProcessor", nullptr},
      {af_Sum, "TfcxSumMeasureProcessor", "TfcxDistinctSumMeasureProcessor"},
      {af_Count, "TfcxCountMeasureProcessor", "TfcxCntUniMeasureProcessor"},
      {af_Min, "TfcxMinMeasureProcessor", nullptr},
      {af_Max, "TfcxMaxMeasureProcessor", nullptr},
      {af_Avg, "TfcxAvgMeasureProcessor", nullptr},
      {af_Mul, "TfcxMulMeasureProcessor", nullptr},
      {af_Variance, "TfcxVarianceMeasureProcessor", nullptr},
      {af_StdDev, "TfcxStdDevMeasureProcessor", nullptr},
      {af_VarianceS, "TfcxVarianceSMeasureProcessor", nullptr},
      {af_StdDevS, "TfcxStdDevSMeasureProcessor", nullptr},
      {af_Formula, "TfcxFormulaMeasureProcessor", nullptr},
      {af_CountOfUnique, "TfcxCntUniMeasureProcessor", nullptr},
      {af_FirstValue, "TfcxFirstValueMeasureProcessor", nullptr},
      {af_ListOfUnique, "TfcxListOfUniqueProcessor", nullptr},
      {af_LastValue, "TfcxLastValueMeasureProcessor", nullptr},
      {af_FormulaDetail, "TfcxFormulaDetailMeasureProcessor", nullptr},
      {af_Median, "TfcxMedianMeasureProcessor", nullptr},
      {af_WeightedMean, "TfcxWeightedMeanMeasureProcessor", nullptr},
  };
  // Ties the table to the enumeration: a function added there without a row here stops the test.
  ASSERT_EQ(std::size(LRows), size_t(TfcxEnumNames<TfcxAgrFunc>::Count));
  for (const TRow& R : LRows) {
    SCOPED_TRACE(TfcxEnumNames<TfcxAgrFunc>::Name(R.Func));
    EXPECT_STREQ(R.Plain, fcxMeasureProcessorClass(R.Func, false)->ClassName());
    EXPECT_STREQ(R.Distinct != nullptr ? R.Distinct : R.Plain,
                 fcxMeasureProcessorClass(R.Func, true)->ClassName());
  }
  // The table has 19 rows, so 19 is the first number past the last function.
  EXPECT_THROW(fcxMeasureProcessorClass(static_cast<TfcxAgrFunc>(19), false),
               std::invalid_argument);
}

TEST(MeasureProcessorClassTest, RestructureLeavesAPlainValueCell) {
  TfcxCellArena LArena;
  const TfcxMeasureProcessor& LAvg = TfcxAvgMeasureProcessor::Instance();
  // The average needs neither a field nor a measure, so null is passed throughout.
  TfcxCell* LCell = LAvg.CreateCell(LArena, nullptr);
  LAvg.AddValue(LCell, Variant(1), nullptr, -1, 2);
  LAvg.AddValue(LCell, Variant(4), nullptr, -1, 2);
  // The new cell holds the finished average, (1 + 4) / 2, as its plain value. That is why the base
  // processor frees it and not the one for averages.
  TfcxCell* LPlain = LAvg.Restructure(LArena, LCell);
  EXPECT_DOUBLE_EQ(2.5, LPlain->Value.AsDouble());
  TfcxMeasureProcessor::Instance().FreeCell(LPlain);
}

TEST(CellArenaTest, AlignedZeroFilledBlocks) {
  TfcxCellArena LArena(1024);
  // The sizes mix odd ones, which leave the next block to be aligned, with 5000, which is larger
  // than the chunk of 1024.
  for (size_t LSize : {1u, 24u, 40u, 3u, 600u, 5000u, 8u}) {
    auto* LBlock = static_cast<unsigned char*>(LArena.Allocate(LSize, 16));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(LBlock) % 16);
    for (size_t I = 0; I < LSize; ++I) ASSERT_EQ(0, LBlock[I]);
    // Filled with a pattern so that a later block overlapping this one would fail its zero check.
    std::memset(LBlock, 0xAB, LSize);
  }
  // The sizes add up to 5676; padding for alignment may bring the total above that.
  EXPECT_GE(LArena.AllocatedBytes(), 5676u);
  // 3 is not a power of two; 32 is one, but is refused as well, while 16 is accepted.
  EXPECT_THROW(LArena.Allocate(8, 3), std::invalid_argument);
  EXPECT_THROW(LArena.Allocate(8, 32), std::invalid_argument);
  LArena.Clear();
  EXPECT_EQ(0u, LArena.AllocatedBytes());
  // The blocks before Clear were filled with 0xAB, so any of their memory handed out again must
  // have been zeroed first.
  auto* LBlock = static_cast<unsigned char*>(LArena.Allocate(64, 8));
  for (int I = 0; I < 64; ++I) ASSERT_EQ(0, LBlock[I]);
}

// Chunks of a megabyte and more come back zero-filled after an arena that wrote them let go,
// whether as an ordinary chunk or as a request's own.
TEST(CellArenaTest, LargeChunksComeBackZeroFilled) {
  constexpr size_t kLarge = size_t{3} << 20;
  // With a chunk of 3 MiB the small block and the large one fit together; with 1024 bytes the
  // large request exceeds the chunk and needs one of its own.
  for (const size_t LChunk : {kLarge, size_t{1024}}) {
    for (int LRound = 0; LRound < 3; ++LRound) {
      // The arena ends with each round, so the second and third rounds may be given memory that
      // the round before filled with 0x5A.
      TfcxCellArena LArena(LChunk);
      LArena.Allocate(8);
      auto* LBlock = static_cast<unsigned char*>(LArena.Allocate(kLarge - 64, 16));
      // A step just under 4096 touches every 4 KiB page at a shifting offset without reading all
      // three megabytes. The last byte is checked separately, as the step need not land on it.
      for (size_t I = 0; I < kLarge - 64; I += 4093) ASSERT_EQ(0, LBlock[I]) << LRound;
      ASSERT_EQ(0, LBlock[kLarge - 65]);
      std::memset(LBlock, 0x5A, kLarge - 64);
    }
  }
}

}  // namespace
