// A slice's view of one cube field or sub-field: the slice's own caption, sizes and popup
// settings, the collapse state of the field's level on an axis, and uniform access to the
// field's unique values, groups and value filter. TfcxSliceField is the base (it holds no data of
// a field: its answers are those of a field without values); the cube slice fields forward to the
// cube field. A slice field belongs to its slice's field list; it refers to its cube field.
#pragma once

#include <cstdint>
#include <memory>

#include "cube_store/base/fcxTree.h"
#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"
#include "platform/xml/rpXML.h"

class IfcxFieldGroups;
class TfcxAxisContainer;
class TfcxBaseUniqueValues;
class TfcxCommonField;
class TfcxCommonDatePathField;
class TfcxCommonStdPathField;
class TfcxCommonTimePathField;
class TfcxCommonUVField;
class TfcxCubeFieldFilter;
class TfcxFormat;
class TfcxRanges;
class TfcxSlice;
class TfcxSplitManager;

// The value list of a filter popup; node data and tag as BuildUVTree describes.
using TfcxUVTree = TfcxTree<int>;

class TfcxSliceField {
 public:
  // UVFilterSupport on, popup width and show-available from the slice's defaults, sizes 0.
  explicit TfcxSliceField(TfcxSlice* ASlice);
  virtual ~TfcxSliceField();
  TfcxSliceField(const TfcxSliceField&) = delete;
  TfcxSliceField& operator=(const TfcxSliceField&) = delete;

  TfcxSlice* Slice() const { return FSlice; }
  TfcxString FieldName() const { return GetFieldName(); }
  // The own caption, or the field name when none is set.
  TfcxString Caption() const { return GetCaption(); }
  // Nothing when equal to the current caption. Otherwise, in one slice bracket closed with an
  // empty set: each page, X and Y region field of this slice field that still carried the old
  // caption takes the new one, the caption is stored, and a slice ordered by captions re-sorts
  // its field list.
  void SetCaption(const TfcxString& AValue) { DoSetCaption(AValue); }
  // The stored caption (empty: the field name is shown).
  const TfcxString& OwnCaption() const { return FCaption; }
  // The field's value and caption in the record the slice's formulas evaluate; Empty and ""
  // when there is none.
  rtl::Variant CurrentValue() const;
  TfcxString CurrentCaption() const;

  // ---- sizes; 0 = the slice's default ----
  int Width() const { return FWidth; }
  int WidthSubGroup() const { return FWidthSubGroup; }
  int Height() const { return FHeight; }
  int HeightSubGroup() const { return FHeightSubGroup; }
  // A value equal to the slice's DefaultColWidth is stored as 0; when the stored value changes, a
  // slice bracket with {chs_YWidth}. Values outside -32768..32767 raise std::out_of_range.
  void SetWidth(int AValue);
  void SetWidthSubGroup(int AValue);
  // The same against DefaultRowHeight, with {chs_XHeight}.
  void SetHeight(int AValue);
  void SetHeightSubGroup(int AValue);
  // Stored without a bracket; the same range as the sizes.
  int PopupWidth() const { return FPopUpWidth; }
  void SetPopupWidth(int AValue);
  bool PopupShowAvailable() const { return FPopupShowAvailable; }
  void SetPopupShowAvailable(bool AValue) { FPopupShowAvailable = AValue; }

  // ---- state on an axis ----
  bool Collapsed() const { return FCollapsed; }
  // Stores the flag; on the X or Y axis the axis expands or collapses the field's level.
  void SetCollapsed(bool AValue);
  bool CollapsedSubGroup() const { return FCollapsedSubGroup; }
  // Stores the flag; on an axis whose next level is this field's sub-group level, that level
  // expands or collapses.
  void SetCollapsedSubGroup(bool AValue);
  // Stores both flags without touching the axes (a layout being read).
  void StoreCollapsed(bool ACollapsed, bool ACollapsedSubGroup);
  bool ShowAllValues() const { return FShowAllValues; }
  // Stores the flag; on X a slice bracket with {chs_CapXAxis}, on Y with {chs_CapYAxis}.
  void SetShowAllValues(bool AValue);
  bool UVFilterSupport() const { return FUVFilterSupport; }
  void SetUVFilterSupport(bool AValue) { FUVFilterSupport = AValue; }

