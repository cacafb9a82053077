/*
 * Pins down the engine's enumerations, sets, caption keys, texts and small helpers by fixed
 * expected values, so that a changed ordinal or spelling shows up as a failure. ExpectRoundTrip
 * takes an enumeration through its name table from ordinal to name and back, and the tests after
 * it fix single ordinals and the bits of sets that rest on them. Tables indexed by ordinal are
 * then checked against the resource texts. Text comparisons run under a fixture that sets the
 * locale first, while the resources are one object shared by the tests.
 */
#include "cube_store/base/fcxTypes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/base/rtlCollation.h"
#include "platform/base/rtlText.h"

namespace {

// Every ordinal's name parses back to that ordinal, in any case; nothing else parses.
template <class E>
void ExpectRoundTrip(int ACount, std::string_view AFirst, std::string_view ALast) {
  using TNames = TfcxEnumNames<E>;
  // The checks below report the same lines for every enumeration, so the trace adds the first name
  // to tell which one failed.
  SCOPED_TRACE(std::string(AFirst));
  ASSERT_EQ(TNames::Count, ACount);
  EXPECT_EQ(TNames::Name(static_cast<E>(0)), AFirst);
  EXPECT_EQ(TNames::Name(static_cast<E>(ACount - 1)), ALast);
  for (int I = 0; I < ACount; ++I) {
    const std::string LName(TNames::Name(static_cast<E>(I)));
    EXPECT_FALSE(LName.empty());
    EXPECT_EQ(LName.find_first_of(" ,"), std::string::npos);
    for (const std::string& LText : {LName, rtl::UpperCase(LName), rtl::LowerCase(LName)}) {
      // Starts at the mirrored ordinal, so a parse that returns true without writing is caught:
      // with 4 values, ordinal 0 starts at 3. Only the middle value of an odd count starts at its
      // own ordinal.
      E LValue = static_cast<E>(ACount - 1 - I);
      ASSERT_TRUE(TNames::TryParse(LText, LValue)) << LText;
      EXPECT_EQ(static_cast<int>(LValue), I);
    }
    E LValue{};
    ASSERT_TRUE(TNames::TryFromOrdinal(I, LValue));
    EXPECT_EQ(static_cast<int>(LValue), I);
  }
  // Four failing calls follow, and the value must still be 0 after them: failure leaves the output
  // alone. The first shows that a valid name with one more letter is no match.
  E LValue = static_cast<E>(0);
  EXPECT_FALSE(TNames::TryParse(std::string(AFirst) + "x", LValue));
  EXPECT_FALSE(TNames::TryParse("", LValue));
  EXPECT_FALSE(TNames::TryFromOrdinal(ACount, LValue));
  EXPECT_FALSE(TNames::TryFromOrdinal(-1, LValue));
  EXPECT_EQ(static_cast<int>(LValue), 0);
  EXPECT_THROW(TNames::Name(static_cast<E>(ACount)), std::out_of_range);
}

TEST(fcxTypes, EveryEnumerationRoundTripsByName) {
  // The count and the two end names fix where each list starts and ends, so an added or removed
  // value fails here. Two values swapped in the middle would still pass; the next test fixes the
  // place of some of those.
  ExpectRoundTrip<TfcxVarType>(4, "fcvtString", "fcvtDate");
  ExpectRoundTrip<TfcxCalculationType>(2, "fcctExpression", "fcctScriptFunction");
  ExpectRoundTrip<TfcxDateType>(9, "odt_None", "odt_HalfYear");
  ExpectRoundTrip<TfcxTimeType>(5, "ott_None", "ott_Millisecond");
  ExpectRoundTrip<TfcxMonthDisplayFormat>(3, "mdf_Long", "mdf_Custom");
  ExpectRoundTrip<TfcxWeekDayDisplayFormat>(3, "wddf_Long", "wddf_Custom");
  ExpectRoundTrip<TfcxQuarterDisplayFormat>(2, "qdf_System", "qdf_Custom");
  ExpectRoundTrip<TfcxWeekNumberDisplayFormat>(2, "wndf_System", "wndf_Custom");
  ExpectRoundTrip<TfcxDataType>(19, "fcdt_Error", "fcdt_ShortInteger");
  ExpectRoundTrip<TfcxSortDirection>(2, "fcsd_Asc", "fcsd_Desc");
  ExpectRoundTrip<TfcxTotalPosition>(3, "fctp_Before", "fctp_Hide");
  ExpectRoundTrip<TfcxShowTotalAs>(3, "sta_AsTotal", "sta_AsTotalWithParentValue");
  ExpectRoundTrip<TfcxCheckState>(3, "csUnchecked", "csGrayed");
  ExpectRoundTrip<TfcxZoneRestriction>(4, "zrDontMoveItems", "zrDontShowDropDown");
  ExpectRoundTrip<TfcxDragPosition>(2, "fcdpBefore", "fcdpAfter");
  ExpectRoundTrip<TfcxAttributeType>(4, "fcxsft_Reference", "fcxsft_Time");
  ExpectRoundTrip<TfcxCaseSensitive>(3, "cs_Default", "cs_InSensitive");
  ExpectRoundTrip<TfcxRegionOfField>(5, "rf_Page", "rf_None");
  ExpectRoundTrip<TfcxFieldsOrder>(4, "fcfloByDataSet", "fcfloCustom");
  ExpectRoundTrip<TfcxCalcScriptType>(3, "cst_MeasureFormula", "cst_MeasureFilter");
  ExpectRoundTrip<TfcxAgrFunc>(19, "af_None", "af_WeightedMean");
  ExpectRoundTrip<TfcxTotalsConflictResolve>(3, "tcrEmptyValue", "tcrUseYAxis");
  ExpectRoundTrip<TfcxPropertyOfCellAxis>(19, "pca_Simple", "pca_MeasureCell");
  ExpectRoundTrip<TfcxScrollParam>(5, "spMin", "spLargeChange");
  ExpectRoundTrip<TfcxUVFilterType>(3, "uvft_None", "uvft_Set");
  ExpectRoundTrip<TfcxTopType>(2, "ttMax", "ttMin");
  ExpectRoundTrip<TfcxItemForStoreWithSlice>(3, "fcxiss_Groups", "fcxiss_Charts");
  ExpectRoundTrip<TfcxProgressType>(2, "fcxpExporting", "fcxpFetchingData");
  ExpectRoundTrip<TfcxThemeCellState>(3, "tcsFocused", "tcsTotal");
  ExpectRoundTrip<TfcxThemeGradientDirection>(14, "tgdNone", "tgdCenter");
  ExpectRoundTrip<TfcxThemeSortType>(3, "tstUp", "tstUnknown");
  ExpectRoundTrip<TfcxThemeButtonOption>(3, "tboHasSortArrow", "tboHasFilteredValues");
  ExpectRoundTrip<TfcxTreeButtonKind>(4, "tbkPlusButton", "tbkTreeButtonMinus");
  ExpectRoundTrip<TfcxHighlightApplyToEnum>(3, "hatCells", "hatGrandTotal");
  ExpectRoundTrip<TfcxAlertType>(3, "at_Cube", "at_Slice");
  ExpectRoundTrip<TfcxChangeInCube>(14, "chc_BeforeOpen", "chc_Caption");
  ExpectRoundTrip<TfcxCubeChangeType>(7, "ccht_All", "ccht_Nothing");
  ExpectRoundTrip<TfcxChangeInFilters>(7, "chf_SetCube", "chf_ResetAllFilters");
  ExpectRoundTrip<TfcxFiltersChangeType>(4, "fcht_All", "fcht_NeedRedraw");
  ExpectRoundTrip<TfcxChangeInSlice>(43, "chs_None", "chs_Script");
  ExpectRoundTrip<TfcxSliceChangeType>(4, "scht_All", "scht_Scroll");
  ExpectRoundTrip<TfcxCubeSource>(4, "fccs_None", "fccs_CubeStream");
  ExpectRoundTrip<TfcxCubeState>(4, "fcst_NotActive", "fcst_Active");
  ExpectRoundTrip<TfcxCFieldType>(4, "fcft_Simple", "fcft_Expression");
  ExpectRoundTrip<TfcxFramework>(2, "fcf_VCL", "fcf_Net");
  ExpectRoundTrip<TfcxDataLoaderType>(4, "dlt_None", "dlt_Calculation");
  ExpectRoundTrip<TfcxFilterType>(4, "ft_ByUniqueValue", "ft_BySimpleExpression");
  ExpectRoundTrip<TfcxFormatKind>(5, "fkText", "fkCustom");
  ExpectRoundTrip<TfcxRangeValueCondition>(8, "rvcBetween", "rvcLessOrEqual");
  ExpectRoundTrip<TfcxRangeTextCondition>(4, "rtcContains", "rtcEndsWith");
  ExpectRoundTrip<TfcxRangeCompareObject>(5, "rcoValue", "rcoNotNull");
  ExpectRoundTrip<TfcxRangeBinaryOperator>(2, "rboAnd", "rboOr");
  ExpectRoundTrip<TfcxFieldClassCategory>(3, "fcfcc_Error", "fcfcc_GetData");
  ExpectRoundTrip<TfcxDisplayAs>(8, "da_Value", "da_ColRank");
  ExpectRoundTrip<TfcxTypeSortAxis>(3, "md_tsa_ByAxisValue", "md_tsa_BySelected");
  ExpectRoundTrip<TfcxAxisType>(2, "at_Standard", "at_Tree");
  ExpectRoundTrip<TfcxTypeChartData>(3, "tcd_ByAxisAxis", "tcd_ByMeasuresAxis");
  ExpectRoundTrip<TfcxAxisRegion>(2, "ar_ColAxis", "ar_RowAxis");
  ExpectRoundTrip<TfcxAxisTreeLevelType>(3, "fcATLT_Simple", "fcATLT_SubGroup");
  ExpectRoundTrip<TfcxAxisTreeLevelPosType>(7, "fcATLPT_WOMeasures_NotLastLevel",
                                            "fcATLPT_WMeasures_BaseLevel_LastLevel");
  ExpectRoundTrip<TfcxAxisTreeNodeType>(4, "fcATNT_SimpleValue", "fcATNT_OtherValue");
  ExpectRoundTrip<TfcxHighlightScanDirection>(3, "hsdAuto", "hsdColumns");
  ExpectRoundTrip<TfcxHighlightAggregate>(7, "haCount", "haStdDev");
  ExpectRoundTrip<TfcxAverageHighlightCondition>(4, "ahcAbove", "ahcBelowOrEqual");
  ExpectRoundTrip<TfcxUniqueHighlightCondition>(2, "uhcRepeatable", "uhcUnique");
  ExpectRoundTrip<TfcxContinuousHighlightKind>(4, "chkTwoColorScale", "chkIconSet");
  ExpectRoundTrip<TfcxContinuousHighlightValue>(4, "chvBound", "chvPercentile");
  ExpectRoundTrip<TfcxContinuousHighlightBarAxisPosition>(3, "chbAuto", "chbNone");
}

TEST(fcxTypes, OrdinalsInTheMiddleOfTheLists) {
  struct TCase {
    int Ordinal;
    std::string_view Name;
    int ExpectedOrdinal;
    std::string_view ExpectedName;
  };
// Builds one row from an enumerator: its real ordinal and table name, then the ordinal given and
// the enumerator's own spelling through #AValue. For fcdt_String this gives { fcdt_String,
// Name(fcdt_String), 12, "fcdt_String" }. The first field relies on the implicit conversion to
// int, which a scoped enumeration would not have.
#define FCX_CASE(AType, AValue, AOrdinal) \
  { AValue, TfcxEnumNames<AType>::Name(AValue), AOrdinal, #AValue }
  const TCase LCases[] = {
      FCX_CASE(TfcxDataType, fcdt_String, 12),
      FCX_CASE(TfcxDataType, fcdt_BCD, 11),
      FCX_CASE(TfcxAgrFunc, af_Sum, 1),
      FCX_CASE(TfcxAgrFunc, af_CountOfUnique, 12),
      FCX_CASE(TfcxChangeInSlice, chs_XAxis, 14),
      FCX_CASE(TfcxChangeInSlice, chs_Load, 37),
      FCX_CASE(TfcxPropertyOfCellAxis, pca_Sort, 14),
      FCX_CASE(TfcxThemeGradientDirection, tgdCorner1, 9),
      FCX_CASE(TfcxChangeInCube, chc_DeletingOneSplit, 10),
      FCX_CASE(TfcxRangeValueCondition, rvcGreaterOrEqual, 6),
  };
#undef FCX_CASE
  for (const TCase& LCase : LCases) {
    EXPECT_EQ(LCase.Ordinal, LCase.ExpectedOrdinal) << LCase.ExpectedName;
    EXPECT_EQ(LCase.Name, LCase.ExpectedName);
  }
}

TEST(fcxTypes, SetOperations) {
  constexpr TfcxChangesInSlice LA{chs_None, chs_XAxis, chs_Script};
  static_assert(LA.Contains(chs_Script) && !LA.Contains(chs_YAxis));
  // Each member sets the bit at its ordinal: 0, 14 and 42. Bit 42 lies beyond 32 bits, hence the
  // uint64_t constants.
  static_assert(LA.Bits() == ((uint64_t{1} << 0) | (uint64_t{1} << 14) | (uint64_t{1} << 42)));
  static_assert(TfcxChangesInSlice::All().Bits() == (uint64_t{1} << 43) - 1);
  const TfcxChangesInSlice LB{chs_XAxis, chs_YAxis};
  EXPECT_EQ(LA | LB, (TfcxChangesInSlice{chs_None, chs_XAxis, chs_YAxis, chs_Script}));
  EXPECT_EQ(LA & LB, TfcxChangesInSlice{chs_XAxis});
  // Only chs_XAxis is in both sets; chs_YAxis is missing from LA, and taking it away changes
  // nothing.
  EXPECT_EQ(LA - LB, (TfcxChangesInSlice{chs_None, chs_Script}));
  EXPECT_TRUE((LA & TfcxChangesInSlice{chs_Page}).Empty());
  EXPECT_TRUE(TfcxChangesInSlice{}.Empty());

  TfcxRegionsOfField LRegions;
  LRegions.Include(rf_CapXAx).Include(rf_None);
  // rf_CapXAx has ordinal 1 and rf_None 4, so the bits are 0x02 + 0x10 = 0x12.
  EXPECT_EQ(LRegions.Bits(), 0x12u);
  LRegions.Exclude(rf_CapXAx).Exclude(rf_Page);
  EXPECT_EQ(LRegions, TfcxRegionsOfField{rf_None});
  LRegions |= TfcxRegionsOfField{rf_Page};
  LRegions -= TfcxRegionsOfField{rf_None};
  EXPECT_EQ(LRegions.Bits(), 0x01u);

  EXPECT_EQ(TfcxRegionsOfField::FromBits(0x1F), TfcxRegionsOfField::All());
  // Five values allow bits 0 to 4, so 0x1F is the largest mask and 0x20 the first bit outside it.
  // The Include of ordinal 5 is refused for the same reason and must leave the set at 0x01.
  EXPECT_THROW(TfcxRegionsOfField::FromBits(0x20), std::out_of_range);
  EXPECT_THROW(LRegions.Include(static_cast<TfcxRegionOfField>(5)), std::out_of_range);
  EXPECT_EQ(LRegions.Bits(), 0x01u);
}

TEST(fcxTypes, KeyTablesAreInTheEnglishTexts) {
  for (auto LTable : {std::span<const std::string_view>(fcxDatePartCaptionKeys),
                      std::span<const std::string_view>(fcxTimePartCaptionKeys),
                      std::span<const std::string_view>(fcxAgrFuncCaptionKeys),
                      std::span<const std::string_view>(fcxAgrFuncPrefixKeys)}) {
    // Entry 0 belongs to the None value of each enumeration, which has no caption key, so the
    // resource lookup starts at 1.
    EXPECT_TRUE(LTable[0].empty());
    for (std::size_t I = 1; I < LTable.size(); ++I)
      EXPECT_TRUE(fcxGetResources().Contains(LTable[I])) << LTable[I];
  }
  // Compared letter for letter, the three e's included, so a respelled prefix in the table fails
  // here.
  EXPECT_EQ(fcxDatePartFieldPrefixes[odt_DayOfWeek], "#DayOfWeeek_");
  EXPECT_EQ(fcxTimePartFieldPrefixes[ott_Millisecond], "#Millisecond_");
  EXPECT_EQ(fcxDataTypeNames[fcdt_String], "String");
  EXPECT_EQ(fcxDataTypeNames[fcdt_ShortInteger], "ShortInteger");
}

TEST(fcxTypes, EngineTexts) {
  // The leading ! is held back by Get, which returns "Shown" for this key below. Nothing here
  // removes the entry from the shared resources afterwards.
  fcxGetResources().Add("sTestShownWithoutBang", "!Shown");
  struct TCase {
    const char* Key;
    const char* Text;
  };
  // Keys match whatever their case, as the SQUARTER_2 and sNULL pairs show, and an unknown key
  // comes back as its own text. Trailing spaces and placeholders such as %s come back unchanged.
  const TCase LCases[] = {
      {"SQUARTER_2", "Quarter 2"},
      {"sQuarter_2", "Quarter 2"},
      {"SQuarter_4", "Quarter 4"},
      {"sNULL", "Null"},
      {"sNull", "Null"},
      {"sNoSuchText", "sNoSuchText"},
      {"", ""},
      {"sTestShownWithoutBang", "Shown"},
      {"sMulCaption", "Multiplication "},
      {"sFirstValuePrefix", "First value of"},
      {"sFirstValue", "First value"},
      {"SWeekNumberPrefix", "Week_number"},
      {"SDayOfWeekPrefix", "Day_of_week_"},
      {"sWeightedMeanPrefix", "Weighted arithmetic mean of "},
      {"sUnknownCubeFormat", "Unknown cube format!"},
      {"SError", "??.?? %"},
      {"sCreateOthers", "Create <others>"},
      {"sIfValue1", "if %s %g"},
      {"sAverageHighlightCaption", "Highlight only cells that above or below the average"},
  };
  for (const TCase& LCase : LCases)
    EXPECT_EQ(fcxGetResources().Get(LCase.Key), LCase.Text) << LCase.Key;
  EXPECT_EQ(&fcxGetResources(), &fcxGetResources());
}

TEST(fcxTypes, CompareInt) {
  // The last row guards against comparing by subtraction: INT32_MIN - INT32_MAX wraps to 1 in 32
  // bits, which would have the wrong sign.
  const int64_t LCases[][3] = {{5, 5, 0}, {7, 3, 1}, {-2, 3, -1}, {INT32_MIN, INT32_MAX, -1}};
  for (const auto& LCase : LCases) EXPECT_EQ(fcxCompareInt(LCase[0], LCase[1]), LCase[2]);
}

class fcxTypesText : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetCollationLocale("en_US"); }
};

