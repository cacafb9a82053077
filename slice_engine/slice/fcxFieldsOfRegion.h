// The fields placed in one region of a slice. TfcxCommonFieldOfRegion is the base of a region field
// (axis fields and measure fields): name, caption, caption width, alignment, display format, and how
// a change of one of them is reported to the slice. TfcxCommonFieldsOfRegion is the ordered list of
// a region's fields; it owns them, so deleting or clearing frees them.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/script/fcxExpression.h"
#include "platform/xml/rpXML.h"

class TfcxCommonFieldsOfRegion;
class TfcxFormat;
class TfcxSlice;
class TfcxSliceContainer;
class TfcxSliceField;

class TfcxCommonFieldOfRegion {
 public:
  // No display format in the base; subclasses that own one create it.
  explicit TfcxCommonFieldOfRegion(TfcxCommonFieldsOfRegion* AOwner);
  // The same, with a name and a caption; the alignment is taLeftJustify.
  TfcxCommonFieldOfRegion(TfcxCommonFieldsOfRegion* AOwner, const TfcxString& ACaption,
                          const TfcxString& AName);
  virtual ~TfcxCommonFieldOfRegion();
  TfcxCommonFieldOfRegion(const TfcxCommonFieldOfRegion&) = delete;
  TfcxCommonFieldOfRegion& operator=(const TfcxCommonFieldOfRegion&) = delete;

  // The list that holds the field; a field that is created for a list but not yet inserted (or
  // was taken out of it) still names that list.
  TfcxCommonFieldsOfRegion* Owner() const { return FOwner; }
  // The position in the owner list; -1 when absent.
  int Index() const;
  // The owner's container and its slice and region; nullptr and rf_None without them.
  TfcxSliceContainer* Container() const;
  TfcxSlice* Slice() const;
  TfcxRegionOfField Region() const;

  // The field's name within its region; setting it reports nothing.
  const TfcxString& Name() const { return FName; }
  virtual void SetName(const TfcxString& AValue);
  // The caption, or the name when the caption is empty.
  virtual TfcxString Caption() const;
  // When the text differs from the stored caption: stores it and calls NotifyChanged.
  virtual void SetCaption(const TfcxString& AValue);
  // The stored width, or the slice's DefaultColWidth when it is 0.
  virtual int CaptionWidth() const;
  // A value equal to the slice's DefaultColWidth is stored as 0; nothing happens when the stored
  // value does not change. Otherwise, in one bracket: stores it; a field on the Y axis of a slice
  // with SyncronizeYFieldsWidth whose Width differs also gets that Width; closes with the
  // caption-width change of the region.
  virtual void SetCaptionWidth(int AValue);
  // The stored value, 0 = the slice default; no fallback.
  int StoredCaptionWidth() const { return FCaptionWidth; }
  rtl::TAlignment Alignment() const { return FAlignment; }
  // When the value differs: a bracket closed with the caption-width change of the region.
  void SetAlignment(rtl::TAlignment AValue);

  // The display format; nullptr when the field has none.
  virtual const TfcxFormat* DisplayFormat() const = 0;
  // Takes over the settings of AValue.
  virtual void SetDisplayFormat(const TfcxFormat& AValue) = 0;
  // Whether SaveToXML writes a "display_format" child.
  virtual bool HasOwnDisplayFormat() const = 0;

  // The formula expressions the field contributes to the slice script; the base clears AList.
  virtual void GetExpressions(TfcxExpressions& AList) const;
  // The source of the field's values: the dimension of an axis field, the source field of a
  // measure; nullptr in the base.
  virtual TfcxSliceField* SliceField() const;

  virtual int Width() const = 0;
  virtual void SetWidth(int AValue) = 0;
  // 0 in the base; the base ignores writes.
  virtual int WidthSubGroup() const;
  virtual void SetWidthSubGroup(int AValue);
  virtual int Height() const = 0;
  virtual void SetHeight(int AValue) = 0;
  virtual int HeightSubGroup() const;
  virtual void SetHeightSubGroup(int AValue);

  // Opens a slice change bracket; EndUpdate closes it with an empty change set.
  virtual void BeginUpdate();
  virtual void EndUpdate();

