// One entry to every file export of a slice: the slice's table is taken once and written in the
// chosen form. The workbench's export commands call this.
#pragma once

#include <string>

#include "controls/export/fcxSlicePdfExport.h"

class TfcxSlice;

enum class TfcxSliceExportKind : uint8_t { TabSeparated, PlainText, Xlsx, Xml, Pdf };

// The file name extension of a kind, with its dot (".txt", ".xlsx", ".xml", ".pdf").
const char* fcxSliceExportExtension(TfcxSliceExportKind AKind);
// Writes ASlice's whole grid to AFileName, whole or not at all; raises EfcError on failure.
// APdfOptions serve the PDF form only.
void fcxExportSlice(const TfcxSlice& ASlice, TfcxSliceExportKind AKind,
                    const std::string& AFileName, const TfcxSlicePdfOptions& APdfOptions = {});