TEST_F(fcxTypesText, CompareText) {
  EXPECT_EQ(fcxCompareText("abc", "ABC"), 0);
  EXPECT_EQ(fcxCompareText("a", "b"), -1);
  EXPECT_EQ(fcxCompareText("b", "A"), 1);
}

TEST_F(fcxTypesText, FindInSortedList) {
  // Sorted ignoring case, as the search needs; byte order would put Cherry before banana.
  const std::vector<std::string> LList = {"Apple", "banana", "Cherry", "date"};
  struct TCase {
    std::vector<std::string> List;
    const char* Text;
    bool Found;
    int Index;
  };
  // For a missing text the index is where it would be inserted: blue goes between banana at 1 and
  // Cherry at 2, so 2, and zebra goes past the end at 4.
  const TCase LCases[] = {
      {{}, "x", false, 0},        {LList, "zebra", false, 4}, {LList, "aardvark", false, 0},
      {LList, "BANANA", true, 1}, {LList, "apple", true, 0},  {LList, "Date", true, 3},
      {LList, "blue", false, 2},  {{"one"}, "one", true, 0},  {{"one"}, "two", false, 1},
  };
  for (const TCase& LCase : LCases) {
    // Neither a position nor a size, so an index left unwritten shows up even when the text is not
    // found.
    int LIndex = -7;
    EXPECT_EQ(fcxFindInSortedList(LCase.List, LCase.Text, LIndex), LCase.Found) << LCase.Text;
    EXPECT_EQ(LIndex, LCase.Index) << LCase.Text;
  }
}

