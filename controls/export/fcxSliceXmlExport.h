// The XML export of a slice table, a plain element form of the grid that other programs read:
//
//   <slice_table rows="R" cols="C" header_rows="HR" header_cols="HC">
//     <measures>
//       <measure index="0" caption="Qty" format_kind="fkNumeric" format_str="%2.2n"
//                display_as="da_Value"/>
//     </measures>
//     <column_headers>                      one <row> per header row, from the top
//       <row index="0">
//         <cell col="2" row_span="1" col_span="2" caption="Grand total" total="-1"
//               grand_total="-1"/>
//       </row>
//     </column_headers>
//     <row_headers>                         one <col> per header column, from the left
//       <col index="0"><cell row="2" row_span="1" col_span="2" caption="..."/></col>
//     </row_headers>
//     <cells>                               the measure cells that hold something, by row
//       <row index="2">
//         <cell col="2" measure="0" type="number" value="16" caption="16" total="-1"/>
//       </row>
//     </cells>
//   </slice_table>
//
// Positions are table positions counted from 0 (header rows and columns included). Header cells
// carry "indent" on a tree axis, "measure" for a measure caption, and "value" with "type" when
// they stand for a dimension value. Types: number (written exactly, "." decimal), date
// (YYYY-MM-DD, with "Thh:mm:ss" when there is a time of day), boolean ("true"/"false"), string.
// Flags are written only when set, as "-1".
#pragma once

#include <string>

#include "controls/export/fcxSliceTable.h"

class TrpXMLDocument;

// Fills ADocument's root with the form above.
void fcxSliceTableToXml(const TfcxSliceTable& ATable, TrpXMLDocument& ADocument);
// Writes the indented form as UTF-8 to AFileName, whole or not at all (EfcError on failure).
void fcxExportSliceTableToXml(const TfcxSliceTable& ATable, const std::string& AFileName);
