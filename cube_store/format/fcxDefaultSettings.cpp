/*
 * Fills the nine default display formats from the user's regional settings, copies them between
 * objects and picks one by data type. Each part reports its changes to Changed, which passes them
 * on to a single listener. Bulk updates raise FUpdating through TUpdating, so the listener hears
 * one event after the whole set is in place. The process-wide store holds one such set.
 */
#include "cube_store/format/fcxDefaultSettings.h"

#include "platform/base/rtlFormatSettings.h"

namespace {

void SetTypeFormat(TfcxTypeFormat& AFormat, TfcxFormatKind AKind, std::string_view AFormatStr,
                   std::string_view ADecSeparator) {
  AFormat.SetKind(AKind);
  AFormat.SetFormatStr(AFormatStr);
  AFormat.SetDecSeparator(ADecSeparator);
}

// Holds back the change events of the parts while the whole is set; one event follows.
class TUpdating {
 public:
  // A plain flag, not a counter: an inner TUpdating would end the silence of the outer one, so
  // these scopes must not nest.
  explicit TUpdating(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TUpdating() { FFlag = false; }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

TfcxDefaultFormat::TfcxDefaultFormat() {
  for (TfcxFormat TfcxDefaultFormat::*LFormat : kFormats)
    (this->*LFormat).SetOnChange([this] { Changed(); });
  // The nine formats use the shared date path format without listening to it, so it is subscribed
  // here and one change of it gives one event.
  FDatePathFormat.SetOnChange([this] { Changed(); });
  SetDefaults();
}

void TfcxDefaultFormat::SetDefaults() {
  const rtl::TFormatSettings& LSettings = rtl::UserFormatSettings();
  const std::string& LDecimal = LSettings.DecimalSeparator;
  {
    const TUpdating LUpdating(FUpdating);
    SetTypeFormat(DateFormat(), fkDateTime, LSettings.ShortDateFormat, LDecimal);
    SetTypeFormat(TimeFormat(), fkDateTime, LSettings.ShortTimeFormat, LDecimal);
    SetTypeFormat(DateTimeFormat(), fkDateTime, LSettings.ShortDateFormat, LDecimal);
    SetTypeFormat(FloatFormat(), fkNumeric, "%2.2n", LDecimal);
    SetTypeFormat(CurrencyFormat(), fkNumeric, "%2.2m", LDecimal);
    SetTypeFormat(IntegerFormat(), fkNumeric, "%g", LDecimal);
    SetTypeFormat(BooleanFormat(), fkBoolean, "False,True", LDecimal);
    SetTypeFormat(TextFormat(), fkText, "", LDecimal);
    SetTypeFormat(PercentFormat(), fkNumeric, "%2.2n", LDecimal);
    FDatePathFormat.SetDefaults();
  }
  // Must come after the inner block: while LUpdating lives, Changed returns without firing.
  Changed();
}

void TfcxDefaultFormat::Assign(const TfcxDefaultFormat& ASource) {
  if (&ASource == this) return;
  {
    const TUpdating LUpdating(FUpdating);
    // Only the type formats are copied one by one; the date path format is shared by all nine, so
    // the single copy below serves them.
    for (TfcxFormat TfcxDefaultFormat::*LFormat : kFormats)
      (this->*LFormat).TypeFormat().Assign((ASource.*LFormat).TypeFormat());
    FDatePathFormat.Assign(ASource.FDatePathFormat);
  }
  Changed();
}

TfcxFormat& TfcxDefaultFormat::DefaultFormatByType(TfcxDataType ADataType) {
  switch (ADataType) {
    case fcdt_Integer:
    case fcdt_Byte:
    case fcdt_Word:
    case fcdt_SmallInteger:
    case fcdt_LargeInteger:
      return FInteger;
    case fcdt_DateTime:
      return FDateTime;
    case fcdt_Date:
      return FDate;
    case fcdt_Time:
      return FTime;
    case fcdt_Double:
    case fcdt_BCD:
      return FFloat;
    case fcdt_Boolean:
      return FBoolean;
    case fcdt_Currency:
      return FCurrency;
    default:
      return FText;
  }
}

const TfcxFormat& TfcxDefaultFormat::DefaultFormatByType(TfcxDataType ADataType) const {
  // The other overload only picks a member, so casting const away modifies nothing.
  return const_cast<TfcxDefaultFormat*>(this)->DefaultFormatByType(ADataType);
}

void TfcxDefaultFormat::Changed() {
  if (FUpdating || !FOnChange) return;
  const TfcxFormatChangeEvent LEvent = FOnChange;  // the handler may replace the event
  LEvent();
}

TfcxDefaultSettingsStore& fcxGetDefaultSettings() {
  static TfcxDefaultSettingsStore LStore;
  return LStore;
}