  // ---- properties over the virtual operations ----
  TfcxUVFilterType UVFilterType() const { return GetUVFilterType(); }
  int UVSingleIndex() const { return GetUVSingleIndex(); }
  bool UVFilterActive() const { return GetUVFilterActive(); }
  int UVFilteredValuesCount() const { return GetUVFilteredValuesCount(); }
  int UVAvailableCount() const { return GetUVAvailableCount(); }
  int UVCount() const { return GetUVCount(); }
  TfcxBaseUniqueValues* UniqueValues() const { return GetUniqueValues(); }
  bool CanGroup() const { return GetCanGroup(); }
  bool HasGroups() const { return GetHasGroups(); }
  IfcxFieldGroups* GroupManager() const { return GetGroupManager(); }
  int GroupCount() const { return GetGroupCount(); }
  int NonGroupUVCount() const { return GetNonGroupUVCount(); }
  TfcxSplitManager* SplitManager() const { return GetSplitManager(); }
  // nullptr for a field without values.
  const TfcxFormat* DisplayFormat() const { return GetDisplayFormat(); }
  TfcxDataType DataType() const { return GetDataType(); }

  // ---- value filter (the base filters nothing) ----
  virtual bool GetUVFilterActive() const;
  virtual int GetUVFilteredValuesCount() const;
  // Whether the value at AUVIndex passes the filter.
  virtual bool GetUVFilterOf(int AUVIndex) const;
  virtual void SetUVFilterOf(int AUVIndex, bool AValue);
  virtual bool GetUVFilterOfValue(const rtl::Variant& AValue) const;
  virtual void SetUVFilterOfValue(const rtl::Variant& AValue, bool AState);
  virtual TfcxCheckState GetUVFilterStateOfGroup(int AGroupIndex) const;
  // csGrayed is ignored.
  virtual void SetUVFilterStateOfGroup(int AGroupIndex, TfcxCheckState AState);
  virtual void SetUVFilterType(TfcxUVFilterType AValue);
  // uvft_Set in the base.
  virtual TfcxUVFilterType GetUVFilterType() const;
  // -1 in the base.
  virtual int GetUVSingleIndex() const;
  virtual void SetUVSingleIndex(int AValue);
  virtual void SetUVGroupSingleIndex(int AValue);
  // True in the base.
  virtual bool GetUVAvailable(int AUVIndex) const;
  // GetUVCount in the base.
  virtual int GetUVAvailableCount() const;
  virtual void SetAllFilter();
  virtual void InverseFilter();
  virtual void SetNoneFilter();
  virtual void BeginUpdateFieldFilter();
  virtual void EndUpdateFieldFilter();
  virtual void RollBackFieldFilter();
  // Lets through exactly the values ARanges matches; nothing in the base.
  virtual void SetRangeFilter(const TfcxRanges& ARanges);
  // The conditions last applied by SetRangeFilter, kept until SetAllFilter or the end of a field
  // filter transaction (the values they chose stay filtered); nullptr in the base.
  virtual const TfcxRanges* GetRangeFilter() const;

  // ---- unique values and groups (a field without values: "", Empty, 0, orders unchanged) ----
  virtual TfcxString GetUVCaption(int AUVIndex) const;
  virtual rtl::Variant GetUVValue(int AUVIndex) const;
  virtual int GetUVCount() const;
  // The value index at sort position AOrder, and back.
  virtual int GetUVIndexByOrder(int AOrder) const;
  virtual int GetUVOrderByIndex(int AIndex) const;
  virtual bool GetCanGroup() const;
  virtual void SetCanGroup(bool AValue);
  virtual bool GetHasGroups() const;
  virtual int GetGroupCount() const;
  virtual TfcxString GetGroupCaption(int AGroupIndex) const;
  virtual void SetGroupCaption(int AGroupIndex, const TfcxString& AValue);
  virtual int GetGroupIndexByOrder(int AOrder) const;
  virtual int GetGroupUVCount(int AGroupIndex) const;
  virtual TfcxString GetUVCaptionInGroup(int AGroupIndex, int AOrder) const;
  virtual int GetNonGroupUVCount() const;
  virtual TfcxString GetUVCaptionInNonGroups(int AOrder) const;
  virtual int GetNonGroupUVIndexByOrder(int AOrder) const;
  virtual int GetGroupUVIndexByOrder(int AGroupIndex, int AOrder) const;
  virtual IfcxFieldGroups* GetGroupManager() const;
  virtual TfcxBaseUniqueValues* GetUniqueValues() const;
  virtual TfcxSplitManager* GetSplitManager() const;
  virtual const TfcxFormat* GetDisplayFormat() const;
  virtual void SetDisplayFormat(const TfcxFormat& AValue);
  // fcdt_NotImplemented in the base.
  virtual TfcxDataType GetDataType() const;
  // Whether the field's display format is its own (and is written with the field).
  virtual bool HasOwnDisplayFormat() const;

