// Helpers for the region tests: a slice field that stands for a dimension without a cube, and a
// recorder of the brackets a slice opens and the alerts it sends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cube_store/component/fcxAlerts.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "slice_engine/slice/fcxSliceFields.h"

// A dimension named Name with GroupCaptions as its groups; its display format is its own when
// OwnFormat is set.
class TfcxTestSliceField : public TfcxSliceField {
 public:
  TfcxTestSliceField(TfcxSlice* ASlice, std::string AName)
      : TfcxSliceField(ASlice), Name(std::move(AName)) {}

  TfcxString GetFieldName() const override { return Name; }
  int GetUVIndexAndVariantFromRec(int, rtl::Variant& AValue) const override {
    AValue = rtl::Variant();
    return -1;
  }
  int GetUVIndexFromRec(int) const override { return -1; }
  rtl::Variant GetUVValueFromRec(int) const override { return {}; }
  TfcxString GetUVCaptionFromRec(int) const override { return {}; }

  bool GetCanGroup() const override { return true; }
  bool GetHasGroups() const override { return !GroupCaptions.empty(); }
  int GetGroupCount() const override { return static_cast<int>(GroupCaptions.size()); }
  TfcxString GetGroupCaption(int AGroupIndex) const override {
    return GroupCaptions.at(AGroupIndex);
  }
  const TfcxFormat* GetDisplayFormat() const override { return &Format; }
  void SetDisplayFormat(const TfcxFormat& AValue) override { Format.Assign(AValue); }
  bool HasOwnDisplayFormat() const override { return OwnFormat; }

  std::string Name;
  std::vector<TfcxString> GroupCaptions;
  TfcxFormat Format;
  bool OwnFormat = false;
};

// Appends a test field to the slice's field list, where name lookups find it.
inline TfcxTestSliceField* AddTestSliceField(TfcxSlice& ASlice, const std::string& AName) {
  auto LField = std::make_unique<TfcxTestSliceField>(&ASlice, AName);
  TfcxTestSliceField* LResult = LField.get();
  TfcxList<TfcxSliceField>& LList = ASlice.SliceFields();
  LList.Add(std::move(LField));
  return LResult;
}

// Counts the outermost brackets the slice opens and keeps the change set of every alert it sends.
struct TfcxSliceRecorder {
  explicit TfcxSliceRecorder(TfcxSlice& ASlice) {
    ASlice.OnStartChange = [this](TfcxComponent*) { ++Brackets; };
    ASlice.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      Alerts.push_back(static_cast<const TfcxSliceChangeAlert&>(AAlert).ChangesInSlice());
    };
  }
  void Reset() {
    Brackets = 0;
    Alerts.clear();
  }
  // The changes the one alert carried since the last Reset; empty when none was sent.
  TfcxChangesInSlice Changes() const { return Alerts.empty() ? TfcxChangesInSlice() : Alerts.back(); }

  int Brackets = 0;
  std::vector<TfcxChangesInSlice> Alerts;
};

// The value names of a change set, for readable failures.
inline std::string ChangeNames(TfcxChangesInSlice AChanges) {
  std::string LText;
  for (int I = 0; I < TfcxEnumNames<TfcxChangeInSlice>::Count; ++I)
    if (AChanges.Contains(static_cast<TfcxChangeInSlice>(I)))
      LText += std::string(LText.empty() ? "" : ",") +
               std::string(TfcxEnumNames<TfcxChangeInSlice>::Names[I]);
  return "{" + LText + "}";
}
