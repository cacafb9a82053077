/*
 * Checks that a slice's layout survives saving and loading, through its own stream or XML document
 * and inside a cube's stream, and that it holds when the rows of the cube change. A small
 * in-memory table feeds a cube, BuildLayout arranges a slice over it, and two text snapshots make
 * slices comparable: Layout gives the XML without time stamps, Grid the texts of the visible
 * cells. Where rows change, the expected result comes from a second slice built from scratch over
 * the same rows. Layouts of version 1 are written out as literals and checked property by property
 * after the conversion.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "platform/base/rtlStreams.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

// The member order is the column order of Fill and of the row literals below, so a new column has
// to be added in all three places.
struct TRow {
  const char* Region;
  const char* Product;
  int32_t Qty;
  double Price;
};

// Four records with three regions and three products; north occurs twice, so its row total adds 5
// and 1.
const std::vector<TRow> CFirstRows = {{"north", "pear", 5, 1.5},
                                      {"south", "apple", 3, 2.25},
                                      {"east", "pear", 7, 0.5},
                                      {"north", "plum", 1, 3.0}};
// One new region, west, and one record for the known region south, so that adding these rows both
// creates an axis line and changes the values of an existing one.
const std::vector<TRow> CMoreRows = {{"west", "pear", 2, 4.0}, {"south", "plum", 9, 1.25}};

// Defines the four columns and then appends the parts one after the other, so {CFirstRows,
// CMoreRows} gives the same record order as loading the first part and appending the second.
void Fill(rtl::TMemDataSet& AData, const std::vector<std::vector<TRow>>& AParts) {
  AData.AddFieldDef("region", rtl::ftString, 20);
  AData.AddFieldDef("product", rtl::ftString, 20);
  AData.AddFieldDef("qty", rtl::ftInteger);
  AData.AddFieldDef("price", rtl::ftFloat);
  AData.CreateDataSet();
  for (const std::vector<TRow>& LPart : AParts)
    for (const TRow& LRow : LPart)
      AData.AppendRecord({LRow.Region, LRow.Product, LRow.Qty, LRow.Price});
}

// A cube over rows of its own, opened from its data source.
class TTestCube {
 public:
  // The table is filled and connected before SetActive, because opening the cube is what reads the
  // rows.
  explicit TTestCube(const std::vector<std::vector<TRow>>& AParts) {
    Fill(FData, AParts);
    FSource.SetSourceDataSet(&FData);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    FCube.SetActive(true);
  }
  // The data source reads AParts from now on (an append takes them).
  void ReadNext(const std::vector<std::vector<TRow>>& AParts) {
    // FNext is a separate data set, so the rows the cube was first opened from stay untouched in
    // FData. The source gets the pointer after the set is filled; nothing reaches the cube until
    // the test calls Refresh or AppendData.
    FNext = std::make_unique<rtl::TMemDataSet>();
    Fill(*FNext, AParts);
    FSource.SetSourceDataSet(FNext.get());
  }
  TfcxCube& Cube() { return FCube; }

 private:
  // Members are destroyed in reverse order: the cube goes first, then the source it reads from,
  // and the data sets last.
  rtl::TMemDataSet FData;
  std::unique_ptr<rtl::TMemDataSet> FNext;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
};

// Region down, product across with the measures, a sum and a count; the price on the page.
void BuildLayout(TfcxSlice& ASlice) {
  // This is a void function of its own because the fatal ASSERT macros return from the function
  // they stand in and cannot be used in a constructor such as that of TLaidOut. The bracket joins
  // all steps into one recomputation at EndUpdate.
  ASlice.BeginUpdate();
  ASSERT_TRUE(ASlice.YAxisContainer()->AddSliceFieldToRegion(ASlice.GetSliceFieldByName("region"),
                                                             0, true));
  ASSERT_TRUE(ASlice.XAxisContainer()->AddSliceFieldToRegion(
      ASlice.GetSliceFieldByName("product"), 0, true));
  ASSERT_EQ(ASlice.PageContainer()->AddFilterField(ASlice.GetSliceFieldByName("price")), 0);
  TfcxMeasuresContainer& LMeasures = *ASlice.MeasuresContainer();
  ASSERT_EQ(LMeasures.AddMeasure(ASlice.GetSliceFieldByName("qty"), "qty_sum", "Qty", af_Sum), 0);
  ASSERT_EQ(LMeasures.AddMeasure(ASlice.GetSliceFieldByName("qty"), "qty_count", "Count",
                                 af_Count),
            1);
  // Product stands at position 0, so position 1 puts the measures below it: every product column
  // splits into Qty and Count.
  ASSERT_EQ(ASlice.XAxisContainer()->InsertMeasuresField(1), 1);
  ASlice.EndUpdate();
}

// A cube over AParts with a slice in the layout of BuildLayout.
struct TLaidOut {
  explicit TLaidOut(const std::vector<std::vector<TRow>>& AParts) : Cube(AParts) {
    Slice.SetCube(&Cube.Cube());
    BuildLayout(Slice);
  }
  // Declared before Slice, so the slice is destroyed while its cube still exists.
  TTestCube Cube;
  TfcxSlice Slice;
};

// Every visible cell as text, row by row, with the grid's size first.
std::vector<std::string> Grid(const TfcxSlice& ASlice) {
  // The size comes first because the cells are a flat list: a 2x3 and a 3x2 grid with the same
  // texts in the same order would otherwise compare equal.
  std::vector<std::string> LCells{std::to_string(ASlice.ColCount()) + "x" +
                                  std::to_string(ASlice.RowCount())};
  for (int R = 0; R < ASlice.RowCount(); ++R)
    for (int C = 0; C < ASlice.ColCount(); ++C) LCells.push_back(ASlice.GetMeasureCell(C, R).StrValue);
  return LCells;
}

// Walks the whole tree, since a time stamp may stand on any item. Existing properties are emptied
// rather than added everywhere, so an item that lost its time stamp still differs from one that
// has it.
void ClearTimestamps(TrpXMLItem& AItem) {
  if (AItem.PropExists("timestamp")) AItem.SetProp("timestamp", "");
  for (int I = 0; I < AItem.Count(); ++I) ClearTimestamps(AItem.Items(I));
}

// The slice's XML without its time stamps.
std::string Layout(TfcxSlice& ASlice) {
  // Groups and filters are saved too, so a comparison of two layouts covers them even where the
  // test itself saved with an empty option set.
  TrpXMLDocument LDocument;
  ASlice.SaveToXML(LDocument, {fcxiss_Groups, fcxiss_Filters});
  ClearTimestamps(LDocument.Root());
  return LDocument.SaveToString();
}

// The copy shares the cube with the original, so differences in cells can only come from the
// layout, not from the data.
TEST(fcxSliceXML, ARoundTripGivesTheSameLayoutAndCells) {
  TLaidOut LLaid({CFirstRows});
  TTestCube& LCube = LLaid.Cube;
  TfcxSlice& LSlice = LLaid.Slice;
  ASSERT_EQ(LSlice.YAxisContainer()->Fields().Count(), 1);
  rtl::TMemoryStream LStream;
  LSlice.SaveToStream(LStream, {});

  TfcxSlice LCopy;
  LCopy.SetCube(&LCube.Cube());
  // Saving leaves the position behind the last byte; without the rewind the load would start at
  // the end of the stream.
  LStream.SetPosition(0);
  ASSERT_TRUE(LCopy.LoadFromStream(LStream));
  EXPECT_FALSE(LCopy.Loading());
  EXPECT_EQ(LCopy.PageContainer()->Fields().Count(), 1);
  EXPECT_EQ(LCopy.MeasuresContainer()->Count(), 2);
  EXPECT_EQ(Layout(LCopy), Layout(LSlice));
  EXPECT_EQ(Grid(LCopy), Grid(LSlice));
}

// No field is placed here, so the eleven sections must be written even when they have nothing to
// list, and in exactly this order.
TEST(fcxSliceXML, TheRootAndItsChildrenComeInTheirOrder) {
  TTestCube LCube({CFirstRows});
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  TrpXMLDocument LDocument;
  LSlice.SaveToXML(LDocument, {fcxiss_Groups, fcxiss_Filters});
  const TrpXMLItem& LRoot = LDocument.Root();
  EXPECT_EQ(LRoot.Name(), "slice");
  EXPECT_EQ(LRoot.GetPropAsInteger("version"), 2);
  std::vector<std::string> LNames;
  for (int I = 0; I < LRoot.Count(); ++I) LNames.push_back(LRoot.Items(I).Name());
  EXPECT_EQ(LNames, (std::vector<std::string>{"Script", "fields", "page_fields", "xaxis_fields",
                                              "yaxis_fields", "measure_fields", "selection",
                                              "sortselection", "options", "groups", "filters"}));
}

// A load can refuse its input by returning false or by throwing. In both cases the slice must keep
// its former layout and must not remain in the loading state.
TEST(fcxSliceXML, WhatIsNotASliceDocumentChangesNothing) {
  TLaidOut LLaid({CFirstRows});
  TfcxSlice& LSlice = LLaid.Slice;
  const std::string LBefore = Layout(LSlice);
  const struct {
    const char* Name;
    // A std::string with an explicit length where needed, because the binary case holds a zero
    // byte that would end a plain C string early.
    std::string Bytes;
    bool Raises;
  } CCases[] = {
      {"empty", "", false},
      {"one byte", "<", false},
      // A cut binary layout and what version 1 cannot apply yet are refused with an error.
      {"binary form", std::string("\x0c\x00", 2) + "rest", true},
      {"other root", "<?xml version=\"1.0\"?><filters version=\"2\"/>", false},
      {"version 1 with value filters",
       "<?xml version=\"1.0\"?><slice><fields><field name=\"region\"><v id=\"0\"/></field>"
       "</fields></slice>",
       true},
      {"truncated", "<?xml version=\"1.0\"?><slice version=\"2\"><fields>", true},
  };
  // All cases run on the same slice, so damage left by one of them would also show in the cases
  // after it.
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    rtl::TMemoryStream LStream;
    LStream.WriteBuffer(LCase.Bytes.data(), LCase.Bytes.size());
    LStream.SetPosition(0);
    if (LCase.Raises)
      EXPECT_ANY_THROW(LSlice.LoadFromStream(LStream));
    else
      EXPECT_FALSE(LSlice.LoadFromStream(LStream));
    EXPECT_FALSE(LSlice.Loading());
    EXPECT_EQ(Layout(LSlice), LBefore);
  }
}

// A reader must accept documents with sections it does not know. The extra child is added after
// the save, and the load still has to succeed and give the same cells.
TEST(fcxSliceXML, UnknownChildrenAreSkipped) {
  TLaidOut LLaid({CFirstRows});
  TTestCube& LCube = LLaid.Cube;
  TfcxSlice& LSlice = LLaid.Slice;
  TrpXMLDocument LDocument;
  LSlice.SaveToXML(LDocument, {});
  LDocument.Root().Add("later_settings").SetProp("x", "1");
  TfcxSlice LCopy;
  LCopy.SetCube(&LCube.Cube());
  ASSERT_TRUE(LCopy.LoadFromXML(LDocument));
  EXPECT_EQ(Grid(LCopy), Grid(LSlice));
}

// The first refresh reads unchanged rows and must give the same grid. The second reads the
// enlarged table, where the layout must stay and the cells must follow.
TEST(fcxSliceXML, RefreshKeepsTheLayoutOverTheNewRows) {
  TLaidOut LLaid({CFirstRows});
  TTestCube& LCube = LLaid.Cube;
  TfcxSlice& LSlice = LLaid.Slice;
  const std::vector<std::string> LBefore = Grid(LSlice);
  LCube.Cube().Refresh(true);
  EXPECT_EQ(Grid(LSlice), LBefore);

  // A refresh replaces the records, so the source has to supply the old rows as well: 4 + 2 = 6.
  LCube.ReadNext({CFirstRows, CMoreRows});
  LCube.Cube().Refresh(false);
  ASSERT_EQ(LCube.Cube().RecordsCount(), 6);
  TLaidOut LFresh({CFirstRows, CMoreRows});
  TfcxSlice& LFreshSlice = LFresh.Slice;
  EXPECT_EQ(Layout(LSlice), Layout(LFreshSlice));
  EXPECT_EQ(Grid(LSlice), Grid(LFreshSlice));
  // Guards the comparisons above: the added rows really change the grid, so stale cells could not
  // pass.
  EXPECT_NE(Grid(LSlice), LBefore);
}

TEST(fcxSliceXML, AnAppendComputesTheCellsOfAFreshLoad) {
  TLaidOut LLaid({CFirstRows});
  TTestCube& LCube = LLaid.Cube;
  TfcxSlice& LSlice = LLaid.Slice;
  // Unlike the refresh, an append keeps the four loaded records, so the source supplies the two
  // new ones alone; 4 + 2 gives the same 6 records.
  LCube.ReadNext({CMoreRows});
  LCube.Cube().AppendData();
  ASSERT_EQ(LCube.Cube().RecordsCount(), 6);

  TLaidOut LFresh({CFirstRows, CMoreRows});
  TfcxSlice& LFreshSlice = LFresh.Slice;
  EXPECT_EQ(Layout(LSlice), Layout(LFreshSlice));
  EXPECT_EQ(Grid(LSlice), Grid(LFreshSlice));
}

TEST(fcxSliceXML, ACubeStreamKeepsTheLayoutsOfItsSlices) {
  TLaidOut LLaid({CFirstRows});
  TTestCube& LCube = LLaid.Cube;
  TfcxSlice& LSlice = LLaid.Slice;
  rtl::TMemoryStream LStream;
  LCube.Cube().SaveToStream(LStream, rtl::TCompressionLevel::clMax);

  TfcxCube LRead;
  TfcxSlice LReadSlice;
  // The slice is bound while the cube is still empty and no layout is built for it, so what it
  // shows after the load can only come from the cube's stream.
  LReadSlice.SetCube(&LRead);
  LStream.SetPosition(0);
  ASSERT_TRUE(LRead.LoadFromStream(LStream));
  EXPECT_EQ(Layout(LReadSlice), Layout(LSlice));
  EXPECT_EQ(Grid(LReadSlice), Grid(LSlice));
}

// Loads over a slice that already has a layout, so the test shows both the conversion of the old
// attributes and the replacement of what stood there before.
TEST(fcxSliceXML, AVersion1LayoutIsConverted) {
  TLaidOut LLaid({CFirstRows});
  TfcxSlice& LSlice = LLaid.Slice;
  const std::string LFormula = "Result := 1;";
  TrpXMLDocument LDocument;
  // Flags are written as "0" and "-1". One axis item and one measure item name a field the cube
  // does not have, and one measure has no field at all but is marked as calculated.
  LDocument.LoadFromString(
      "<?xml version=\"1.0\"?><slice>"
      "<options hide_col_zeros=\"-1\" sort_y=\"md_tsa_ByTotalValue\"/>"
      "<yaxis_fields><item field_name=\"region\" caption=\"Where\" order=\"1\" make_total=\"0\" "
      "expanded=\"0\" alignment=\"taCenter\"/><item field_name=\"missing\"/></yaxis_fields>"
      "<xaxis_fields><item field_name=\"#MEASURES\"/><item field_name=\"product\" rfname=\"p\" "
      "make_total=\"-1\"/></xaxis_fields>"
      "<measure_fields><item field_name=\"qty\" caption=\"Qty\" aggregate=\"af_Count\" "
      "display=\"da_ColPercentTotal\"/>"
      "<item field_name=\"\" caption=\"One\" aggregate=\"af_Sum\" calculated=\"-1\" "
      "calculation_order=\"3\" formula=\"" + LFormula + "\" filter=\"Result := True;\"/>"
      "<item field_name=\"missing\" caption=\"Skipped\" aggregate=\"af_Sum\"/></measure_fields>"
      "<fields><field name=\"qty\" caption=\"Quantity\"/></fields>"
      "</slice>");
  ASSERT_TRUE(LSlice.LoadFromXML(LDocument));
  EXPECT_FALSE(LSlice.Loading());
  EXPECT_TRUE(LSlice.HideColZeros());
  EXPECT_EQ(LSlice.YAxisContainer()->DefaultTypeSort(), md_tsa_ByTotalValue);
  // BuildLayout had put the price on the page; the document has no page section, so the load must
  // have removed it.
  EXPECT_EQ(LSlice.PageContainer()->Fields().Count(), 0);
  ASSERT_EQ(LSlice.YAxisContainer()->Fields().Count(), 1);
  const TfcxAxisField& LRegion = *LSlice.YAxisContainer()->Fields().GetItem(0);
  EXPECT_EQ(LRegion.Caption(), "Where");
  // Without an rfname the item's caption becomes the name as well; product below has one and is
  // named "p".
  EXPECT_EQ(LRegion.Name(), "Where");
  EXPECT_EQ(LRegion.SortDirection(), fcsd_Asc);
  EXPECT_EQ(LRegion.TotalPosition(), fctp_Hide);
  EXPECT_TRUE(LSlice.GetSliceFieldByName("region")->Collapsed());
  // The #MEASURES item sets the place of the measures and does not count as an axis field.
  ASSERT_EQ(LSlice.XAxisContainer()->Fields().Count(), 1);
  EXPECT_EQ(LSlice.XAxisContainer()->Fields().GetItem(0)->Name(), "p");
  EXPECT_EQ(LSlice.XAxisContainer()->Fields().GetItem(0)->TotalPosition(), fctp_After);

  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  // Three items were given: the one with the missing field is dropped, while the calculated one
  // stays although its field name is empty.
  ASSERT_EQ(LMeasures.Count(), 2);
  EXPECT_EQ(LMeasures.GetMeasure(0)->AgrFunc(), af_Count);
  EXPECT_EQ(LMeasures.GetMeasure(0)->DisplayAs(), da_ColPercentTotal);
  const TfcxMeasureField& LOne = *LMeasures.GetMeasure(1);
  // The calculated measure gets af_Formula as its own function; the aggregate written in the
  // document, af_Sum, moves to the totals.
  EXPECT_EQ(LOne.AgrFunc(), af_Formula);
  EXPECT_EQ(LOne.ScriptFunction(), "func_1");
  EXPECT_EQ(LOne.ScriptOrder(), 3);
  EXPECT_TRUE(LOne.UseDifferentAggForTotals());
  EXPECT_EQ(LOne.AgrFuncForTotals(), af_Sum);
  EXPECT_EQ(LOne.FilterScriptFunction(), "func_f1");
  // The filter function went in last, so it stands first, the formula function after it.
  EXPECT_EQ(LSlice.Script()->Strings(0), LSlice.BuildScriptFunction("func_f1", "Result := True;"));
  EXPECT_EQ(LSlice.Script()->Strings(1), LSlice.BuildScriptFunction("func_1", LFormula));
  EXPECT_EQ(LSlice.GetSliceFieldByName("qty")->Caption(), "Quantity");
}

// Covers the ranges of an old measure item, which become highlight rules in the same order.
TEST(fcxSliceXML, AVersion1MeasureReadsItsRangesAsRangeRules) {
  TLaidOut LLaid({CFirstRows});
  TfcxSlice& LSlice = LLaid.Slice;
  TrpXMLDocument LDocument;
  LDocument.LoadFromString(
      "<?xml version=\"1.0\"?><slice><measure_fields>"
      "<item field_name=\"qty\" caption=\"Qty\" aggregate=\"af_Sum\"><ranges>"
      "<range low=\"-1.7e+308\" high=\"100\" fill_color=\"255\" text_color=\"65280\"/>"
      "<range low=\"100\" high=\"1.7E+308\"/>"
      "</ranges></item></measure_fields></slice>");
  ASSERT_TRUE(LSlice.LoadFromXML(LDocument));
  const TfcxCustomHighlights& LRules = LSlice.MeasuresContainer()->GetMeasure(0)->Highlights();
  ASSERT_EQ(LRules.Count(), 2);
  const auto& LFirst = dynamic_cast<const TfcxRangeHighlight&>(LRules[0]);
  // A bound of 1.7e+308 in either direction stands for an open end and is read as infinity, with a
  // small or a capital E.
  EXPECT_EQ(LFirst.Range().LowRange(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(LFirst.Range().HighRange(), 100);
  EXPECT_EQ(LFirst.Style().FillColor(), 255);
  EXPECT_EQ(LFirst.Style().TextColor(), 65280);
  const auto& LSecond = dynamic_cast<const TfcxRangeHighlight&>(LRules[1]);
  EXPECT_EQ(LSecond.Range().HighRange(), std::numeric_limits<double>::infinity());

  // The rules are kept as the version-2 layout writes them.
  TrpXMLDocument LSaved;
  // Saving the converted rules and loading them into a second slice proves that they do not depend
  // on the old form any more.
  LSlice.SaveToXML(LSaved, {});
  TfcxSlice LCopy;
  LCopy.SetCube(&LLaid.Cube.Cube());
  ASSERT_TRUE(LCopy.LoadFromXML(LSaved));
  EXPECT_EQ(LCopy.MeasuresContainer()->GetMeasure(0)->Highlights().Count(), 2);
}

}  // namespace