  virtual TfcxString GetCaption() const;
  virtual TfcxString GetFieldName() const = 0;

  // ---- the field's value in record ARecIndex of the cube ----
  // Require 0 <= ARecIndex < the cube's record count (std::out_of_range otherwise).
  // The value index (-1 for none) and the value.
  virtual int GetUVIndexAndVariantFromRec(int ARecIndex, rtl::Variant& AValue) const = 0;
  virtual int GetUVIndexFromRec(int ARecIndex) const = 0;
  virtual rtl::Variant GetUVValueFromRec(int ARecIndex) const = 0;
  virtual TfcxString GetUVCaptionFromRec(int ARecIndex) const = 0;

  // A new tree for a filter popup. With groups: a top node per group (data = group index,
  // tag 512) with a child per member in group order (data = order in the group, tag 768), then a
  // top node per value outside the groups (data = order among them, tag 1024). Without groups: a
  // top node per value in sort order (data = value index, tag 256), only the available ones when
  // AShowAvailable.
  std::unique_ptr<TfcxUVTree> BuildUVTree(bool AShowAvailable) const;

  // A "field" element: "name", "caption", "Width", "Height", "PopupWidth",
  // "PopupShowAvailable", "Collapsed", "CollapsedSubGroup", and a "display_format" child when
  // the display format is the field's own.
  virtual void SaveToXML(TrpXMLItem& AItem) const;
  // Nothing unless AItem is named "field". The caption, sizes and popup settings through the
  // setters; "Collapsed" and "CollapsedSubGroup" only when "Collapsed" is present, stored
  // directly; every "display_format" child is assigned as display format. Never changes AItem.
  virtual void LoadFromXML(const TrpXMLItem& AItem);

 protected:
  virtual void DoSetCaption(const TfcxString& AValue);
  // Sets the caption without a bracket (a field not yet in any region).
  void StoreCaption(const TfcxString& AValue) { FCaption = AValue; }

 private:
  // Stores AValue (the slice default ADefault as 0) into AField with AChanges when it changes.
  void SetSize(int16_t& AField, int AValue, int ADefault, TfcxChangesInSlice AChanges);
  // The axis (X or Y) container holding this field, and the field's index there; nullptr and -1.
  TfcxAxisContainer* AxisOfField(int& AIndex) const;

  TfcxSlice* FSlice;
  TfcxString FCaption;
  bool FUVFilterSupport = true;
  int16_t FWidth = 0;
  int16_t FHeight = 0;
  int16_t FPopUpWidth = 0;
  int16_t FHeightSubGroup = 0;
  int16_t FWidthSubGroup = 0;
  bool FCollapsed = false;
  bool FCollapsedSubGroup = false;
  bool FShowAllValues = false;
  bool FPopupShowAvailable = false;
};

// A slice field of a cube field: the caption starts as the cube field's display label. Values,
// captions and groups are the cube field's; the records are read from the cube's record store.
class TfcxCommonSliceCubeField : public TfcxSliceField {
 public:
  // Requires ACubeField (raises std::invalid_argument for nullptr).
  TfcxCommonSliceCubeField(TfcxSlice* ASlice, TfcxCommonField* ACubeField);

  TfcxCommonField* CubeField() const { return FCubeField; }

