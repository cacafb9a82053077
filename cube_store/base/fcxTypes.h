// The vocabulary of the cube store and the slice engine: the engine enumerations with their name
// tables (TfcxEnumNames<E>), the sets over them, the key tables indexed by an enumeration, fixed
// counts, the callback signatures that need no engine class, the engine texts and small helpers.
// Texts are UTF-8 (TfcxString).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cube_store/base/fcxEnum.h"
#include "cube_store/base/fcxSet.h"
#include "platform/base/rpStringResources.h"
#include "platform/base/rtlAlignment.h"
#include "platform/base/rtlVariant.h"

namespace rtl {
class TComponent;
}  // namespace rtl

using TfcxString = std::string;

// Enumerations, by the unit that owns them; ordinals from 0 in the order listed.
// Unit fcxTypes.
FCX_ENUM(TfcxVarType, fcvtString, fcvtOrdinal, fcvtFloat, fcvtDate);
FCX_ENUM(TfcxCalculationType, fcctExpression, fcctScriptFunction);
FCX_ENUM(TfcxDateType, odt_None, odt_Year, odt_Month, odt_Day, odt_DayOfWeek, odt_Quarter,
         odt_WeekNumber, odt_DayOfYear, odt_HalfYear);
FCX_ENUM(TfcxTimeType, ott_None, ott_Hour, ott_Minute, ott_Second, ott_Millisecond);
FCX_ENUM(TfcxMonthDisplayFormat, mdf_Long, mdf_Short, mdf_Custom);
FCX_ENUM(TfcxWeekDayDisplayFormat, wddf_Long, wddf_Short, wddf_Custom);
FCX_ENUM(TfcxQuarterDisplayFormat, qdf_System, qdf_Custom);
FCX_ENUM(TfcxWeekNumberDisplayFormat, wndf_System, wndf_Custom);
FCX_ENUM(TfcxDataType, fcdt_Error, fcdt_NotImplemented, fcdt_Integer, fcdt_Byte, fcdt_Word,
         fcdt_DateTime, fcdt_Date, fcdt_Time, fcdt_SmallInteger, fcdt_LargeInteger, fcdt_Double,
         fcdt_BCD, fcdt_String, fcdt_WideString, fcdt_Boolean, fcdt_Currency, fcdt_TimeStamp,
         fcdt_Single, fcdt_ShortInteger);
FCX_ENUM(TfcxSortDirection, fcsd_Asc, fcsd_Desc);
FCX_ENUM(TfcxTotalPosition, fctp_Before, fctp_After, fctp_Hide);
FCX_ENUM(TfcxShowTotalAs, sta_AsTotal, sta_AsParentValue, sta_AsTotalWithParentValue);
FCX_ENUM(TfcxCheckState, csUnchecked, csChecked, csGrayed);
FCX_ENUM(TfcxZoneRestriction, zrDontMoveItems, zrDontShowPopupMenu, zrDontEditItemProperties,
         zrDontShowDropDown);
FCX_ENUM(TfcxDragPosition, fcdpBefore, fcdpAfter);
FCX_ENUM(TfcxAttributeType, fcxsft_Reference, fcxsft_Custom, fcxsft_Date, fcxsft_Time);
FCX_ENUM(TfcxCaseSensitive, cs_Default, cs_Sensitive, cs_InSensitive);
FCX_ENUM(TfcxRegionOfField, rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts, rf_None);
FCX_ENUM(TfcxFieldsOrder, fcfloByDataSet, fcfloByFieldName, fcfloByFieldDisplayLabel, fcfloCustom);
FCX_ENUM(TfcxCalcScriptType, cst_MeasureFormula, cst_MeasureFormulaDetail, cst_MeasureFilter);
FCX_ENUM(TfcxAgrFunc, af_None, af_Sum, af_Count, af_Min, af_Max, af_Avg, af_Mul, af_Variance,
         af_StdDev, af_VarianceS, af_StdDevS, af_Formula, af_CountOfUnique, af_FirstValue,
         af_ListOfUnique, af_LastValue, af_FormulaDetail, af_Median, af_WeightedMean);
