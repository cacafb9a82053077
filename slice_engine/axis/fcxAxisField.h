// An axis field: one dimension (slice field) placed on the page, the column (X) or the row (Y)
// region, with the settings of its level: sort direction, where the level's total lines go, the
// additional total lines with other aggregate functions, and the level's Top N rule, which it
// owns. TfcxAxisFields is the field list of the page and axis regions; it owns its fields.
#pragma once

#include <memory>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/axis/fcxTopNProcessor.h"
#include "slice_engine/slice/fcxFieldsOfRegion.h"

class TfcxAxisFields;

class TfcxAxisField : public TfcxCommonFieldOfRegion {
 public:
  // Unbound, fcsd_Asc and fctp_Before; what the XML reader starts from.
  explicit TfcxAxisField(TfcxAxisFields* AOwner);
  // Bound to ASliceField; sort direction and total position from the slice's
  // Settings().AxisFieldSettings(); no additional totals, empty script function and expression.
  // On the Y axis of a slice with SyncronizeYFieldsWidth the caption width takes the field's Width.
  TfcxAxisField(TfcxAxisFields* AOwner, TfcxSliceField* ASliceField, const TfcxString& AName,
                const TfcxString& ACaption);
  // Frees the Top N rule, which switches itself off first.
  ~TfcxAxisField() override;

  // The dimension; nullptr while unbound.
  TfcxSliceField* SliceField() const override { return FSliceField; }
  TfcxTopNProcessor* TopNProcessor() const { return FTopNProcessor.get(); }

  // The setters below act only when the value differs: a slice bracket closed with the change of
  // the field's axis (listed per setter); a field on the page reports an empty set.
  TfcxSortDirection SortDirection() const { return FSortDirection; }
  // chs_XSortDirection / chs_YSortDirection.
  virtual void SetSortDirection(TfcxSortDirection AValue);
  // Where the total line of each node of this level goes; the grand total follows the axis.
  TfcxTotalPosition TotalPosition() const { return FTotalPosition; }
  // chs_XTotalPosition / chs_YTotalPosition.
  virtual void SetTotalPosition(TfcxTotalPosition AValue);
  // Each measure decides the total position of this level.
  bool UseTotalPositionFromMeasure() const { return FUseTotalPositionFromMeasure; }
  // chs_XTotalPosition / chs_YTotalPosition.
  virtual void SetUseTotalPositionFromMeasure(bool AValue);

  // The aggregate functions of the additional total lines of this level.
  TfcxSetAgrFunc AdditionalTotalFunctions() const { return FAdditionalTotalFunctions; }
  // Recounts CountAdditionalTotalFunctions; {chs_CapMeasures, chs_CapXAxis / chs_CapYAxis}.
  void SetAdditionalTotalFunctions(TfcxSetAgrFunc AValue);
  int CountAdditionalTotalFunctions() const { return FCountAdditionalTotalFunctions; }
  // The AIndex-th member of AdditionalTotalFunctions in enumeration order; af_None for an index
  // outside 0..CountAdditionalTotalFunctions-1.
  TfcxAgrFunc GetAdditionalTotalFunction(int AIndex) const;
  // The script function that computes the af_Formula additional totals.
  const TfcxString& AdditionalTotalScriptFunction() const { return FAdditionalTotalScriptFunction; }
  // {chs_CapMeasures, chs_CapXAxis / chs_CapYAxis}.
  void SetAdditionalTotalScriptFunction(const TfcxString& AValue);
  const TfcxExpression& AdditionalTotalExpression() const { return FAdditionalTotalExpression; }
  // Sets the expression's text; {chs_CapXAxis / chs_CapYAxis, chs_Script}.
  void SetAdditionalTotalExpression(const TfcxString& AText);

  // Never set by the engine; kept for the views.
  bool GroupMemberField() const { return FGroupMemberField; }
  void SetGroupMemberField(bool AValue) { FGroupMemberField = AValue; }

