// What the cube's fields ask of the parts of the engine that hang derived data off a dictionary:
// the groups of a field or part and their XML, the split machinery of a dictionary (date and time
// parts, attributes) and the part dictionary of a date or time part field. The group managers,
// the dictionaries, the split manager and the part dictionaries implement these (found by
// dynamic_cast, or through TfcxCommonUVField::Splits); a field without them answers as a field
// that cannot group and has no parts or attributes.
#pragma once

#include <memory>
#include <string>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlStreams.h"

class TfcxAttributeField;
class TfcxBaseUniqueValues;
class TfcxCommonDataTypeProcessor;
class TrpXMLItem;
class TfcxCommonField;
class TfcxCommonUVField;
class IfcxCubeSourceField;
struct TfcxFieldProperties;

// The groups of one field or part: positions are group positions and member orders.
class IfcxFieldGroups {
 public:
  virtual ~IfcxFieldGroups() = default;
  virtual int GroupCount() const = 0;
  virtual std::string Caption(int AGroupIndex) const = 0;
  virtual void SetCaption(int AGroupIndex, const std::string& AValue) = 0;
  virtual int CountInGroup(int AGroupIndex) const = 0;
  // The member's entry position.
  virtual int UVIndexInGroup(int AGroupIndex, int AOrder) const = 0;
  virtual std::string CaptionInGroup(int AGroupIndex, int AOrder) const = 0;
  virtual int CountInNonGroups() const = 0;
  virtual int UVIndexInNonGroups(int AOrder) const = 0;
  virtual std::string CaptionInNonGroups(int AOrder) const = 0;
};

// The split machinery of a field's dictionary. Part fields and attribute fields are sub-fields of
// the master field; their Index is their position in the master's sub-field list.
class IfcxFieldSplits {
 public:
  virtual ~IfcxFieldSplits() = default;

  virtual bool CanUseDateSplit() const = 0;
  virtual bool UseDateSplit() const = 0;
  // Raises EfcError code 12 for a data type without date parts.
  virtual void SetUseDateSplit(bool AValue) = 0;
  virtual bool CanUseTimeSplit() const = 0;
  virtual bool UseTimeSplit() const = 0;
  virtual void SetUseTimeSplit(bool AValue) = 0;

  // The part's sub-field, or nullptr when the part is not in use (or splitting is off).
  virtual TfcxCommonField* DatePathField(TfcxDateType APart) const = 0;
  virtual TfcxCommonField* TimePathField(TfcxTimeType APart) const = 0;
  // The new part field's Index, or -1 when the part exists.
  virtual int AddDatePath(TfcxDateType APart) = 0;
  virtual int AddTimePath(TfcxTimeType APart) = 0;
  // The part field made from a definition read from a stream (name, label, Saved as given), or
  // the existing one of that part.
  virtual TfcxCommonField* AddStreamDatePath(TfcxDateType APart,
                                             const TfcxFieldProperties& AProperties) = 0;
  virtual TfcxCommonField* AddStreamTimePath(TfcxTimeType APart,
                                             const TfcxFieldProperties& AProperties) = 0;
  virtual void DeleteDatePath(TfcxDateType APart) = 0;
  virtual void DeleteTimePath(TfcxTimeType APart) = 0;
  // Adds every part of the set, deletes every other part.
  virtual void SetDatePaths(TfcxDateTypes AParts) = 0;
  virtual void SetTimePaths(TfcxTimeTypes AParts) = 0;
  virtual void RegisterDatePathField(TfcxCommonField& AField) = 0;
  virtual void RegisterTimePathField(TfcxCommonField& AField) = 0;

  // Attributes are found through the dictionary's split manager (FindAttribute,
  // AttributeUVIndex); these change them.
  virtual void DeleteAttribute(int AAttribute) = 0;
  // An existing attribute of the source field's cube field name, else a new attribute sub-field.
  virtual void AddSourceAttribute(IfcxCubeSourceField& ASourceField) = 0;
  // Appends an attribute field made from a definition; sets its AttributeIndex.
  virtual void RegisterAttribute(TfcxCommonUVField& AField) = 0;
  // The dictionary of a new attribute field of the master, bound to the master's dictionary.
  virtual std::unique_ptr<TfcxBaseUniqueValues> CreateAttributeUniqueValues(
      TfcxAttributeField& AField) = 0;

  // True when a value new to the dictionary takes attribute values from the source's current row
  // (attributes read from the master's own dataset): the cube then inserts each row's values
  // before it moves on.
  virtual bool ReadsCurrentRow() const = 0;

  // Part values and links: after the first load, after an append, for new parts of a loaded
  // dictionary, and all of them again.
  virtual void BuildSplits() = 0;
  // After a load from a cube stream: the parts and attributes the stream did not hold.
  virtual void BuildSplitsAfterStream() = 0;
  virtual void BuildSplitsAfterAppend() = 0;
  virtual void CalculateSplits(TfcxDateTypes ANewDateParts, TfcxTimeTypes ANewTimeParts) = 0;
  virtual void RecalculateSplits() = 0;
};

// The groups XML of one dictionary: its "Field" child of the "groups" item (with those of its
// parts and attributes).
class IfcxGroupsXML {
 public:
  virtual ~IfcxGroupsXML() = default;
  // AOnlyForNotSavedFields: only the groups of fields whose values are not saved.
  virtual void SaveGroupsToXML(TrpXMLItem& AItem, bool AOnlyForNotSavedFields) const = 0;
  virtual void LoadGroupsFromXML(const TrpXMLItem& AItem) = 0;
};

// The part dictionary of a date or time part field: one part value per master entry and the
// sorted distinct part values.
class IfcxPartValues {
 public:
  virtual ~IfcxPartValues() = default;
  virtual TfcxCommonDataTypeProcessor& PathProcessor() const = 0;
  // The distinct part values.
  virtual int CountUV() const = 0;
  virtual std::string GetCaption(int AIndex) const = 0;
  // The part value at position AIndex (its ordinal).
  virtual int GetValue(int AIndex) const = 0;
  // The position of the part value of the master entry at ABaseIndex.
  virtual int GetIndexAtBaseUVIndex(int ABaseIndex) const = 0;
  virtual bool WithGroup() const = 0;
  virtual void SetWithGroup(bool AValue) = 0;
  // nullptr without groups.
  virtual IfcxFieldGroups* Groups() const = 0;
  virtual void SaveToStream(rtl::TStream& AStream) const = 0;
  virtual void LoadFromStream(rtl::TStream& AStream, int AMajor, int AMinor) = 0;
  virtual void AppendFromStream(rtl::TStream& AStream, int AMajor, int AMinor) = 0;
};
