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
    case ftLongWord:
    case ftBoolean: return TBoundValue::bkInteger;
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

}  // namespace

TBoundValue BindValue(const TParam& AParam) {
  if (AParam.ParamType() != ptInput && AParam.ParamType() != ptUnknown) {
    throw EDatabaseError("Parameter '" + AParam.Name() + "' is not an input parameter");
  }
  const Variant& value = AParam.Value();
  TFieldType type = AParam.DataType();
  if (type == ftUnknown) {
    TParam probe(AParam.Name());
    probe.SetValue(value);
    type = probe.DataType();
  }
  if (type == ftUnknown) {
    throw EDatabaseError("Parameter '" + AParam.Name() + "' has no data type and no value");
  }
  TBoundValue result;
  result.Kind = KindOf(type);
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
    case TBoundValue::bkInteger:
      result.Integer = type == ftBoolean ? (value.AsBoolean() ? 1 : 0) : value.AsInt64();
      break;
    case TBoundValue::bkFloat: result.Float = value.AsDouble(); break;
    default:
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
  result.Values.reserve(AMarkers.Names.size());
  for (const std::string& name : AMarkers.Names) {
    result.Values.push_back(BindValue(AParams.ParamByName(name)));
  }
  return result;
}

void ExchangeUses(soci::statement& AStatement, TBoundStatement& AValues) {
  for (size_t i = 0; i < AValues.Occurrences.size(); ++i) {
    TBoundValue& value = AValues.Values[AValues.Occurrences[i]];
    const std::string name = DriverMarkerName(i);
    switch (value.Kind) {
      case TBoundValue::bkInteger:
        AStatement.exchange(soci::use(std::as_const(value.Integer), value.Indicator, name));
        break;
      case TBoundValue::bkFloat:
        AStatement.exchange(soci::use(std::as_const(value.Float), value.Indicator, name));
        break;
      default:
        AStatement.exchange(soci::use(std::as_const(value.Text), value.Indicator, name));
        break;
    }
  }
}

}  // namespace rtl