  // Forwarded to the slice field; an unbound field answers false, 0 and "".
  bool CanGroup() const;
  virtual bool HasGroups() const;
  virtual int GroupCount() const;
  virtual TfcxString GetGroupCaption(int AGroupIndex) const;

  // The slice field's display format (nullptr while unbound). Writing forwards to the slice field
  // when the format differs and then reports a content change (NotifyChanged).
  const TfcxFormat* DisplayFormat() const override;
  void SetDisplayFormat(const TfcxFormat& AValue) override;
  // Asked of the slice field; false while unbound.
  bool HasOwnDisplayFormat() const override;
  // The additional-total expression when its text is not empty, else nothing.
  void GetExpressions(TfcxExpressions& AList) const override;

  // Sizes are the slice field's: reads give 0 and writes are ignored while unbound.
  int Width() const override;
  void SetWidth(int AValue) override;
  int WidthSubGroup() const override;
  void SetWidthSubGroup(int AValue) override;
  int Height() const override;
  void SetHeight(int AValue) override;
  int HeightSubGroup() const override;
  void SetHeightSubGroup(int AValue) override;

  // The base "field" element, then "field_name", "SortDirection", "TotalPosition",
  // "UseTotalPositionFromMeasure", "AdditionalExpressionTotal", and a child "AdditionalTotals"
  // ("AdditionalTotalScriptFunction") with one "Total" ("AgrFunc") per additional function in
  // enumeration order.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // Binds the slice field named by "field_name"; none: false, the field stays unbound and nothing
  // else is read. Then the base part (its result is the result); "SortDirection",
  // "TotalPosition" and "UseTotalPositionFromMeasure" stored without notification (missing or
  // unknown names keep the current value); "AdditionalExpressionTotal" and, from the first
  // "AdditionalTotals" child, the script function and the union of its children's "AgrFunc"
  // values (unknown names skipped) through the setters. Never changes AItem.
  bool LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  // The change of the field's axis: AX on X, AY on Y, empty elsewhere.
  TfcxChangesInSlice AxisChange(TfcxChangesInSlice AX, TfcxChangesInSlice AY) const;

  TfcxSliceField* FSliceField = nullptr;
  TfcxSortDirection FSortDirection = fcsd_Asc;
  TfcxTotalPosition FTotalPosition = fctp_Before;
  bool FUseTotalPositionFromMeasure = false;
  bool FGroupMemberField = false;
  TfcxSetAgrFunc FAdditionalTotalFunctions;
  int FCountAdditionalTotalFunctions = 0;
  std::unique_ptr<TfcxTopNProcessor> FTopNProcessor;
  TfcxString FAdditionalTotalScriptFunction;
  TfcxExpression FAdditionalTotalExpression;
};

class TfcxAxisFields : public TfcxCommonFieldsOfRegion {
 public:
  using TfcxCommonFieldsOfRegion::TfcxCommonFieldsOfRegion;

  // Raises rtl::EListError outside 0..Count-1.
  TfcxAxisField* GetItem(int AIndex) const {
    return static_cast<TfcxAxisField*>(TfcxCommonFieldsOfRegion::GetItem(AIndex));
  }
  TfcxAxisField* operator[](int AIndex) const { return GetItem(AIndex); }
  // Returns the new field's position.
  int Add(std::unique_ptr<TfcxAxisField> AField) {
    return TfcxCommonFieldsOfRegion::Add(std::move(AField));
  }
  // Requires 0 <= AIndex <= Count.
  void Insert(int AIndex, std::unique_ptr<TfcxAxisField> AField) {
    TfcxCommonFieldsOfRegion::Insert(AIndex, std::move(AField));
  }
  // Takes the field out without freeing it.
  std::unique_ptr<TfcxAxisField> Extract(int AIndex) {
    return std::unique_ptr<TfcxAxisField>(
        static_cast<TfcxAxisField*>(TfcxCommonFieldsOfRegion::Extract(AIndex).release()));
  }
};
