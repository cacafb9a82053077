// The date and time parts of one dictionary: which parts are in use, their part fields (sub-fields
// of the master field, owned by its sub-field list) and their part dictionaries (owned by the part
// fields). Part values are computed once per distinct master value, from the master's value.
// A part field that goes away tells its manager (Forget), so no slot refers to a freed field.
#pragma once

#include <functional>
#include <vector>

#include "cube_store/base/fcxTypes.h"

class TfcxBaseUniqueValues;
class TfcxCommonField;
class TfcxStandardPathUniqueValues;
class TrpXMLItem;
struct TfcxFieldProperties;

class TfcxStandardPathsManager {
 public:
  // Which parts a computation covers, by part ordinal.
  using TPartFilter = std::function<bool(int APart, const TfcxCommonField& AField)>;

  virtual ~TfcxStandardPathsManager();
  TfcxStandardPathsManager(const TfcxStandardPathsManager&) = delete;
  TfcxStandardPathsManager& operator=(const TfcxStandardPathsManager&) = delete;

  // Parts in use.
  int Count() const;
  // Slots by part ordinal, slot 0 always empty.
  int PathsCount() const { return static_cast<int>(FPathFields.size()); }
  bool UsePath(int APart) const { return PathField(APart) != nullptr; }
  TfcxCommonField* PathField(int APart) const;
  TfcxStandardPathUniqueValues* PathValues(int APart) const;
  // Caption of the position-th distinct part value, and of a part value.
  std::string CaptionAtIndex(int APart, int APosition) const;
  std::string CaptionAtValue(int APart, int AValue) const;

  // The new part field's Index, or -1 when the part exists. AProperties nullptr: the generated
  // name, label, fcdt_Word, Saved false; else the definition read from a stream.
  int AddPath(int APart, const TfcxFieldProperties* AProperties = nullptr);
  // Deletes the part field (its list frees it) and empties the slot.
  void DeletePath(int APart);
  // Fills the slot of an existing part field when it is empty.
  void RegisterPathField(int APart, TfcxCommonField& AField);
  // The part dictionary is going away with its field.
  void Forget(const TfcxStandardPathUniqueValues& AValues);

  // The part values of master position APosition for the parts AFilter lets through (all when
  // empty): noted while building (AAdd) or inserted for a value added later.
  void ComputePathValues(int APosition, bool AAdd, const TPartFilter& AFilter);
  // The distinct values of the parts built.
  void CreatePathUVsArray(const TPartFilter& AFilter);
  // Every part value back to null, for the parts built again.
  void ClearPathValues(const TPartFilter& AFilter);

  // "DatePaths" / "TimePaths" under the master's "Field" item: a "field" per part with groups.
  void SaveGroupsToXML(TrpXMLItem& AFieldItem, bool AOnlyForNotSavedFields) const;
  void LoadGroupsFromXML(const TrpXMLItem& AItem);
  void ClearGroups();
  // The parts with groups keep them on, with no group.
  void ResetGroups();

 protected:
  TfcxStandardPathsManager(TfcxBaseUniqueValues& AUniqueValues, int APathsCount, bool ATime);

 private:
  std::string PartName(int APart) const;
  std::string PartCaptionKey(int APart) const;

  TfcxBaseUniqueValues& FUniqueValues;
  bool FTime;
  std::vector<TfcxCommonField*> FPathFields;
  std::vector<TfcxStandardPathUniqueValues*> FPathValues;
};

class TfcxDatePathsManager : public TfcxStandardPathsManager {
 public:
  explicit TfcxDatePathsManager(TfcxBaseUniqueValues& AUniqueValues)
      : TfcxStandardPathsManager(AUniqueValues, 9, false) {}
  bool UseDatePath(TfcxDateType APart) const { return UsePath(APart); }
  TfcxCommonField* DatePathField(TfcxDateType APart) const { return PathField(APart); }
};

class TfcxTimePathsManager : public TfcxStandardPathsManager {
 public:
  explicit TfcxTimePathsManager(TfcxBaseUniqueValues& AUniqueValues)
      : TfcxStandardPathsManager(AUniqueValues, 5, true) {}
  bool UseTimePath(TfcxTimeType APart) const { return UsePath(APart); }
  TfcxCommonField* TimePathField(TfcxTimeType APart) const { return PathField(APart); }
};