  TfcxString GetFieldName() const override;
  // The value filter of this field in the slice's filter manager; nullptr while the manager has
  // none for it (no cube, or the cube closed).
  TfcxCubeFieldFilter* CubeFieldFilter() const;
  // The filter calls forward to CubeFieldFilter (and answer as the base without one). The single
  // index reads -1 unless the filter is a single-value filter.
  bool GetUVFilterActive() const override;
  int GetUVFilteredValuesCount() const override;
  bool GetUVFilterOf(int AUVIndex) const override;
  void SetUVFilterOf(int AUVIndex, bool AValue) override;
  bool GetUVFilterOfValue(const rtl::Variant& AValue) const override;
  void SetUVFilterOfValue(const rtl::Variant& AValue, bool AState) override;
  TfcxCheckState GetUVFilterStateOfGroup(int AGroupIndex) const override;
  void SetUVFilterType(TfcxUVFilterType AValue) override;
  TfcxUVFilterType GetUVFilterType() const override;
  int GetUVSingleIndex() const override;
  void SetUVSingleIndex(int AValue) override;
  void SetUVGroupSingleIndex(int AValue) override;
  bool GetUVAvailable(int AUVIndex) const override;
  int GetUVAvailableCount() const override;
  void SetAllFilter() override;
  void InverseFilter() override;
  void SetNoneFilter() override;
  void BeginUpdateFieldFilter() override;
  void EndUpdateFieldFilter() override;
  void RollBackFieldFilter() override;
  void SetRangeFilter(const TfcxRanges& ARanges) override;
  const TfcxRanges* GetRangeFilter() const override;
  // csUnchecked or csChecked for every value of the group, in one filter-manager bracket closed
  // with chf_ActivedFilterChanged while the value filter is active (else
  // chf_NonActivedFilterChanged); csGrayed changes nothing.
  void SetUVFilterStateOfGroup(int AGroupIndex, TfcxCheckState AState) override;
  TfcxString GetUVCaption(int AUVIndex) const override;
  rtl::Variant GetUVValue(int AUVIndex) const override;
  bool GetCanGroup() const override;
  void SetCanGroup(bool AValue) override;
  bool GetHasGroups() const override;
  int GetGroupCount() const override;
  TfcxString GetGroupCaption(int AGroupIndex) const override;
  void SetGroupCaption(int AGroupIndex, const TfcxString& AValue) override;
  int GetGroupIndexByOrder(int AOrder) const override;
  int GetGroupUVCount(int AGroupIndex) const override;
  TfcxString GetUVCaptionInGroup(int AGroupIndex, int AOrder) const override;
  int GetNonGroupUVCount() const override;
  TfcxString GetUVCaptionInNonGroups(int AOrder) const override;
  int GetNonGroupUVIndexByOrder(int AOrder) const override;
  int GetGroupUVIndexByOrder(int AGroupIndex, int AOrder) const override;
  IfcxFieldGroups* GetGroupManager() const override;
  const TfcxFormat* GetDisplayFormat() const override;
  void SetDisplayFormat(const TfcxFormat& AValue) override;
  TfcxDataType GetDataType() const override;
  bool HasOwnDisplayFormat() const override;
  int GetUVIndexAndVariantFromRec(int ARecIndex, rtl::Variant& AValue) const override;
  int GetUVIndexFromRec(int ARecIndex) const override;
  rtl::Variant GetUVValueFromRec(int ARecIndex) const override;
  TfcxString GetUVCaptionFromRec(int ARecIndex) const override;

 private:
  TfcxCommonField* FCubeField;
};

// A field with a dictionary of its own: count, sort order and split manager from it.
class TfcxCommonUVSliceCubeField : public TfcxCommonSliceCubeField {
 public:
  TfcxCommonUVSliceCubeField(TfcxSlice* ASlice, TfcxCommonUVField* ACubeField);

  TfcxCommonUVField* UVCubeField() const;
  int GetUVCount() const override;
  TfcxBaseUniqueValues* GetUniqueValues() const override;
  TfcxSplitManager* GetSplitManager() const override;
};

// An attribute of a field: AttributeName and AttributeIndex from the master's attributes.
class TfcxSliceAttributeCubeField : public TfcxCommonUVSliceCubeField {
 public:
  TfcxSliceAttributeCubeField(TfcxSlice* ASlice, TfcxCommonUVField* ACubeField);

  int AttributeIndex() const { return FAttributeIndex; }
  const TfcxString& AttributeName() const { return FAttributeName; }

 private:
  int FAttributeIndex;
  TfcxString FAttributeName;
};

// A date or time part of a field: the part values are their own index and order.
class TfcxSliceStdSplitCubeField : public TfcxCommonSliceCubeField {
 public:
  TfcxSliceStdSplitCubeField(TfcxSlice* ASlice, TfcxCommonStdPathField* ACubeField);
  // The distinct part values.
  int GetUVCount() const override;
};

class TfcxSliceDateSplitCubeField : public TfcxSliceStdSplitCubeField {
 public:
  TfcxSliceDateSplitCubeField(TfcxSlice* ASlice, TfcxCommonDatePathField* ACubeField);
  TfcxDateType DateType() const { return FDateType; }

 private:
  TfcxDateType FDateType;
};

class TfcxSliceTimeSplitCubeField : public TfcxSliceStdSplitCubeField {
 public:
  TfcxSliceTimeSplitCubeField(TfcxSlice* ASlice, TfcxCommonTimePathField* ACubeField);
  TfcxTimeType TimeType() const { return FTimeType; }

 private:
  TfcxTimeType FTimeType;
};
