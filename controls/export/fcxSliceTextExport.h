// The text exports of a slice table: tab-separated (the slice's own plain text of the whole grid)
// and plain text laid out in padded columns as the grid shows it.
#pragma once

#include <string>

#include "controls/export/fcxSliceTable.h"

enum class TfcxTextExportKind : uint8_t { TabSeparated, PlainText };

// One line per table row joined by CR LF, the cells of a row joined by tabs, a spanning header's
// text in its first cell only.
TfcxString fcxSliceTableToTabText(const TfcxSliceTable& ATable);
// One line per table row joined by LF; every column as wide as its widest text (in characters),
// columns two blanks apart, measure cells right-aligned; a spanning header's text is laid over the
// columns it spans. Trailing blanks are cut.
TfcxString fcxSliceTableToPlainText(const TfcxSliceTable& ATable);
// Writes the text of AKind as UTF-8 to AFileName, whole or not at all (EfcError on failure).
void fcxExportSliceTableToText(const TfcxSliceTable& ATable, TfcxTextExportKind AKind,
                               const std::string& AFileName);
