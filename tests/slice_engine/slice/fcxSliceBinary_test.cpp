/*
 * Builds old binary slice layouts in memory and checks what TfcxSlice::LoadFromStream makes of
 * them. RichLayout drives TBinaryWriter through the items in stream order, and the writer leaves
 * out or reshapes items according to its version. Load then puts the bytes into a rewound stream,
 * and Brief condenses the resulting slice into one text for comparison. A layout carries no size
 * of its own, so several tests check that reading stops exactly behind its last byte. Others cover
 * damaged input, a slice without cube, range rules and layouts stored back to back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/cube/fcxSlicesManager.h"
#include "cube_store/filter/fcxCubeFieldFilter.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "cube_store/format/fcxFormats.h"
#include "platform/base/rtlStreams.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/highlight/fcxColor.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// Writes the older binary layout of one version, item by item, as old programs stored it.
class TBinaryWriter {
 public:
  // V is kept because later items depend on it. The head takes ten bytes, a two-byte version and
  // eight bytes of 0xEE whose value no test looks at.
  explicit TBinaryWriter(int AVersion) : V(AVersion) {
    fcxWriteWord(S, static_cast<uint16_t>(V));
    for (int I = 0; I < 8; ++I) fcxWriteByte(S, 0xEE);
  }
  void Selection(int32_t AMeasure, int32_t ACol, int32_t ARow) {
    if (V <= 6) return;
    for (int32_t LValue : {AMeasure, ACol, ARow}) fcxWriteInteger(S, LValue);
  }
  // The length prefix is one word, so a text must stay below 65536 bytes. No terminator follows,
  // and an empty text is just a zero length.
  void Str(const std::string& AText) {
    fcxWriteWord(S, static_cast<uint16_t>(AText.size()));
    S.WriteBuffer(AText.data(), AText.size());
  }
  void Count(int32_t ACount) { fcxWriteInteger(S, ACount); }
  void PageField(const std::string& AName, const std::string& ACaption) {
    Str(AName);
    Str(ACaption);
  }
  // An axis field starts like a page field and adds its own items. The tests expect sort order 1
  // to load as ascending and 2 as descending. The alignment exists only from version 7; written
  // earlier, it would shift everything behind it by one byte.
  void AxisField(const std::string& AName, const std::string& ACaption, bool AMakeTotal,
                 int32_t ASortOrder, bool AExpanded, rtl::TAlignment AAlignment) {
    PageField(AName, ACaption);
    fcxWriteBool(S, AMakeTotal);
    fcxWriteInteger(S, ASortOrder);
    fcxWriteBool(S, AExpanded);
    if (V >= 7) fcxWriteByte(S, AAlignment);
  }
  // Holds the items of all versions at once, and Measure picks those its version has. The defaults
  // describe a visible sum with two decimals, so RichLayout sets only what differs.
  struct TMeasure {
    bool Calculated = false;
    std::string Source, Caption;
    int32_t Decimals = 2;
    TfcxAgrFunc AgrFunc = af_Sum;
    TfcxDisplayAs DisplayAs = da_Value;
    bool Visible = true;
    int Ranges = 0;
    rtl::TAlignment Alignment = rtl::taRightJustify;
    std::string Formula;
    int32_t Order = 0;
    std::string Filter;
  };
  void Measure(const TMeasure& M) {
    if (V >= 9) fcxWriteBool(S, M.Calculated);
    Str(M.Source);
    Str(M.Caption);
    // Versions 3 and 4 have one more text in this place and no number of decimals; a reader has to
    // step over it to reach the aggregate byte.
    if (V == 3 || V == 4) Str("unused");
    if (V > 4) fcxWriteInteger(S, M.Decimals);
    fcxWriteByte(S, M.AgrFunc);
    fcxWriteByte(S, M.DisplayAs);
    fcxWriteBool(S, M.Visible);
    // Versions 2 and 3 have no ranges, not even a count of zero, so the ARanges of RichLayout has
    // no effect there.
    if (V > 3) {
      Count(M.Ranges);
      // Range I: from the old lowest value for the first, else 10 x I, to 10 x I + 10; text
      // colour 0xFF + I, fill colour 0xFF00 + I.
      for (int I = 0; I < M.Ranges; ++I) {
        fcxWriteDouble(S, I == 0 ? -1.7e+308 : 10.0 * I);
        fcxWriteDouble(S, 10.0 * I + 10);
        fcxWriteInteger(S, 0xFF + I);
        if (V > 9) fcxWriteInteger(S, 0xFF00 + I);
      }
    }
    if (V >= 7) fcxWriteByte(S, M.Alignment);
    if (V >= 9 && M.Calculated) {
      Str(M.Formula);
      fcxWriteInteger(S, M.Order);
    }
    if (V >= 12) Str(M.Filter);
  }
  // One switched-off value: its index in versions 6 and above 7, else its text.
  void FilterValue(int32_t AIndex, const std::string& AText) {
    // Version 7 stands out, as it stores the text although version 6 has the index. For "south",
    // versions 2 and 7 write the text, while 6, 9, 10 and 12 write the number 2.
    if (V == 6 || V > 7)
      fcxWriteInteger(S, AIndex);
    else
      Str(AText);
  }
  void Options(bool AHideColZeros, bool AHideRowZeros, TfcxTypeSortAxis AXSort,
               TfcxTypeSortAxis AYSort) {
    fcxWriteBool(S, AHideColZeros);
    fcxWriteBool(S, AHideRowZeros);
    if (V > 1) {
      fcxWriteByte(S, AXSort);
      fcxWriteByte(S, AYSort);
    }
  }
  std::string Bytes() { return std::string(reinterpret_cast<const char*>(S.Memory()), S.Size()); }

  const int V;
  rtl::TMemoryStream S;
};

// Region down (sorted ascending, centred), product and the measures across, price on the page;
// a sum with three decimals, a count without source, from version 9 a calculated measure and
// from version 12 a filter formula; "south" switched off; zero rows hidden; X sorted by totals.
std::string RichLayout(int AVersion, int ARanges = 0) {
  TBinaryWriter W(AVersion);
  W.Selection(1, 2, 3);
  W.Count(2);
  W.PageField("price", "Price");
  // The expected layouts show only price on the page, so the reader has to take in both texts of
  // this field and then drop it.
  W.PageField("nosuchfield", "Gone");
  W.Count(2);
  W.AxisField("product", "Product", false, 2, true, rtl::taLeftJustify);
  // The measures take a place among the axis fields under this name. As the second entry they end
  // up at position 1, the "m@1" in Brief.
  W.AxisField("#MEASURES", "", true, 1, true, rtl::taLeftJustify);
  W.Count(1);
  W.AxisField("region", "Where", true, 1, false, rtl::taCenter);
  const bool LCalculated = AVersion >= 9;
  W.Count(LCalculated ? 3 : 2);
  TBinaryWriter::TMeasure LSum;
  LSum.Source = "qty";
  LSum.Caption = "Qty";
  LSum.Decimals = 3;
  LSum.Alignment = rtl::taCenter;
  LSum.Ranges = ARanges;
  LSum.Filter = "begin Result := True; end.";
  W.Measure(LSum);
  TBinaryWriter::TMeasure LCount;
  LCount.Caption = "Rows";
  LCount.AgrFunc = af_Count;
  LCount.DisplayAs = da_ColPercentTotal;
  LCount.Visible = false;
  W.Measure(LCount);
  if (LCalculated) {
    TBinaryWriter::TMeasure LCalc;
    LCalc.Calculated = true;
    LCalc.Caption = "Calc";
    LCalc.Formula = "begin Result := 1; end.";
    LCalc.Order = 4;
    W.Measure(LCalc);
  }
  // This part names no field. The tests find the value switched off in the filter at index 0,
  // which belongs to region.
  W.Count(1);
  W.Count(1);
  W.FilterValue(2, "south");
  W.Options(false, true, md_tsa_ByTotalValue, md_tsa_ByAxisValue);
  return W.Bytes();
}

void Load(rtl::TMemoryStream& AStream, const std::string& ABytes) {
  // Some tests reuse one stream for shorter content, so the old bytes must go first; otherwise the
  // tail of the former layout would complete a truncated one. The rewind is needed because writing
  // leaves the position at the end.
  AStream.SetSize(0);
  AStream.WriteBuffer(ABytes.data(), ABytes.size());
  AStream.SetPosition(0);
}

// The layout in brief: the fields of each region, the measures with their aggregates.
std::string Brief(const TfcxSlice& ASlice) {
  // The casts bring three container types to their common base so that one loop serves them. A
  // container that does not hold the measures reports position -1.
  std::string L;
  for (TfcxFieldsContainer* C :
       {static_cast<TfcxFieldsContainer*>(ASlice.PageContainer()),
        static_cast<TfcxFieldsContainer*>(ASlice.XAxisContainer()),
        static_cast<TfcxFieldsContainer*>(ASlice.YAxisContainer())}) {
    for (int I = 0; I < C->Fields().Count(); ++I) L += C->Fields().GetItem(I)->Name() + ",";
    L += "m@" + std::to_string(C->GetMeasuresPosition()) + "|";
  }
  for (int I = 0; I < ASlice.MeasuresContainer()->Count(); ++I)
    L += ASlice.MeasuresContainer()->GetMeasure(I)->Caption() + ",";
  return L;
}

TEST(fcxSliceBinary, EveryVersionReadsItsItems) {
  // The flags tell which stored items must show up in the slice. Version 2 stores no decimals and
  // ends up with two, while the other versions listed carry the 3 that RichLayout sets.
  const struct {
    int Version;
    bool Selection, Alignments, Calculated, FilterFormula;
    const char* Format;
  } CCases[] = {
      {2, false, false, false, false, "%2.2f"},
      {6, false, false, false, false, "%2.3f"},
      {7, true, true, false, false, "%2.3f"},
      {9, true, true, true, false, "%2.3f"},
      {10, true, true, true, false, "%2.3f"},
      {12, true, true, true, true, "%2.3f"},
  };
  for (const auto& C : CCases) {
    SCOPED_TRACE(C.Version);
    TfcxSliceTestCube LCube;
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    rtl::TMemoryStream LStream;
    const std::string LBytes = RichLayout(C.Version);
    Load(LStream, LBytes);
    ASSERT_TRUE(LSlice.LoadFromStream(LStream));
    // A wrong item size for a version could still give plausible values, but it would leave the
    // position before or behind the end.
    EXPECT_EQ(LStream.Position(), static_cast<int64_t>(LBytes.size()));
    EXPECT_FALSE(LSlice.Loading());

    EXPECT_EQ(Brief(LSlice), C.Calculated ? "price,m@-1|product,m@1|region,m@-1|Qty,Rows,Calc,"
                                          : "price,m@-1|product,m@1|region,m@-1|Qty,Rows,");
    EXPECT_EQ(LSlice.SelectedMeasure(), C.Selection ? 1 : 0);
    const TfcxAxisField& LProduct = *LSlice.XAxisContainer()->Fields().GetItem(0);
    EXPECT_EQ(LProduct.Caption(), "Product");
    EXPECT_EQ(LProduct.TotalPosition(), fctp_Hide);
    EXPECT_EQ(LProduct.SortDirection(), fcsd_Desc);
    const TfcxAxisField& LRegion = *LSlice.YAxisContainer()->Fields().GetItem(0);
    EXPECT_EQ(LRegion.TotalPosition(), fctp_After);
    EXPECT_EQ(LRegion.SortDirection(), fcsd_Asc);
    EXPECT_EQ(LRegion.Alignment(), C.Alignments ? rtl::taCenter : rtl::taLeftJustify);
    EXPECT_EQ(LRegion.DisplayFormat()->TypeFormat().Kind(), fkText);
    EXPECT_TRUE(LSlice.GetSliceFieldByName("region")->Collapsed());

    const TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
    const TfcxMeasureField& LSum = *LMeasures.GetMeasure(0);
    EXPECT_EQ(LSum.AgrFunc(), af_Sum);
    EXPECT_EQ(LSum.DisplayFormat()->TypeFormat().Kind(), fkNumeric);
    EXPECT_EQ(LSum.DisplayFormat()->TypeFormat().FormatStr(), C.Format);
    EXPECT_EQ(LSum.Alignment(), C.Alignments ? rtl::taCenter : rtl::taRightJustify);
    EXPECT_EQ(LSum.FilterScriptFunction(), C.FilterFormula ? "func_f0" : "");
    const TfcxMeasureField& LRows = *LMeasures.GetMeasure(1);
    EXPECT_EQ(LRows.SliceField(), nullptr);
    EXPECT_EQ(LRows.AgrFunc(), af_Count);
    EXPECT_EQ(LRows.DisplayAs(), da_ColPercentTotal);
    EXPECT_FALSE(LRows.Visible());
    if (C.Calculated) {
      const TfcxMeasureField& LCalc = *LMeasures.GetMeasure(2);
      EXPECT_EQ(LCalc.AgrFunc(), af_Formula);
      EXPECT_EQ(LCalc.ScriptFunction(), "func_2");
      EXPECT_EQ(LCalc.ScriptOrder(), 4);
      EXPECT_TRUE(LCalc.UseDifferentAggForTotals());
      EXPECT_EQ(LCalc.AgrFuncForTotals(), af_Sum);
    }
    // Each function went in as the first line: the last one read stands first.
    if (C.Calculated) {
      EXPECT_EQ(LSlice.Script()->Strings(0),
                LSlice.BuildScriptFunction("func_2", "begin Result := 1; end."));
    }
    if (C.FilterFormula) {
      EXPECT_EQ(LSlice.Script()->Strings(1),
                LSlice.BuildScriptFunction("func_f0", "begin Result := True; end."));
    }

    // "south" is off, by index or by text: two regions and the total remain.
    const TfcxCubeFieldFilter& LRegionFilter =
        *LSlice.FilterManager()->UVFilter()->CubeFieldFilters().GetItem(0);
    EXPECT_FALSE(LRegionFilter.GetFilter(2));
    EXPECT_TRUE(LRegionFilter.GetFilter(1));
    EXPECT_EQ(LSlice.RowCount(), 3);
    EXPECT_FALSE(LSlice.HideColZeros());
    EXPECT_TRUE(LSlice.HideRowZeros());
    EXPECT_EQ(LSlice.XAxisContainer()->DefaultTypeSort(), md_tsa_ByTotalValue);
    for (const TfcxAxisContainer* LAxis : {LSlice.XAxisContainer(), LSlice.YAxisContainer()}) {
      EXPECT_EQ(LAxis->AxisType(), at_Standard);
      EXPECT_EQ(LAxis->GrandTotalPosition(), fctp_After);
    }
  }
}

TEST(fcxSliceBinary, WithoutCubeTheLayoutIsReadThrough) {
  TfcxSlice LSlice;
  rtl::TMemoryStream LStream;
  const std::string LBytes = RichLayout(12);
  // A second layout follows, so a reader that ran past the first would find more bytes instead of
  // failing; the position gives it away.
  Load(LStream, LBytes + RichLayout(9));
  ASSERT_TRUE(LSlice.LoadFromStream(LStream));
  EXPECT_EQ(LStream.Position(), static_cast<int64_t>(LBytes.size()));
  EXPECT_EQ(LSlice.XAxisContainer()->Fields().Count(), 0);
  EXPECT_TRUE(LSlice.HideRowZeros());
}

TEST(fcxSliceBinary, BadStreamsRaiseAndChangeNothing) {
  TfcxSliceTestCube LCube;
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  rtl::TMemoryStream LStream;
  Load(LStream, RichLayout(12));
  // A good layout goes in first, so that a failed load has something it could damage.
  ASSERT_TRUE(LSlice.LoadFromStream(LStream));
  const std::string LBefore = Brief(LSlice);
  const int LRows = LSlice.RowCount();

  std::vector<std::pair<std::string, std::string>> LCases;
  const std::string LFull = RichLayout(10);
  // The lengths 2, 5, 8 and so on stay below the full size, so at least one byte is missing each
  // time and the data ends at many different items.
  for (size_t N = 2; N < LFull.size(); N += 3) LCases.push_back({"cut", LFull.substr(0, N)});
  // The explicit length 2 keeps the zero byte, at which a plain literal would end. Versions 1 and
  // 13 lie just outside 2 and 12, which load in the test above.
  LCases.push_back({"version 1", std::string("\x01\x00", 2) + LFull.substr(2)});
  LCases.push_back({"version 13", std::string("\x0d\x00", 2) + LFull.substr(2)});
  std::string LHuge = LFull;
  // Offset 22 holds the number of page fields: 2 bytes of version, 8 bytes of 0xEE and 12 bytes of
  // selection come before it. The count becomes 2147483647, far more than the data behind it can
  // fill.
  LHuge.replace(22, 4, std::string("\xff\xff\xff\x7f", 4));
  LCases.push_back({"huge count", LHuge});
  std::string LEnum = LFull;
  // The last byte is the sort type of the Y axis. Everything before it is valid, so the error
  // comes at the very end, when the slice must still be unchanged.
  LEnum[LEnum.size() - 1] = '\x09';
  LCases.push_back({"unknown sort", LEnum});
  for (const auto& [LName, LBytes] : LCases) {
    SCOPED_TRACE(LName + " " + std::to_string(LBytes.size()));
    Load(LStream, LBytes);
    EXPECT_THROW(LSlice.LoadFromStream(LStream), EfcError);
    EXPECT_FALSE(LSlice.Loading());
    EXPECT_EQ(Brief(LSlice), LBefore);
  }
  // The bracket was closed on every path: the slice still recomputes.
  LSlice.FilterManager()->ResetAllFilters();
  // The reset brings "south" back, so the three rows, two regions and the total, become four.
  EXPECT_EQ(LSlice.RowCount(), LRows + 1);
}

// The range records (20 bytes up to version 9, 24 from version 10) become range rules of their
// measure; before version 10 they have no fill colour. Without cube they are read through.
TEST(fcxSliceBinary, RangesBecomeRangeRulesOfTheirMeasure) {
  // Version 4 is the first with ranges, 9 the last without fill colour, 10 the first with it, and
  // 12 adds the filter text behind them.
  for (int LVersion : {4, 9, 10, 12}) {
    SCOPED_TRACE(LVersion);
    TfcxSliceTestCube LCube;
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    rtl::TMemoryStream LStream;
    Load(LStream, RichLayout(LVersion, 2));
    LSlice.LoadFromStream(LStream);
    EXPECT_EQ(LStream.Position(), LStream.Size());
    TfcxMeasureField& LQty = *LSlice.MeasuresContainer()->GetMeasure(0);
    ASSERT_EQ(LQty.Caption(), "Qty");
    const TfcxCustomHighlights& LRules = LQty.Highlights();
    ASSERT_EQ(LRules.Count(), 2);
    for (int I = 0; I < 2; ++I) {
      auto* LRule = dynamic_cast<TfcxRangeHighlight*>(&LRules[I]);
      ASSERT_NE(LRule, nullptr) << I;
      // The stored -1.7e+308 has to come out as minus infinity. The rules then cover everything up
      // to 10 and 10 to 20, which is why -1e300 fits the first below and 15 only the second.
      EXPECT_EQ(LRule->Range().LowRange(),
                I == 0 ? -std::numeric_limits<double>::infinity() : 10.0 * I);
      EXPECT_EQ(LRule->Range().HighRange(), 10.0 * I + 10);
      EXPECT_EQ(LRule->Style().TextColor(), TColor(0xFF + I));
      EXPECT_EQ(LRule->Style().FillColor(), LVersion > 9 ? TColor(0xFF00 + I) : clNone);
    }
    TfcxMeasureCell LCell;
    LCell.Value = -1e300;
    EXPECT_TRUE(LRules[0].AcceptCell(LCell));
    LCell.Value = 15.0;
    EXPECT_FALSE(LRules[0].AcceptCell(LCell));
    EXPECT_TRUE(LRules[1].AcceptCell(LCell));
    // The other measures have none.
    for (int M = 1; M < LSlice.MeasuresContainer()->Count(); ++M)
      EXPECT_EQ(LSlice.MeasuresContainer()->GetMeasure(M)->Highlights().Count(), 0) << M;

    TfcxSlice LWithoutCube;
    Load(LStream, RichLayout(LVersion, 2));
    LWithoutCube.LoadFromStream(LStream);
    EXPECT_EQ(LStream.Position(), LStream.Size());
  }
}

// Old cube streams of major version 2 keep a count and then the layouts one after the other.
TEST(fcxSliceBinary, StoredLayoutsWithoutSizesFollowEachOther) {
  TfcxSliceTestCube LCube;
  TfcxSlice LFirst, LSecond;
  // The order matters: the slice bound first is expected to get the first layout, the one of
  // version 7 without a calculated measure.
  LFirst.SetCube(&LCube.Cube());
  LSecond.SetCube(&LCube.Cube());
  auto LStored = std::make_unique<rtl::TMemoryStream>();
  // Only the count precedes the layouts, so the second one is found only if reading the first
  // stops exactly at its end.
  fcxWriteInteger(*LStored, 2);
  const std::string LBytes = RichLayout(7) + RichLayout(12);
  LStored->WriteBuffer(LBytes.data(), LBytes.size());
  LStored->SetPosition(0);
  TfcxSlicesManager& LManager = LCube.Cube().SlicesManager();
  LManager.SetStoredSlices(std::move(LStored), 2, 0, true);
  LManager.RestoreSlices();
  EXPECT_EQ(Brief(LFirst), "price,m@-1|product,m@1|region,m@-1|Qty,Rows,");
  EXPECT_EQ(Brief(LSecond), "price,m@-1|product,m@1|region,m@-1|Qty,Rows,Calc,");
}

}  // namespace