  // Names AItem "field" and writes "name", "caption" (Caption), "alignment" (value name) and
  // "captionwidth" (CaptionWidth); then, when HasOwnDisplayFormat, a "display_format" child.
  virtual void SaveToXML(TrpXMLItem& AItem) const;
  // False, reading nothing, unless AItem is named "field". Otherwise reads the name, the caption
  // (through SetCaption; an empty name then becomes the caption), the alignment (a missing or
  // unknown name keeps the current one), the caption width (through SetCaptionWidth; missing keeps
  // the current one) and every "display_format" child (through SetDisplayFormat); True. Never
  // changes AItem.
  virtual bool LoadFromXML(const TrpXMLItem& AItem);

  // The change sets a field reports, by the region of its container:
  // content (NotifyChanged): chs_Page, chs_XAxis, chs_YAxis, chs_Fact;
  // structure (NotifyRecalc): chs_CapPage, chs_CapXAxis, chs_CapYAxis, chs_CapMeasures;
  // caption width and alignment: chs_CapPageWidth, chs_CapXWidth, chs_CapYWidth, none for the
  // measures. rf_None gives empty sets.
  static TfcxChangesInSlice ContentChangeOfRegion(TfcxRegionOfField ARegion);
  static TfcxChangesInSlice StructureChangeOfRegion(TfcxRegionOfField ARegion);
  static TfcxChangesInSlice CaptionWidthChangeOfRegion(TfcxRegionOfField ARegion);

 protected:
  // A bracket closed with the region's content change.
  virtual void NotifyChanged();
  // A bracket closed with the region's structure change.
  virtual void NotifyRecalc();
  // A bracket closed with the region's structure change plus chs_Script.
  void NotifyScriptChanged();
  // The change handler subclasses attach to their display format: NotifyChanged.
  virtual void FormatChanged();
  // Opens a slice bracket, runs AStore and closes the bracket with AChanges, also when AStore
  // raises. A field without slice only runs AStore.
  void ChangeInBracket(TfcxChangesInSlice AChanges, const std::function<void()>& AStore);

 private:
  friend class TfcxCommonFieldsOfRegion;

  TfcxCommonFieldsOfRegion* FOwner;
  rtl::TAlignment FAlignment = rtl::taLeftJustify;
  int FCaptionWidth = 0;
  TfcxString FCaption;
  TfcxString FName;
};

class TfcxCommonFieldsOfRegion {
 public:
  explicit TfcxCommonFieldsOfRegion(TfcxSliceContainer* AContainer);
  virtual ~TfcxCommonFieldsOfRegion();
  TfcxCommonFieldsOfRegion(const TfcxCommonFieldsOfRegion&) = delete;
  TfcxCommonFieldsOfRegion& operator=(const TfcxCommonFieldsOfRegion&) = delete;

  TfcxSliceContainer* Container() const { return FContainer; }
  int Count() const { return FFields.Count(); }
  // GetItem, Delete, Move and Extract raise rtl::EListError for an index outside 0..Count-1
  // (Insert outside 0..Count); the list is then unchanged.
  TfcxCommonFieldOfRegion* GetItem(int AIndex) const { return FFields.Get(AIndex); }
  // The first position holding AField, else -1.
  int GetIndexOf(const TfcxCommonFieldOfRegion* AField) const { return FFields.IndexOf(AField); }
  // The first field whose Name equals AFieldName exactly (case matters), else -1.
  int GetIndexByName(std::string_view AFieldName) const;
  // The first field bound to ASliceField (its SliceField), else -1.
  int IndexOfSliceField(const TfcxSliceField* ASliceField) const;
  // Removes the field and frees it.
  void Delete(int AIndex);
  // Frees all fields.
  void Clear() { FFields.Clear(); }
  // The field at ACurIndex moves to ANewIndex; the fields between shift by one.
  void Move(int ACurIndex, int ANewIndex) { FFields.Move(ACurIndex, ANewIndex); }

 protected:
  // Add and Insert make this list the field's owner; they raise std::invalid_argument for
  // nullptr. Derived lists offer them typed.
  int Add(std::unique_ptr<TfcxCommonFieldOfRegion> AField);
  void Insert(int AIndex, std::unique_ptr<TfcxCommonFieldOfRegion> AField);
  // Takes the field out of the list without freeing it; it keeps naming this list as owner until
  // another list takes it.
  std::unique_ptr<TfcxCommonFieldOfRegion> Extract(int AIndex);

 private:
  static void RequireField(const TfcxCommonFieldOfRegion* AField);

  TfcxList<TfcxCommonFieldOfRegion> FFields;  // owns its items
  TfcxSliceContainer* FContainer;
};
