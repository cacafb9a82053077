/*
 * Turns statement parameters into values that SOCI can bind and attaches them to a statement.
 * BindStatement converts one value per distinct name through BindValue and adapts Booleans and
 * bytes to the backend. ExchangeUses then binds a value for each occurrence of a marker, so a name
 * used twice shares one value. The bound statement owns the data and must outlive the execution,
 * because SOCI keeps references to it.
 */
#include "platform/db/rtlDBBinding.h"

#include <utility>

#include "platform/base/rtlBcd.h"
#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBValueText.h"

namespace rtl {

namespace {

// The type a value of AType is sent as, or bkNull when it cannot be sent.
TBoundValue::TKind KindOf(TFieldType AType) {
  switch (AType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte:
    case ftLongWord: return TBoundValue::bkInteger;
    case ftBoolean: return TBoundValue::bkBoolean;
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
    case ftGraphic: return TBoundValue::bkBlob;
    case ftFloat:
    case ftSingle:
    case ftExtended:
    case ftCurrency: return TBoundValue::bkFloat;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftGuid:
    // Decimals travel as text, since a double could not hold all their digits exactly.
    case ftBCD:
    case ftFMTBcd:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp: return TBoundValue::bkText;
    default: return TBoundValue::bkNull;
  }
}

// Expects a value of kind bkBoolean whose Integer is 0 or 1. Null Booleans do not come here, as
// BindValue has already made them bkNull.
void ForBackend(TBoundValue& AValue, TDBBackend ABackend) {
  if (ABackend == TDBBackend::Postgres || ABackend == TDBBackend::Firebird) {
    AValue.Kind = TBoundValue::bkText;
    AValue.Text = AValue.Integer != 0 ? "true" : "false";
  } else {
    AValue.Kind = TBoundValue::bkInteger;
  }
}

void BytesForBackend(TBoundValue& AValue, const std::string& AName, TDBBackend ABackend) {
  // SQLite keeps the raw bytes in Text; ExchangeUses wraps them in a blob.
  if (ABackend == TDBBackend::Sqlite) return;
  if (ABackend != TDBBackend::Postgres) {
    throw EDatabaseError("Parameter '" + AName + "': the " + BackendName(ABackend) +
                         " driver here cannot bind bytes");
  }
  static const char digits[] = "0123456789abcdef";
  // Builds the hexadecimal text form of PostgreSQL's bytea: the bytes 65 and 10 become \x410a.
  // Each byte takes two digits after the two-character prefix, hence the reserved size.
  std::string hex = "\\x";
  hex.reserve(2 + 2 * AValue.Text.size());
  // The unsigned type matters: a negative char shifted right would index outside digits.
  for (unsigned char c : AValue.Text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  AValue.Kind = TBoundValue::bkText;
  AValue.Text = std::move(hex);
}

}  // namespace

TBoundValue BindValue(const TParam& AParam) {
  if (AParam.ParamType() != ptInput && AParam.ParamType() != ptUnknown) {
    throw EDatabaseError("Parameter '" + AParam.Name() + "' is not an input parameter");
  }
  const Variant& value = AParam.Value();
  TFieldType type = AParam.DataType();
  if (type == ftUnknown) {
    // Without a declared type, a scratch parameter is given the value and asked for the type it
    // derives, so that AParam itself stays unchanged.
    TParam probe(AParam.Name());
    probe.SetValue(value);
    type = probe.DataType();
  }
  if (type == ftUnknown) {
    throw EDatabaseError("Parameter '" + AParam.Name() + "' has no data type and no value");
  }
  TBoundValue result;
  result.Kind = KindOf(type);
  // Tested before the null check, so a type that cannot be sent raises even when its value is
  // null.
  if (result.Kind == TBoundValue::bkNull) {
    throw EDatabaseError("Parameter '" + AParam.Name() + "' of type " + FieldTypeDisplayName(type) +
                         " cannot be bound");
  }
  if (value.IsEmptyOrNull()) {
    result.Kind = TBoundValue::bkNull;
    return result;
  }
  result.Indicator = soci::i_ok;
  switch (result.Kind) {
    case TBoundValue::bkInteger: result.Integer = value.AsInt64(); break;
    case TBoundValue::bkBoolean: result.Integer = value.AsBoolean() ? 1 : 0; break;
    case TBoundValue::bkBlob: result.Text = value.AsString(); break;
    case TBoundValue::bkFloat: result.Float = value.AsDouble(); break;
    default:
      // The declared type picks the format, not the type of the Variant: a date value goes out as
      // a date, a time or both, depending on the parameter.
      switch (type) {
        case ftBCD:
        case ftFMTBcd: result.Text = BcdToStr(value.AsBcd()); break;
        case ftDate: result.Text = SqlDateText(value.AsDate()); break;
        case ftTime: result.Text = SqlTimeText(value.AsDate()); break;
        case ftDateTime: result.Text = SqlDateTimeText(value.AsDate()); break;
        case ftTimeStamp:
        case ftOraTimeStamp: result.Text = SqlTimeStampText(value.AsSQLTimeStamp()); break;
        default: result.Text = value.AsString(); break;
      }
      break;
  }
  return result;
}

TBoundStatement BindStatement(const TSqlMarkers& AMarkers, const TParams& AParams,
                              TDBBackend ABackend) {
  if (AMarkers.ColonInQuotedName && ABackend != TDBBackend::Sqlite) {
    throw EDatabaseError(std::string("The ") + BackendName(ABackend) +
                         " driver cannot take a ':' inside a quoted identifier");
  }
  TBoundStatement result;
  result.Text = AMarkers.DriverText;
  result.Occurrences = AMarkers.Occurrences;
  // Values runs parallel to AMarkers.Names, and Occurrences holds indexes into it. With the names
  // x and y, occurrences {0, 1, 0} bind x, y and x again.
  result.Values.reserve(AMarkers.Names.size());
  for (const std::string& name : AMarkers.Names) {
    TBoundValue value = BindValue(AParams.ParamByName(name));
    if (value.Kind == TBoundValue::bkBoolean) ForBackend(value, ABackend);
    // By now a Boolean has become text or an integer, so at most one of the two adaptations
    // applies to a value.
    if (value.Kind == TBoundValue::bkBlob) BytesForBackend(value, name, ABackend);
    result.Values.push_back(std::move(value));
  }
  return result;
}

// Values must not be resized or moved between this call and the execution, as the statement refers
// to its elements. They are passed as const to mark them as input for SOCI.
void ExchangeUses(soci::session& ASql, soci::statement& AStatement, TBoundStatement& AValues) {
  for (size_t i = 0; i < AValues.Occurrences.size(); ++i) {
    TBoundValue& value = AValues.Values[AValues.Occurrences[i]];
    // Markers are named by occurrence, not by parameter, so each gets its own binding even where
    // the value is shared.
    const std::string name = DriverMarkerName(i);
    switch (value.Kind) {
      case TBoundValue::bkInteger:
        AStatement.exchange(soci::use(std::as_const(value.Integer), value.Indicator, name));
        break;
      case TBoundValue::bkFloat:
        AStatement.exchange(soci::use(std::as_const(value.Float), value.Indicator, name));
        break;
      case TBoundValue::bkBlob:
        // One blob per value, shared by its occurrences. The client library's SQLite blob keeps
        // its bytes until the statement is done with them.
        if (!value.Blob) {
          value.Blob = std::make_unique<soci::blob>(ASql);
          value.Blob->write(0, value.Text.data(), value.Text.size());
        }
        // No indicator is needed, as a null blob has kind bkNull and takes the default branch.
        AStatement.exchange(soci::use(std::as_const(*value.Blob), name));
        break;
      default:
        // Serves text and nulls alike; for a null, the indicator rather than the empty Text
        // carries the meaning.
        AStatement.exchange(soci::use(std::as_const(value.Text), value.Indicator, name));
        break;
    }
  }
}

}  // namespace rtl