FCX_ENUM(TfcxTotalsConflictResolve, tcrEmptyValue, tcrUseXAxis, tcrUseYAxis);
FCX_ENUM(TfcxPropertyOfCellAxis, pca_Simple, pca_GrandTotal, pca_GroupValue, pca_LastLevel,
         pca_StartTotal, pca_Expanded, pca_Collapsed, pca_HExpanded, pca_HCollapsed, pca_GExpanded,
         pca_GCollapsed, pca_GSingle, pca_Empty, pca_EmptySubGroup, pca_Sort, pca_TreeMeasureCell,
         pca_TreeCellWithMeasure, pca_Other, pca_MeasureCell);
FCX_ENUM(TfcxScrollParam, spMin, spMax, spPosition, spSmallChange, spLargeChange);
FCX_ENUM(TfcxUVFilterType, uvft_None, uvft_Single, uvft_Set);
FCX_ENUM(TfcxTopType, ttMax, ttMin);
FCX_ENUM(TfcxItemForStoreWithSlice, fcxiss_Groups, fcxiss_Filters, fcxiss_Charts);
FCX_ENUM(TfcxProgressType, fcxpExporting, fcxpFetchingData);
FCX_ENUM(TfcxThemeCellState, tcsFocused, tcsSelected, tcsTotal);
FCX_ENUM(TfcxThemeGradientDirection, tgdNone, tgdHorizontal, tgdVertical, tgdHorizontalCenter,
         tgdVerticalCenter, tgdDiagonal1, tgdDiagonal2, tgdDiagonal1Center, tgdDiagonal2Center,
         tgdCorner1, tgdCorner2, tgdCorner3, tgdCorner4, tgdCenter);
FCX_ENUM(TfcxThemeSortType, tstUp, tstDown, tstUnknown);
FCX_ENUM(TfcxThemeButtonOption, tboHasSortArrow, tboHasDropDownButton, tboHasFilteredValues);
FCX_ENUM(TfcxTreeButtonKind, tbkPlusButton, tbkMinusButton, tbkTreeButtonPlus, tbkTreeButtonMinus);
FCX_ENUM(TfcxHighlightApplyToEnum, hatCells, hatTotals, hatGrandTotal);

// Unit fcxAlerts.
FCX_ENUM(TfcxAlertType, at_Cube, at_Filters, at_Slice);
FCX_ENUM(TfcxChangeInCube, chc_BeforeOpen, chc_AfterOpen, chc_BeforeClose, chc_AfterClose,
         chc_FieldsList, chc_AddedFields, chc_DeletedField, chc_GroupsChanged, chc_ChangedSplits,
         chc_AddedOneSplit, chc_DeletingOneSplit, chc_DeletedOneSplit, chc_AppendedData,
         chc_Caption);
FCX_ENUM(TfcxCubeChangeType, ccht_All, ccht_FieldList, ccht_Field, ccht_NeedRedraw, ccht_OneSplit,
         ccht_ChangesInData, ccht_Nothing);
FCX_ENUM(TfcxChangeInFilters, chf_SetCube, chf_Changed, chf_ActivedFilterChanged,
         chf_NonActivedFilterChanged, chf_UVFilterTypeChanged, chf_Captions, chf_ResetAllFilters);
FCX_ENUM(TfcxFiltersChangeType, fcht_All, fcht_EnabledItems, fcht_DisabledItems, fcht_NeedRedraw);
FCX_ENUM(TfcxChangeInSlice, chs_None, chs_SetCube, chs_SetFilterManager, chs_CubeChanged,
         chs_FilterManagerChanged, chs_FiltersChanged, chs_ChangeAxis, chs_CapXAxis, chs_CapYAxis,
         chs_CapPage, chs_CapMeasures, chs_MeasuresFieldPosition, chs_NeedFillVisibleX,
         chs_NeedFillVisibleY, chs_XAxis, chs_YAxis, chs_Page, chs_Fact, chs_ExpandXGroup,
         chs_ExpandYGroup, chs_ExpandXNode, chs_ExpandYNode, chs_ColWidth, chs_RowHeight,
         chs_XHeight, chs_YWidth, chs_CapXWidth, chs_CapYWidth, chs_CapPageWidth,
         chs_XSortDirection, chs_YSortDirection, chs_XTotalPosition, chs_YTotalPosition,
         chs_XTypeSort, chs_YTypeSort, chs_XAxisType, chs_YAxisType, chs_Load, chs_TopNChanged,
         chs_DefaultColWidth, chs_DefaultRowHeight, chs_Created, chs_Script);
