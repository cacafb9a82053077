/*
 * Checks the XML form of a slice table by parsing it again and comparing it with the table it was
 * made from. The file has three groups of cells (column headers, row headers, measure cells), and
 * a shared check runs over all of them while counting. A separate count over the table then shows
 * whether cells were left out or added. The other tests cover the type names of dates and texts,
 * and a write into a missing folder.
 */
#include "controls/export/fcxSliceXmlExport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "cube_store/base/fcxError.h"
#include "tests/controls/export/fcxExportTestFolder.h"
#include "tests/controls/support/fcxSalesTestSlice.h"
#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

TEST(fcxSliceXmlExportTest, TheFileParsesAndHoldsEveryCell) {
  TfcxSalesTestSlice LFixture;
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(LFixture.Slice());
  TfcxExportTestFolder LFolder("xml");
  const std::string LFile = LFolder.File("slice.xml");
  fcxExportSliceTableToXml(T, LFile);
  pugi::xml_document LDoc;
  ASSERT_TRUE(LDoc.load_file(LFile.c_str()));
  const pugi::xml_node LRoot = LDoc.child("slice_table");
  EXPECT_EQ(LRoot.attribute("rows").as_int(), T.RowCount());
  EXPECT_EQ(LRoot.attribute("cols").as_int(), T.ColCount());
  // One header row for the years and one for the measures.
  EXPECT_EQ(LRoot.attribute("header_rows").as_int(), 2);
  EXPECT_STREQ(LRoot.child("measures").find_child_by_attribute("measure", "index", "1")
                   .attribute("caption").value(), "Price");
  // Every header and measure cell of the table is there once, with its caption and span.
  int LFound = 0;
  // Compares one XML cell with the table cell at R, C and counts it. Spans are checked on headers
  // only, and type and value only on numeric measures.
  auto Check = [&](pugi::xml_node ACell, int R, int C) {
    const TfcxSliceTableCell& E = T.Cell(R, C);
    EXPECT_EQ(ACell.attribute("caption").value(), E.Text) << R << "," << C;
    if (E.Kind != TfcxSliceTableCellKind::Measure) {
      EXPECT_EQ(ACell.attribute("row_span").as_int(), E.RowSpan);
      EXPECT_EQ(ACell.attribute("col_span").as_int(), E.ColSpan);
    } else if (E.Value.IsNumeric()) {
      EXPECT_STREQ(ACell.attribute("type").value(), "number");
      EXPECT_DOUBLE_EQ(ACell.attribute("value").as_double(), E.Value.AsDouble());
    }
    // A total is marked with total="-1". A missing attribute reads as 0 in pugixml, so a cell
    // without it counts as no total.
    EXPECT_EQ(ACell.attribute("total").as_int() == -1, E.IsTotal);
    ++LFound;
  };
  for (pugi::xml_node LRow : LRoot.child("column_headers").children("row"))
    for (pugi::xml_node C : LRow.children("cell"))
      Check(C, LRow.attribute("index").as_int(), C.attribute("col").as_int());
  // Row headers are grouped by column, so here the outer index is the column and the cell carries
  // its row, the reverse of the other two groups.
  for (pugi::xml_node LCol : LRoot.child("row_headers").children("col"))
    for (pugi::xml_node C : LCol.children("cell"))
      Check(C, C.attribute("row").as_int(), LCol.attribute("index").as_int());
  for (pugi::xml_node LRow : LRoot.child("cells").children("row"))
    for (pugi::xml_node C : LRow.children("cell"))
      Check(C, LRow.attribute("index").as_int(), C.attribute("col").as_int());
  int LExpected = 0;
  for (int R = 0; R < T.RowCount(); ++R)
    for (int C = 0; C < T.ColCount(); ++C) {
      const TfcxSliceTableCell& E = T.Cell(R, C);
      // Adds 1 for a measure cell with text, and for a header that isn't covered by another's
      // span; corners and empty measure cells add 0. The grand total header at (0, 2) counts, but
      // (0, 3) under its span does not.
      LExpected += E.Kind == TfcxSliceTableCellKind::Measure ? !E.Text.empty()
                   : E.Kind != TfcxSliceTableCellKind::Corner && !E.Covered();
    }
  // Catches what the loops above can't: a cell absent from the file is never passed to Check, and
  // only the count shows it.
  EXPECT_EQ(LFound, LExpected);
  const pugi::xml_node LYear = LRoot.child("column_headers").first_child().find_child_by_attribute(
      "cell", "caption", "2023");
  // The header's caption is text, but its value keeps the number type of the year field.
  EXPECT_STREQ(LYear.attribute("type").value(), "number");
  EXPECT_STREQ(LYear.attribute("value").value(), "2023");
}

TEST(fcxSliceXmlExportTest, DatesAndTextsKeepTheirKind) {
  TfcxValueTestSlice V;
  V.AddMeasure("day", af_Max);
  V.AddMeasure("region", af_ListOfUnique);
  V.Slice().XAxisContainer()->InsertMeasuresField(1);
  TrpXMLDocument LDoc;
  fcxSliceTableToXml(TfcxSliceTable::FromSlice(V.Slice()), LDoc);
  pugi::xml_document LParsed;
  // Goes through a string, so this test needs no folder and checks the document before any file is
  // written.
  ASSERT_TRUE(LParsed.load_string(LDoc.SaveToString().c_str()));
  // The grand-total line's first cells: the last day and the list of regions.
  const pugi::xml_node LRow = LParsed.child("slice_table").child("cells").first_child();
  const pugi::xml_node LDay = LRow.first_child();
  EXPECT_STREQ(LDay.attribute("type").value(), "date");
  // Dates are written as year-month-day text, not as the day number used for calculation.
  EXPECT_STREQ(LDay.attribute("value").value(), "2024-03-01");
  EXPECT_STREQ(LDay.next_sibling().attribute("type").value(), "string");
}

TEST(fcxSliceXmlExportTest, AFailedWriteRaises) {
  TfcxSalesTestSlice LFixture;
  TfcxExportTestFolder LFolder("xmlfail");
  EXPECT_THROW(fcxExportSliceTableToXml(TfcxSliceTable::FromSlice(LFixture.Slice()),
                                        LFolder.File("missing/s.xml")),
               EfcError);
  // Neither the file nor the "missing" folder may appear, so the test folder stays empty.
  EXPECT_EQ(LFolder.EntryCount(), 0);
}

}  // namespace
