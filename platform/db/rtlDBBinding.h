// Parameter values as the client library binds them (internal to platform/db): each parameter is
// converted once by its data type into an integer, a float, a text or a null, and every marker
// occurrence of the parameter is bound to that one value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/rtlDriverConnect.h"
#include "platform/db/rtlParams.h"
#include "platform/db/rtlSoci.h"
#include "platform/db/rtlSqlMarkers.h"

namespace rtl {

struct TBoundValue {
  // BindValue gives bkBoolean (Integer 1 or 0) and bkBlob (the bytes in Text); BindStatement turns
  // them into what the backend takes.
  enum TKind { bkNull, bkInteger, bkFloat, bkText, bkBoolean, bkBlob };
  TKind Kind = bkNull;
  long long Integer = 0;
  double Float = 0;
  std::string Text;  // also the (unused) value bound for a null
  soci::indicator Indicator = soci::i_null;
  std::unique_ptr<soci::blob> Blob;  // made by ExchangeUses for a bkBlob
};

struct TBoundStatement {
  std::string Text;                 // the driver text of the markers' scan
  std::vector<TBoundValue> Values;  // one per parameter name
  std::vector<int> Occurrences;     // per marker, its index in Values
};

// By data type (a parameter without one takes its value's): the integer kinds as integers; Boolean
// as bkBoolean; Blob, Bytes, VarBytes and Graphic as bkBlob (the value's bytes); Float, Single, Extended and Currency as floats; BCD as its exact text; dates and
// times as ISO texts (SqlDateText and its kin); texts and GUIDs as UTF-8 texts. Empty and Null bind
// a null. Raises EDatabaseError for a parameter that is not an input parameter, for a Null or Empty
// one without a data type, and for types that cannot be bound; conversion errors of the value pass
// as they are.
TBoundValue BindValue(const TParam& AParam);

// The values for AMarkers' names looked up in AParams, made ready for ABackend: a Boolean is sent as
// the text "true" or "false" to PostgreSQL and Firebird (whose Boolean columns take no integer) and
// as 1 or 0 elsewhere; bytes go to SQLite as a blob and to PostgreSQL in bytea's hex text. Raises
// EDatabaseError "Parameter 'X' not found" for a name AParams lacks, for a ':' inside a quoted
// identifier on backends other than SQLite (whose client library would take it for a marker), and
// for bytes on other backends.
TBoundStatement BindStatement(const TSqlMarkers& AMarkers, const TParams& AParams,
                              TDBBackend ABackend);

// Hands one use element per marker occurrence to AStatement, by the occurrence's driver name.
// AValues must stay in place while AStatement lives; ASql is AStatement's session.
void ExchangeUses(soci::session& ASql, soci::statement& AStatement, TBoundStatement& AValues);

}  // namespace rtl