FCX_ENUM(TfcxSliceChangeType, scht_All, scht_Size, scht_Region, scht_Scroll);

// Unit fcxCube.
FCX_ENUM(TfcxCubeSource, fccs_None, fccs_DataSource, fccs_CubeFile, fccs_CubeStream);
FCX_ENUM(TfcxCubeState, fcst_NotActive, fcst_LoadingData, fcst_AppendingData, fcst_Active);
FCX_ENUM(TfcxCFieldType, fcft_Simple, fcft_Event, fcft_Script, fcft_Expression);
FCX_ENUM(TfcxFramework, fcf_VCL, fcf_Net);
FCX_ENUM(TfcxDataLoaderType, dlt_None, dlt_DataSource, dlt_Stream, dlt_Calculation);

// Unit fcxFilters.
FCX_ENUM(TfcxFilterType, ft_ByUniqueValue, ft_ByEvent, ft_ByScript, ft_BySimpleExpression);

// Unit fcxFormats.
FCX_ENUM(TfcxFormatKind, fkText, fkNumeric, fkDateTime, fkBoolean, fkCustom);

// Unit fcxRange.
FCX_ENUM(TfcxRangeValueCondition, rvcBetween, rvcBeyond, rvcEqual, rvcNotEqual, rvcGreater, rvcLess,
         rvcGreaterOrEqual, rvcLessOrEqual);
FCX_ENUM(TfcxRangeTextCondition, rtcContains, rtcNotContains, rtcStartsWith, rtcEndsWith);
FCX_ENUM(TfcxRangeCompareObject, rcoValue, rcoText, rcoDate, rcoNull, rcoNotNull);
FCX_ENUM(TfcxRangeBinaryOperator, rboAnd, rboOr);

// Unit fcxUniqueValue.
FCX_ENUM(TfcxFieldClassCategory, fcfcc_Error, fcfcc_Value, fcfcc_GetData);

// Unit fcxSlice.
FCX_ENUM(TfcxDisplayAs, da_Value, da_RowPercentTotal, da_ColPercentTotal, da_RowPercentLevel,
         da_ColPercentLevel, da_GrandTotalPercent, da_RowRank, da_ColRank);
FCX_ENUM(TfcxTypeSortAxis, md_tsa_ByAxisValue, md_tsa_ByTotalValue, md_tsa_BySelected);
FCX_ENUM(TfcxAxisType, at_Standard, at_Tree);
FCX_ENUM(TfcxTypeChartData, tcd_ByAxisAxis, tcd_ByAxisMeasures, tcd_ByMeasuresAxis);
FCX_ENUM(TfcxAxisRegion, ar_ColAxis, ar_RowAxis);
FCX_ENUM(TfcxAxisTreeLevelType, fcATLT_Simple, fcATLT_HasGroup, fcATLT_SubGroup);
FCX_ENUM(TfcxAxisTreeLevelPosType, fcATLPT_WOMeasures_NotLastLevel, fcATLPT_WOMeasures_LastLevel,
         fcATLPT_WMeasures_NotBaseLevel_High_NotLastLevel,
         fcATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel, fcATLPT_WMeasures_NotBaseLevel_LastLevel,
         fcATLPT_WMeasures_BaseLevel_NotLastLevel, fcATLPT_WMeasures_BaseLevel_LastLevel);
FCX_ENUM(TfcxAxisTreeNodeType, fcATNT_SimpleValue, fcATNT_GroupValue, fcATNT_EmptyValue,
         fcATNT_OtherValue);
FCX_ENUM(TfcxHighlightScanDirection, hsdAuto, hsdRows, hsdColumns);
FCX_ENUM(TfcxHighlightAggregate, haCount, haCountDistinct, haSum, haMin, haMax, haAvg, haStdDev);

