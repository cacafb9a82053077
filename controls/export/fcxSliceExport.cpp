/*
 * Takes one table from the slice and hands it to the writer of the chosen kind, so each form is
 * written from the same kind of snapshot. The writers report failure by exception, which passes
 * through to the caller.
 */
#include "controls/export/fcxSliceExport.h"

#include "controls/export/fcxSliceTextExport.h"
#include "controls/export/fcxSliceXlsxExport.h"
#include "controls/export/fcxSliceXmlExport.h"

const char* fcxSliceExportExtension(TfcxSliceExportKind AKind) {
  switch (AKind) {
    case TfcxSliceExportKind::Xlsx: return ".xlsx";
    case TfcxSliceExportKind::Xml: return ".xml";
    case TfcxSliceExportKind::Pdf: return ".pdf";
    // Both text kinds share this extension, so it cannot tell them apart.
    default: return ".txt";
  }
}

void fcxExportSlice(const TfcxSlice& ASlice, TfcxSliceExportKind AKind,
                    const std::string& AFileName, const TfcxSlicePdfOptions& APdfOptions) {
  const TfcxSliceTable LTable = TfcxSliceTable::FromSlice(ASlice);
  switch (AKind) {
    case TfcxSliceExportKind::TabSeparated:
      return fcxExportSliceTableToText(LTable, TfcxTextExportKind::TabSeparated, AFileName);
    case TfcxSliceExportKind::PlainText:
      return fcxExportSliceTableToText(LTable, TfcxTextExportKind::PlainText, AFileName);
    case TfcxSliceExportKind::Xlsx: return fcxExportSliceTableToXlsx(LTable, AFileName);
    case TfcxSliceExportKind::Xml: return fcxExportSliceTableToXml(LTable, AFileName);
    // This writer returns its page count, which is dropped here.
    case TfcxSliceExportKind::Pdf: fcxExportSliceTableToPdf(LTable, AFileName, APdfOptions); return;
  }
}
