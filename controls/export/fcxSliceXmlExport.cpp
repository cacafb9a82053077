/*
 * Turns a slice table into an XML tree and writes that tree to a file. fcxSliceTableToXml walks
 * the table in separate passes for measures, column headers, row headers and measure cells, while
 * small helpers add the attributes of one cell. The corner where header rows and header columns
 * meet belongs to none of the passes. The table is only read.
 */
#include "controls/export/fcxSliceXmlExport.h"

#include <cmath>
#include <cstdio>

#include "controls/export/fcxExportFile.h"
#include "cube_store/base/fcxEnum.h"
#include "platform/base/rtlDateTime.h"
#include "platform/xml/rpXML.h"

namespace {

// Whole days give the date alone, since H, Mi and S are all 0; a serial ending in .75 adds
// "T18:00:00". Milliseconds are decoded but not written.
std::string XmlExportDate(double AValue) {
  int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
  rtl::DecodeDateTime(AValue, Y, Mo, D, H, Mi, S, Ms);
  char LText[32];
  if (H == 0 && Mi == 0 && S == 0)
    std::snprintf(LText, sizeof LText, "%04d-%02d-%02d", Y, Mo, D);
  else
    std::snprintf(LText, sizeof LText, "%04d-%02d-%02dT%02d:%02d:%02d", Y, Mo, D, H, Mi, S);
  return LText;
}

// "type" and "value" of a value; nothing for Empty and Null.
void XmlExportValue(const rtl::Variant& AValue, TrpXMLItem& AItem) {
  if (AValue.IsEmptyOrNull()) return;
  // Dates and booleans are tested before IsNumeric, so they keep their own type even if it would
  // accept them too. A date outside the bounds goes on to the later tests and never reaches
  // DecodeDateTime.
  if (AValue.VarType() == rtl::varDate && std::isfinite(AValue.AsDouble()) &&
      AValue.AsDouble() > -693594 && AValue.AsDouble() < 2958466) {
    AItem.SetProp("type", "date");
    AItem.SetProp("value", XmlExportDate(AValue.AsDouble()));
  } else if (AValue.VarType() == rtl::varBoolean) {
    AItem.SetProp("type", "boolean");
    AItem.SetProp("value", AValue.AsBoolean() ? "true" : "false");
  } else if (AValue.IsNumeric()) {
    AItem.SetProp("type", "number");
    AItem.SetPropAsFloat("value", AValue.AsDouble());
  } else {
    AItem.SetProp("type", "string");
    AItem.SetProp("value", AValue.AsString());
  }
}

void XmlExportFlags(const TfcxSliceTableCell& ACell, TrpXMLItem& AItem) {
  if (ACell.IsTotal) AItem.SetPropAsBoolean("total", true);
  if (ACell.IsGrandTotal) AItem.SetPropAsBoolean("grand_total", true);
}

// APositionName is "col" or "row", whichever coordinate the enclosing element does not already
// give by its "index". Measure 0 is valid, so only a negative MeasureIndex is left out.
void XmlExportHeader(const TfcxSliceTableCell& ACell, const char* APositionName, int APosition,
                     TrpXMLItem& AItem) {
  AItem.SetPropAsInteger(APositionName, APosition);
  AItem.SetPropAsInteger("row_span", ACell.RowSpan);
  AItem.SetPropAsInteger("col_span", ACell.ColSpan);
  AItem.SetProp("caption", ACell.Text);
  if (ACell.Indent > 0) AItem.SetPropAsInteger("indent", ACell.Indent);
  if (ACell.MeasureIndex >= 0) AItem.SetPropAsInteger("measure", ACell.MeasureIndex);
  XmlExportValue(ACell.Value, AItem);
  XmlExportFlags(ACell, AItem);
}

}  // namespace