// Unit fcxHighlights.
FCX_ENUM(TfcxAverageHighlightCondition, ahcAbove, ahcBelow, ahcAboveOrEqual, ahcBelowOrEqual);
FCX_ENUM(TfcxUniqueHighlightCondition, uhcRepeatable, uhcUnique);
FCX_ENUM(TfcxContinuousHighlightKind, chkTwoColorScale, chkThreeColorScale, chkBarChart,
         chkIconSet);
FCX_ENUM(TfcxContinuousHighlightValue, chvBound, chvNumber, chvPercent, chvPercentile);
FCX_ENUM(TfcxContinuousHighlightBarAxisPosition, chbAuto, chbMiddle, chbNone);

// The platform's alignment, stored by its value names ("taLeftJustify", "taRightJustify",
// "taCenter") in XML forms.
template <>
struct TfcxEnumList<rtl::TAlignment> {
  static constexpr std::string_view Text = "taLeftJustify, taRightJustify, taCenter";
};

// Sets.
using TfcxDateTypes = TfcxSet<TfcxDateType>;
using TfcxTimeTypes = TfcxSet<TfcxTimeType>;
using TfcxZoneRestrictions = TfcxSet<TfcxZoneRestriction>;
using TfcxRegionsOfField = TfcxSet<TfcxRegionOfField>;
using TfcxSetAgrFunc = TfcxSet<TfcxAgrFunc>;
using TfcxPropertiesOfCellAxis = TfcxSet<TfcxPropertyOfCellAxis>;
using TfcxItemsForStoreWithSlice = TfcxSet<TfcxItemForStoreWithSlice>;
using TfcxThemeCellStates = TfcxSet<TfcxThemeCellState>;
using TfcxThemeButtonOptions = TfcxSet<TfcxThemeButtonOption>;
using TfcxHighlightApplyTo = TfcxSet<TfcxHighlightApplyToEnum>;
using TfcxChangesInCube = TfcxSet<TfcxChangeInCube>;
using TfcxChangesInFilters = TfcxSet<TfcxChangeInFilters>;
using TfcxChangesInSlice = TfcxSet<TfcxChangeInSlice>;

// Fixed counts: the date and time parts beside odt_None / ott_None.
constexpr int fcxDatePartCount = 8;
constexpr int fcxTimePartCount = 4;
// Bytes of one record slot, a 32-bit entry position.
constexpr int fcxRecordSlotSize = 4;

// Key tables indexed by an enumeration. Caption keys are engine-text keys (fcxGetResources);
// entry 0 (odt_None, ott_None, af_None) is empty.
constexpr std::array<std::string_view, 9> fcxDatePartCaptionKeys = {
    "", "SYearPrefix", "SMonthPrefix", "SDayPrefix", "SDayOfWeekPrefix", "SQuarterPrefix",
    "SWeekNumberPrefix", "SDayOfYearPrefix", "SHalfYearPrefix"};
// Prefixes of the generated field names; "#DayOfWeeek_" is spelt as stored in existing cubes.
constexpr std::array<std::string_view, 9> fcxDatePartFieldPrefixes = {
    "", "#Year_", "#Month_", "#Day_", "#DayOfWeeek_", "#Quarter_", "#WeekNumber_", "#DayOfYear_",
    "#HalfYear_"};
constexpr std::array<std::string_view, 5> fcxTimePartCaptionKeys = {
    "", "SHourPrefix", "SMinutePrefix", "SSecondPrefix", "SMillisecondPrefix"};
constexpr std::array<std::string_view, 5> fcxTimePartFieldPrefixes = {
    "", "#Hour_", "#Minute_", "#Second_", "#Millisecond_"};
constexpr std::array<std::string_view, 19> fcxAgrFuncCaptionKeys = {
    "", "sSumCaption", "sCountCaption", "sMinCaption", "sMaxCaption", "sAvgCaption",
    "sMulCaption", "sVarianceCaption", "sStdDevCaption", "sVarianceSCaption", "sStdDevSCaption",
    "sFuncCaption", "sCountOfUniqueCaption", "sFirstValue", "sListOfUniqueCaption", "sLastValue",
    "sFuncDetCaption", "sMedianCaption", "sWeightedMeanCaption"};