TEST(fcxTypes, CopyToBufferNeverOverflows) {
  char LBuffer[8];
  std::memset(LBuffer, 'x', sizeof LBuffer);
  // Five letters and the terminating zero fill the 6 bytes exactly, and the x behind them must
  // survive.
  fcxCopyToBuffer(std::span<char>(LBuffer, 6), "Hello");
  EXPECT_STREQ(LBuffer, "Hello");
  EXPECT_EQ(LBuffer[6], 'x');
  fcxCopyToBuffer(LBuffer, "");
  EXPECT_EQ(LBuffer[0], '\0');

  std::memset(LBuffer, 'x', sizeof LBuffer);
  // 5 bytes leave no room for the terminator, and an empty span cannot hold even the terminator of
  // an empty text. Both raise rather than cut the text short, and before a byte is written, as the
  // x's show.
  EXPECT_THROW(fcxCopyToBuffer(std::span<char>(LBuffer, 5), "Hello"), std::length_error);
  EXPECT_THROW(fcxCopyToBuffer(std::span<char>(), ""), std::length_error);
  for (char C : LBuffer) EXPECT_EQ(C, 'x');
}

TEST(fcxTypes, TickCountMeasuresMilliseconds) {
  const uint32_t LStart = fcxGetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Unsigned subtraction gives the right span even when the counter wraps past zero between the
  // two readings.
  const uint32_t LElapsed = fcxGetTickCount() - LStart;
  // 29 leaves a millisecond of slack between the sleep and the counter. The wide upper bound
  // tolerates a busy machine yet would catch a count in microseconds, about 30000 here.
  EXPECT_GE(LElapsed, 29u);
  EXPECT_LT(LElapsed, 10000u);
}

}  // namespace