void fcxSliceTableToXml(const TfcxSliceTable& ATable, TrpXMLDocument& ADocument) {
  TrpXMLItem& LRoot = ADocument.Root();
  LRoot.Clear();
  LRoot.SetName("slice_table");
  LRoot.SetPropAsInteger("rows", ATable.RowCount());
  LRoot.SetPropAsInteger("cols", ATable.ColCount());
  LRoot.SetPropAsInteger("header_rows", ATable.HeaderRowCount());
  LRoot.SetPropAsInteger("header_cols", ATable.HeaderColCount());
  TrpXMLItem& LMeasures = LRoot.Add("measures");
  for (int I = 0; I < ATable.MeasureCount(); ++I) {
    const TfcxSliceTableMeasure& M = *ATable.Measure(I);
    TrpXMLItem& LItem = LMeasures.Add("measure");
    LItem.SetPropAsInteger("index", I);
    LItem.SetProp("caption", M.Caption);
    LItem.SetProp("format_kind", std::string(TfcxEnumNames<TfcxFormatKind>::Name(M.FormatKind)));
    LItem.SetProp("format_str", M.FormatStr);
    LItem.SetProp("display_as", std::string(TfcxEnumNames<TfcxDisplayAs>::Name(M.DisplayAs)));
  }
  TrpXMLItem& LColumnHeaders = LRoot.Add("column_headers");
  for (int R = 0; R < ATable.HeaderRowCount(); ++R) {
    TrpXMLItem& LRow = LColumnHeaders.Add("row");
    LRow.SetPropAsInteger("index", R);
    // Covered cells get no element. With two header columns and a first caption two columns wide,
    // the row holds col 2 with col_span 2 and goes on at col 4.
    for (int C = ATable.HeaderColCount(); C < ATable.ColCount(); ++C)
      if (const TfcxSliceTableCell& LCell = ATable.Cell(R, C); !LCell.Covered())
        XmlExportHeader(LCell, "col", C, LRow.Add("cell"));
  }
  TrpXMLItem& LRowHeaders = LRoot.Add("row_headers");
  for (int C = 0; C < ATable.HeaderColCount(); ++C) {
    TrpXMLItem& LCol = LRowHeaders.Add("col");
    LCol.SetPropAsInteger("index", C);
    for (int R = ATable.HeaderRowCount(); R < ATable.RowCount(); ++R)
      if (const TfcxSliceTableCell& LCell = ATable.Cell(R, C); !LCell.Covered())
        XmlExportHeader(LCell, "row", R, LCol.Add("cell"));
  }
  TrpXMLItem& LCells = LRoot.Add("cells");
  for (int R = ATable.HeaderRowCount(); R < ATable.RowCount(); ++R) {
    TrpXMLItem* LRow = nullptr;
    for (int C = ATable.HeaderColCount(); C < ATable.ColCount(); ++C) {
      const TfcxSliceTableCell& LCell = ATable.Cell(R, C);
      // A cell with only a text or only a value is still written. Rows without such cells get no
      // element, so readers must go by "index" and not count rows.
      if (LCell.Text.empty() && LCell.Value.IsEmptyOrNull()) continue;
      if (LRow == nullptr) {
        LRow = &LCells.Add("row");
        LRow->SetPropAsInteger("index", R);
      }
      TrpXMLItem& LItem = LRow->Add("cell");
      LItem.SetPropAsInteger("col", C);
      if (LCell.MeasureIndex >= 0) LItem.SetPropAsInteger("measure", LCell.MeasureIndex);
      XmlExportValue(LCell.Value, LItem);
      LItem.SetProp("caption", LCell.Text);
      XmlExportFlags(LCell, LItem);
    }
  }
}

void fcxExportSliceTableToXml(const TfcxSliceTable& ATable, const std::string& AFileName) {
  TrpXMLDocument LDocument;
  LDocument.SetAutoIndent(true);
  // The tree is complete before the file helper is called, so an error while building it has not
  // touched AFileName.
  fcxSliceTableToXml(ATable, LDocument);
  fcxWriteExportFile(AFileName, [&](rtl::TStream& AFile) { LDocument.SaveToStream(AFile); });
}