constexpr std::array<std::string_view, 19> fcxAgrFuncPrefixKeys = {
    "", "sSumPrefix", "sCountPrefix", "sMinPrefix", "sMaxPrefix", "sAvgPrefix", "sMulPrefix",
    "sVariancePrefix", "sStdDevPrefix", "sVarianceSPrefix", "sStdDevSPrefix", "sFuncPrefix",
    "sCountOfUniquePrefix", "sFirstValuePrefix", "sListOfUniquePrefix", "sLastValuePrefix",
    "sFuncDetPrefix", "sMedianPrefix", "sWeightedMeanPrefix"};
// The data type names shown in messages (no empty entry).
constexpr std::array<std::string_view, 19> fcxDataTypeNames = {
    "Error", "NotImplemented", "Integer", "Byte", "Word", "DateTime", "Date", "Time",
    "SmallInteger", "LargeInteger", "Double", "BCD", "String", "WideString", "Boolean",
    "Currency", "TimeStamp", "Single", "ShortInteger"};
static_assert(fcxDatePartCaptionKeys.size() == TfcxEnumNames<TfcxDateType>::Count);
static_assert(fcxTimePartCaptionKeys.size() == TfcxEnumNames<TfcxTimeType>::Count);
static_assert(fcxAgrFuncCaptionKeys.size() == TfcxEnumNames<TfcxAgrFunc>::Count);
static_assert(fcxDataTypeNames.size() == TfcxEnumNames<TfcxDataType>::Count);

// Callback signatures. Those that name an engine class (the cube, the slice, the change alert,
// the dataset adapter, the axis tree) are declared beside that class.
using TfcxGetData = std::function<bool(void*& Buffer)>;
using TfcxGetCaptionFunction = std::function<TfcxString(int AUVIndex)>;
using TfcxGetRowIndex = std::function<int(int ARow)>;
using TfcxGetValue = std::function<void(rtl::Variant& Result)>;
using TfcxGetValue2 = std::function<void(rtl::Variant& Result, bool Final)>;
// Compares two item indexes: negative, 0 or positive.
using TfcxIntegerCompare = std::function<int(int AIndex1, int AIndex2)>;
using TfcxFieldsListSortCompare =
    std::function<int(const TfcxString& AFieldName1, const TfcxString& AFieldName2)>;
using TfcxOnScriptError =
    std::function<void(TfcxCalcScriptType AScriptType, const TfcxString& AErrorMessage)>;
using TfcxSliceFieldRegionChange = std::function<void(
    const TfcxString& ASliceFieldName, TfcxRegionOfField ARegionOfField, bool& AAllow)>;
using TfcxSliceFieldRegionChanged =
    std::function<void(int ARegionFieldIndex, TfcxRegionOfField ARegionOfField)>;
// The value of custom attribute ASplitPathName for AMasterValue of master field AMasterFieldName;
// false when the handler has none. Sender is the cube or the data source that asks.
using TfcxGetCustomAttributeValue = std::function<bool(
    rtl::TComponent* Sender, const TfcxString& AMasterFieldName, const TfcxString& ASplitPathName,
    const rtl::Variant& AMasterValue, rtl::Variant& ASplitPathValue)>;

// The process-wide table of engine texts, filled with the English texts on first use.
// fcxGetResources().Get(AKey) is the text shown for AKey.
TrpStringResources& fcxGetResources();

// 0 when equal, 1 when A > B, -1 when A < B.
int fcxCompareInt(int64_t A, int64_t B);
// -1, 0 or 1 in the user's locale, ignoring case; names of fields, measures and dimensions are
// compared with it.
int fcxCompareText(std::string_view S1, std::string_view S2);
// Binary search in a list kept in fcxCompareText order. A hit returns true with the index of the
// item found; a miss returns false with the index where AText would be inserted.
bool fcxFindInSortedList(std::span<const std::string> AList, std::string_view AText, int& AIndex);
// Copies AText and a terminating zero into ADest. Raises std::length_error, writing nothing, when
// ADest holds fewer than AText.size() + 1 chars.
void fcxCopyToBuffer(std::span<char> ADest, std::string_view AText);
// Milliseconds of a steady clock, wrapping at 2^32; timings are differences of two readings.
uint32_t fcxGetTickCount();
