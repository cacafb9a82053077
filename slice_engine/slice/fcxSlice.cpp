/*
 * Ties a cube and a filter manager to the two axes, the page region and the measures, and answers
 * cell queries from them. Property changes mostly run between StartChange and ApplyChanges, which
 * receives the set of what changed. Alerts from the cube and the filter manager enter through
 * ExecuteAction and end in the same kind of bracket. Rebuild runs the chain from slice fields
 * through trees and levels to cells and visible nodes. The query methods then turn a visible
 * column and row into levels and indices. During destruction the two binding setters skip their
 * brackets.
 */
#include "slice_engine/slice/fcxSlice.h"

#include <cctype>
#include <string_view>

#include "cube_store/base/fcxError.h"
#include "cube_store/component/fcxAlerts.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/script/fcxScriptCode.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/script/fcxScriptDimensions.h"
#include "slice_engine/script/fcxScriptInterpreter.h"
#include "slice_engine/script/fcxScriptMeasures.h"
#include "slice_engine/slice/fcxChartsManager.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSliceFields.h"

namespace {

// AText with every "end." (any case) read as "end;".
std::string ReplaceProgramEnd(std::string_view AText) {
  std::string LResult;
  // A replacement has the same length as the text it replaces, so the result never outgrows this
  // reserve.
  LResult.reserve(AText.size());
  for (size_t I = 0; I < AText.size();) {
    // The length test comes first and keeps the three look-ahead reads inside the text. The casts
    // are needed because tolower is undefined for negative char values.
    if (I + 4 <= AText.size() && std::tolower(static_cast<unsigned char>(AText[I])) == 'e' &&
        std::tolower(static_cast<unsigned char>(AText[I + 1])) == 'n' &&
        std::tolower(static_cast<unsigned char>(AText[I + 2])) == 'd' && AText[I + 3] == '.') {
      // The three letters are copied from the source, so "END." becomes "END;" with its case kept.
      LResult.append(AText.substr(I, 3));
      LResult += ';';
      I += 4;
    } else {
      LResult += AText[I++];
    }
  }
  return LResult;
}

}  // namespace

// ---- lifecycle ----

TfcxSlice::TfcxSlice()
    : FSettings(std::make_unique<TfcxSliceDefaultSettings>()),
      FInterpreter(fcxCreateSliceInterpreter(this)) {
  // Keeps the script binding, which installs the interpreter class at start-up, in the program.
  static_cast<void>(fcxScriptInterpreterInstalled());
  // The base constructor ran only its own SetDefaults; the axes read the settings when made.
  SetDefaults();
  FDefaultColWidth = fcxGetDefaultSettings().ColWidth();
  FDefaultRowHeight = fcxGetDefaultSettings().RowHeight();
  FSliceFields = std::make_unique<TfcxSliceFields>(this);
  FXAxisContainer = std::make_unique<TfcxAxisContainer>(this, rf_CapXAx);
  FYAxisContainer = std::make_unique<TfcxAxisContainer>(this, rf_CapYAx);
  FPageContainer = std::make_unique<TfcxPageContainer>(this, rf_Page);
  FMeasuresContainer = std::make_unique<TfcxMeasuresContainer>(this, rf_CapFacts);
  FTopNs = std::make_unique<TfcxTopNs>(this);
  FScriptMeasures = fcxCreateMeasures(this);
  FScriptDimensions = fcxCreateDimensions(this);
  FCustomObject = fcxCreateCustomObject();
  // With null and no teardown under way this creates the slice's own filter manager, so the slice
  // has one from here on.
  SetFilterManager(nullptr);
  FChartsManager = std::make_unique<TfcxChartsManager>(this);
}

TfcxSlice::~TfcxSlice() {
  // The setters must skip their brackets from here on, while the parts still exist.
  FTearingDown = true;
  // SetCube lets null through even when no cube is set, which is what makes this call release the
  // filter manager in that case too.
  SetCube(nullptr);  // also lets go of the filter manager
  Destroying();
  FInterpreter.reset();
  // Top N rules refer to the list, region fields to slice fields: free in that order.
  FTopNs.reset();
  FPageContainer.reset();
  FYAxisContainer.reset();
  FXAxisContainer.reset();
  FMeasuresContainer.reset();
  FSliceFields.reset();
}

void TfcxSlice::Loaded() {
  TfcxAbstractSlice::Loaded();
  ApplyDefaultSettings();
  if (OnInterpreterCreated) FInterpreter->DoInterpreterCreated(this, OnInterpreterCreated);
}

void TfcxSlice::SetDefaults() {
  TfcxAbstractSlice::SetDefaults();
  SetSettings(fcxGetDefaultSettings().SliceSettings());
}

void TfcxSlice::SetSettings(const TfcxSliceDefaultSettings& AValue) {
  FSettings->Assign(AValue);
  ApplyDefaultSettings();
}

void TfcxSlice::ApplyDefaultSettings() {
  // SetDefaults runs in the constructor before the axes are made, so there is nothing to push the
  // settings into yet.
  if (FXAxisContainer == nullptr || FYAxisContainer == nullptr) return;
  InBracket({}, [this] {
    FXAxisContainer->SetGrandTotalPosition(FSettings->XAxisSettings().GrandTotalPosition());
    FXAxisContainer->SetShowTotalAs(FSettings->XAxisSettings().ShowTotalAs());
    FYAxisContainer->SetGrandTotalPosition(FSettings->YAxisSettings().GrandTotalPosition());
    FYAxisContainer->SetShowTotalAs(FSettings->YAxisSettings().ShowTotalAs());
    const TfcxAxisFieldDefaultSettings& LField = FSettings->AxisFieldSettings();
    for (TfcxFieldsContainer* LContainer :
         {static_cast<TfcxFieldsContainer*>(FXAxisContainer.get()),
          static_cast<TfcxFieldsContainer*>(FYAxisContainer.get()),
          static_cast<TfcxFieldsContainer*>(FPageContainer.get())}) {
      for (int I = 0; I < LContainer->Fields().Count(); ++I) {
        TfcxAxisField* LAxisField = LContainer->Fields()[I];
        // Overwrites the total position and sort direction of the fields standing in the three
        // regions, including values that were set on a single field.
        LAxisField->SetTotalPosition(LField.TotalPosition());
        LAxisField->SetSortDirection(LField.SortDirection());
      }
    }
  });
}

void TfcxSlice::SetTotalPosition(TfcxTotalPosition AValue) {
  // The outer bracket joins the changes of the two axes, so they are applied together once both
  // have the new value.
  InBracket({}, [&] {
    FXAxisContainer->SetTotalPosition(AValue);
    FYAxisContainer->SetTotalPosition(AValue);
  });
}

// The guard closes the bracket when the function is left, so StartChange is matched by one
// ApplyChanges. Brackets may nest, as when a setter calls another setter from AWork.
void TfcxSlice::InBracket(TfcxChangesInSlice AChanges, const std::function<void()>& AWork) {
  StartChange();
  TfcxStopChangeGuard LGuard([&] { ApplyChanges(AChanges); });
  AWork();
}

// ---- binding ----

bool TfcxSlice::InDestruction() const { return FTearingDown || IsDestroying(); }

bool TfcxSlice::OwnsFilterManager() const {
  // Ownership is read from the component owner. A manager made by MakeOwnFilterManager has the
  // slice as owner, one assigned from elsewhere normally does not.
  return FFilterManager != nullptr && FFilterManager->Owner() == this;
}

bool TfcxSlice::Active() const { return FCube != nullptr && FCube->Active(); }

// The filter manager has to agree with the cube. An own manager follows to the new cube, a foreign
// one without a cube receives it, and a foreign one bound to another cube is given up for a new
// own manager.
void TfcxSlice::SetCube(TfcxCube* AValue) {
  if (AValue != nullptr && AValue == FCube) return;
  const bool LBracket = !InDestruction();
  if (LBracket) StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LBracket) ApplyChanges({chs_SetCube});
  });
  if (FCube != nullptr) RemoveFreeNotification(FCube);
  // Set before the filter manager is touched, because MakeOwnFilterManager passes FCube on to the
  // manager it creates.
  FCube = AValue;
  if (AValue != nullptr) {
    // The notice lets Notification drop the pointer when the cube is destroyed first.
    FreeNotification(AValue);
    if (OwnsFilterManager())
      FFilterManager->SetCube(AValue);
    else if (FFilterManager != nullptr && FFilterManager->Cube() != nullptr &&
             FFilterManager->Cube() != AValue)
      SetFilterManager(nullptr);
    else if (FFilterManager != nullptr && FFilterManager->Cube() == nullptr)
      FFilterManager->SetCube(AValue);
  } else if (InDestruction()) {
    // In destruction the manager is released without a replacement, since SetFilterManager creates
    // one only outside it.
    SetFilterManager(nullptr);
  } else if (OwnsFilterManager()) {
    // An own manager stays with the slice but loses its cube. A foreign manager is left as it is,
    // because its cube is not the slice's to clear.
    FFilterManager->SetCube(nullptr);
  }
}

void TfcxSlice::SetFilterManager(TfcxFilterManager* AValue) {
  if (AValue != nullptr && AValue == FFilterManager) return;
  // A manager bound to a different cube is turned down silently and the present one stays. One
  // without a cube passes and is given the slice's cube below.
  if (AValue != nullptr && FCube != nullptr && AValue->Cube() != nullptr && AValue->Cube() != FCube)
    return;
  const bool LBracket = !InDestruction();
  if (LBracket) StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LBracket) ApplyChanges({chs_SetFilterManager});
  });
  // Forgotten first, so that the notices of its removal find nothing to react to.
  TfcxFilterManager* LOld = FFilterManager;
  FFilterManager = nullptr;
  if (LOld != nullptr) {
    LOld->ListnersManager().RemoveListner(this);
    if (LOld->Owner() == this) RemoveComponent(LOld);  // the handed-back manager dies here
  }
  if (AValue != nullptr) {
    TakeFilterManager(AValue);
    // The manager brings its cube along. FFilterManager is already set here, so for a foreign
    // manager SetCube finds the same cube on both sides and the mutual calls end there.
    if (FCube == nullptr && AValue->Cube() != nullptr)
      SetCube(AValue->Cube());
    else if (FCube != nullptr && AValue->Cube() == nullptr)
      AValue->SetCube(FCube);
  } else if (!InDestruction()) {
    MakeOwnFilterManager();
  }
}

void TfcxSlice::ClearFilterManager() {
  // An own manager is left alone; passing null on would destroy it and put a fresh one in its
  // place.
  if (!OwnsFilterManager()) SetFilterManager(nullptr);
}

void TfcxSlice::TakeFilterManager(TfcxFilterManager* AValue) {
  FFilterManager = AValue;
  // Listening links the two, so that the destruction of either reaches the other.
  AValue->ListnersManager().AddListner(this);
}

void TfcxSlice::MakeOwnFilterManager() {
  // InsertComponent makes the slice the owner, which is the mark OwnsFilterManager looks for and
  // the reason SetFilterManager later removes it as a component.
  TfcxFilterManager* LOwn = InsertComponent(std::make_unique<TfcxFilterManager>());
  TakeFilterManager(LOwn);
  LOwn->SetCube(FCube);
}

void TfcxSlice::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  TfcxAbstractSlice::Notification(AComponent, AOperation);
  if (AOperation != rtl::TOperation::opRemove || AComponent == nullptr) return;
  // Only addresses are compared, and the casts bring both sides to the same base type. The setters
  // then do the unlinking, and a lost filter manager is replaced by an own one.
  if (FCube != nullptr && AComponent == static_cast<rtl::TComponent*>(FCube))
    SetCube(nullptr);
  else if (FFilterManager != nullptr && AComponent == static_cast<rtl::TComponent*>(FFilterManager))
    SetFilterManager(nullptr);
}

// ---- properties ----

void TfcxSlice::SetFieldsOrder(TfcxFieldsOrder AValue) {
  if (AValue == FFieldsOrder) return;
  FFieldsOrder = AValue;
  FSliceFields->ApplyFieldsOrder();
}

void TfcxSlice::SetDefaultColWidth(int AValue) {
  if (AValue == FDefaultColWidth) return;
  InBracket({chs_DefaultColWidth}, [&] { FDefaultColWidth = AValue; });
}

void TfcxSlice::SetDefaultRowHeight(int AValue) {
  if (AValue == FDefaultRowHeight) return;
  InBracket({chs_DefaultRowHeight}, [&] { FDefaultRowHeight = AValue; });
}

void TfcxSlice::SetHideColZeros(bool AValue) {
  if (AValue == FHideColZeros) return;
  InBracket({chs_NeedFillVisibleX}, [&] {
    // Only switching off clears the zero marks on the axis; both directions report that the
    // visible columns need filling.
    if (!AValue) FXAxisContainer->ClearZeroMarks();
    FHideColZeros = AValue;
  });
}

void TfcxSlice::SetHideRowZeros(bool AValue) {
  if (AValue == FHideRowZeros) return;
  InBracket({chs_NeedFillVisibleY}, [&] {
    if (!AValue) FYAxisContainer->ClearZeroMarks();
    FHideRowZeros = AValue;
  });
}

void TfcxSlice::SetHideTotalForSingleValue(bool AValue) {
  if (AValue == FHideTotalForSingle) return;
  // One flag serves both axes, so the visible nodes of both are reported.
  InBracket({chs_NeedFillVisibleX, chs_NeedFillVisibleY}, [&] { FHideTotalForSingle = AValue; });
}

void TfcxSlice::SetClearUnattachedFieldsFilter(bool AValue) {
  if (AValue == FClearUnattachedFieldsFilter) return;
  InBracket({chs_FiltersChanged}, [&] { FClearUnattachedFieldsFilter = AValue; });
}

// ---- parts ----

int TfcxSlice::SliceFieldCount() const { return FSliceFields->Count(); }

TfcxSliceField* TfcxSlice::GetSliceField(int AIndex) const { return FSliceFields->GetItem(AIndex); }

TfcxSliceField* TfcxSlice::GetSliceFieldByName(const TfcxString& AName) const {
  return FSliceFields->GetItemByName(AName);
}

// ---- regions ----

TfcxCommonFieldsOfRegion* TfcxSlice::GetFieldsOfRegion(TfcxRegionOfField ARegion) const {
  // The facts region has measure fields rather than a fields container, so it is answered before
  // GetContainerOfRegion, which would give null for it.
  if (ARegion == rf_CapFacts) return FMeasuresContainer->MeasureFields();
  TfcxFieldsContainer* LContainer = GetContainerOfRegion(ARegion);
  return LContainer != nullptr ? &LContainer->Fields() : nullptr;
}

TfcxFieldsContainer* TfcxSlice::GetContainerOfRegion(TfcxRegionOfField ARegion) const {
  switch (ARegion) {
    case rf_Page:
      return FPageContainer.get();
    case rf_CapXAx:
      return FXAxisContainer.get();
    case rf_CapYAx:
      return FYAxisContainer.get();
    default:
      // Null stands for regions without a fields container. The loops over page, X and Y use the
      // result unchecked because those three have one.
      return nullptr;
  }
}

int TfcxSlice::FindSliceFieldInRegions(const TfcxSliceField* ASliceField,
                                       TfcxRegionOfField& ARegion) const {
  for (TfcxRegionOfField LRegion : {rf_Page, rf_CapXAx, rf_CapYAx}) {
    const int LIndex = GetContainerOfRegion(LRegion)->Fields().IndexOfSliceField(ASliceField);
    if (LIndex >= 0) {
      ARegion = LRegion;
      return LIndex;
    }
  }
  // ARegion is written on failure too, so a caller never reads a value left from before the call.
  ARegion = rf_None;
  return -1;
}

void TfcxSlice::RemoveSliceFieldFromContainers(const TfcxSliceField* ASliceField) {
  // The field may stand in one of the three regions or in none; a container without it does
  // nothing.
  InBracket({}, [&] {
    FXAxisContainer->RemoveSliceField(ASliceField);
    FYAxisContainer->RemoveSliceField(ASliceField);
    FPageContainer->RemoveSliceField(ASliceField);
  });
}

bool TfcxSlice::HasDimension(const std::string& AName) {
  for (TfcxRegionOfField LRegion : {rf_Page, rf_CapXAx, rf_CapYAx}) {
    // A dimension counts only while its field is placed in a region. The name compared is that of
    // the axis field, which can differ from the slice field's name.
    const TfcxAxisFields& LFields = GetContainerOfRegion(LRegion)->Fields();
    for (int I = 0; I < LFields.Count(); ++I)
      if (fcxCompareText(LFields[I]->Name(), AName) == 0) return true;
  }
  return false;
}

bool TfcxSlice::HasMeasure(const std::string& AName) {
  return FMeasuresContainer->IndexOfMeasure(AName) >= 0;
}

void TfcxSlice::UpdateDisplayLabel(TfcxCubeField* ACubeField, const TfcxString& AValue) {
  const TfcxCommonField* LCubeField = fcxAlertField(ACubeField);
  TfcxSliceField* LField = FSliceFields->GetItemByCubeField(LCubeField);
  // The caption follows only while it still equals the cube field's label: "Sales" with label
  // "Sales" is updated, a custom "Turnover" is kept. The test needs the old label, so this has to
  // run before the cube field takes the new one.
  if (LField != nullptr && LField->Caption() == LCubeField->CubeFieldDisplayLabel())
    LField->SetCaption(AValue);
}

void TfcxSlice::ResetDisplayLabelOfFields() {
  InBracket({}, [this] {
    for (TfcxSliceField* LField : *FSliceFields)
      if (auto* LCubeField = dynamic_cast<TfcxCommonSliceCubeField*>(LField))
        LCubeField->SetCaption(LCubeField->CubeField()->CubeFieldDisplayLabel());
  });
}

bool TfcxSlice::ResetUnattachedFieldsFilter() {
  bool LReset = false;
  for (TfcxSliceField* LField : *FSliceFields) {
    TfcxRegionOfField LRegion;
    // A field is reset only when it filters out at least one value and stands in no region. The
    // cheap count is tested before the search. The result tells the caller whether a filter
    // changed.
    if (LField->UVFilteredValuesCount() > 0 && FindSliceFieldInRegions(LField, LRegion) < 0) {
      LField->SetAllFilter();
      LReset = true;
    }
  }
  return LReset;
}

// ---- sizes ----

void TfcxSlice::SetColsWidth(int AValue) { FXAxisContainer->SetAllCellSizes(AValue); }
void TfcxSlice::SetRowsHeight(int AValue) { FYAxisContainer->SetAllCellSizes(AValue); }
int TfcxSlice::GetColWidth(int AIndex) const { return FXAxisContainer->GetCellSize(AIndex); }
void TfcxSlice::SetColWidth(int AIndex, int AValue) {
  FXAxisContainer->SetCellSize(AIndex, AValue);
}
int TfcxSlice::GetRowHeight(int AIndex) const { return FYAxisContainer->GetCellSize(AIndex); }
void TfcxSlice::SetRowHeight(int AIndex, int AValue) {
  FYAxisContainer->SetCellSize(AIndex, AValue);
}

// ---- selection ----

void TfcxSlice::InternalSetSelected(int ASelectedMeasure, int ASelectedCol, int ASelectedRow,
                                    int ASelectedColAdditionalTotal,
                                    int ASelectedRowAdditionalTotal) {
  // Stores the values as given, with no range check, bracket or event.
  FSelectedMeasure = ASelectedMeasure;
  FSelectedCol = ASelectedCol;
  FSelectedRow = ASelectedRow;
  FSelectedColAdditionalTotal = ASelectedColAdditionalTotal;
  FSelectedRowAdditionalTotal = ASelectedRowAdditionalTotal;
}

void TfcxSlice::InternalSetSelectedVis(int AMeasure, int AColVis, int ARowVis) {
  const TfcxVisibleAxisNodes& LX = FXAxisContainer->VisibleAxisNodes();
  const TfcxVisibleAxisNodes& LY = FYAxisContainer->VisibleAxisNodes();
  // Outside the visible positions (or on an axis without any) the lists answer -1.
  InternalSetSelected(AMeasure, LX.GetIndex(AColVis), LY.GetIndex(ARowVis),
                      LX.GetAdditionalTotalIndex(AColVis), LY.GetAdditionalTotalIndex(ARowVis));
}

bool TfcxSlice::MeasuresIn(const TfcxFieldsContainer* AContainer) const {
  return FMeasuresContainer->Container() == AContainer;
}

int TfcxSlice::SelectedColVisibleIndex() const {
  // With the measures on this axis a node appears once per measure, so the selected measure is
  // needed to find the position. Otherwise -1 says that the measure plays no part.
  return FXAxisContainer->VisibleAxisNodes().GetVisibleIndex(
      FSelectedCol, MeasuresIn(FXAxisContainer.get()) ? FSelectedMeasure : -1,
      FSelectedColAdditionalTotal);
}

int TfcxSlice::SelectedRowVisibleIndex() const {
  return FYAxisContainer->VisibleAxisNodes().GetVisibleIndex(
      FSelectedRow, MeasuresIn(FYAxisContainer.get()) ? FSelectedMeasure : -1,
      FSelectedRowAdditionalTotal);
}

// ---- the cell grid ----

int TfcxSlice::ColCount() const {
  // Answers 0 while the axis does not exist, so the counts can be asked during construction and
  // teardown.
  return FXAxisContainer != nullptr ? FXAxisContainer->VisibleNodeCount() : 0;
}

int TfcxSlice::RowCount() const {
  return FYAxisContainer != nullptr ? FYAxisContainer->VisibleNodeCount() : 0;
}

bool TfcxSlice::HaveLayout() const {
  return FXAxisContainer->LevelCount() > 0 || FYAxisContainer->LevelCount() > 0;
}

// Translates screen terms into base and second axis, whichever way round these lie. With Y as
// base, column 2 and row 5 look up 5 among the visible rows for the base part and 2 among the
// visible columns for the second. APos is not written when the result is false.
bool TfcxSlice::ColRowToDataCellLevels(int ACol, int ARow, TfcxDataCellPos& APos) const {
  if (FMeasuresContainer->IsCleared() || ACol < 0 || ARow < 0 || ACol >= ColCount() ||
      ARow >= RowCount())
    return false;
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *FXAxisContainer : *FYAxisContainer;
  const TfcxAxisContainer& LSecond = LBaseIsX ? *FYAxisContainer : *FXAxisContainer;
  const int LBaseCell = LBase.VisibleAxisNodes().GetIndex(LBaseIsX ? ACol : ARow);
  const int LSecondCell = LSecond.VisibleAxisNodes().GetIndex(LBaseIsX ? ARow : ACol);
  APos.BaseLevel = LBase.GetLevelOf(LBaseCell);
  APos.BaseIndexInLevel = LBase.GetIndexInLevel(LBaseCell);
  APos.SecondLevel = LSecond.GetLevelOf(LSecondCell);
  APos.SecondIndexInLevel = LSecond.GetIndexInLevel(LSecondCell);
  return true;
}

bool TfcxSlice::ColRowToDataCellPos(int ACol, int ARow, TfcxDataCellPos& APos) const {
  // Measures in the page region give no data cell here, although ColRowToDataCellLevels still
  // answers for them.
  if (MeasuresIn(FPageContainer.get()) || !ColRowToDataCellLevels(ACol, ARow, APos)) return false;
  const TfcxVisibleAxisNodes& LX = FXAxisContainer->VisibleAxisNodes();
  const TfcxVisibleAxisNodes& LY = FYAxisContainer->VisibleAxisNodes();
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  APos.BaseAdditionalTotalIndex =
      LBaseIsX ? LX.GetAdditionalTotalIndex(ACol) : LY.GetAdditionalTotalIndex(ARow);
  APos.SecondAdditionalTotalIndex =
      LBaseIsX ? LY.GetAdditionalTotalIndex(ARow) : LX.GetAdditionalTotalIndex(ACol);
  // Index 0 holds for a single measure. From two measures on, the axis that carries them tells
  // which one belongs to the column or row.
  APos.MeasureIndex = 0;
  if (FMeasuresContainer->Count() >= 2) {
    if (MeasuresIn(FXAxisContainer.get()))
      APos.MeasureIndex = LX.GetMeasureIndex(ACol);
    else if (MeasuresIn(FYAxisContainer.get()))
      APos.MeasureIndex = LY.GetMeasureIndex(ARow);
  }
  return true;
}

TfcxMeasureCell TfcxSlice::GetMeasureCell(int ACol, int ARow) const {
  TfcxMeasureCell LCell;
  LCell.Row = ARow;
  LCell.Col = ACol;
  LCell.Alignment = rtl::taRightJustify;
  if (FMeasuresContainer->IsCleared() || MeasuresIn(FPageContainer.get()) ||
      FMeasuresContainer->VisibleCount() == 0) {
    // Without measures to show, the cell keeps an empty measure index of -1 and is not marked as
    // an error.
    LCell.MeasureIndex = -1;
    return LCell;
  }
  // Set in advance, so a column or row outside the grid returns a cell that shows the failure.
  // FillMeasureCell receives the cell at the end.
  LCell.StrValue = "error";
  TfcxDataCellPos LPos;
  if (!ColRowToDataCellPos(ACol, ARow, LPos)) return LCell;
  LCell.MeasureIndex = static_cast<int16_t>(LPos.MeasureIndex);
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *FXAxisContainer : *FYAxisContainer;
  const TfcxAxisContainer& LSecond = LBaseIsX ? *FYAxisContainer : *FXAxisContainer;
  LCell.BaseIndex = LBase.VisibleAxisNodes().GetIndex(LBaseIsX ? ACol : ARow);
  LCell.SecondIndex = LSecond.VisibleAxisNodes().GetIndex(LBaseIsX ? ARow : ACol);
  const int LBaseLevels = LBase.LevelCount();
  const int LSecondLevels = LSecond.LevelCount();
  // A cell is plain data when both sides lie on their deepest level. With three levels on the base
  // axis that is level 2, so level 1 makes it a total. An axis without levels compares -1 with 0 -
  // 1 and does not make a total.
  LCell.IsTotal = LPos.BaseLevel != LBaseLevels - 1 || LPos.SecondLevel != LSecondLevels - 1;
  // Level -1 marks a grand total only on an axis that has levels; on an empty axis it is the sole
  // level there is.
  LCell.IsGrandTotal =
      (LPos.BaseLevel == -1 && LBaseLevels > 0) || (LPos.SecondLevel == -1 && LSecondLevels > 0);
  FMeasuresContainer->FillMeasureCell(LPos, LCell);
  return LCell;
}

// ---- scripts ----

TfcxScriptStringList* TfcxSlice::Script() { return &FInterpreter->GetScript(); }

void TfcxSlice::SetScript(const TfcxScriptStringList& AValue) { FInterpreter->SetScript(AValue); }

std::string TfcxSlice::ScriptLanguage() const { return FInterpreter->GetScriptLanguage(); }

void TfcxSlice::SetScriptLanguage(const std::string& AValue) {
  TfcxAbstractSlice::SetScriptLanguage(AValue);
  // The interpreter needs the value as well, because ScriptLanguage answers from it.
  FInterpreter->SetScriptLanguage(AValue);
}

// The common script belongs to the filter manager, so slices sharing a manager share it. The
// pointer is used unchecked: outside destruction a removed manager is replaced at once.
TfcxScriptStringList* TfcxSlice::CommonScript() { return FFilterManager->CommonScript(); }

std::string TfcxSlice::CommonScriptLanguage() const {
  return FFilterManager->CommonScriptLanguage();
}

void TfcxSlice::SetCommonScriptLanguage(const std::string& AValue) {
  FFilterManager->SetCommonScriptLanguage(AValue);
}

uint32_t TfcxSlice::GetCommonScriptChangedTick() {
  return FFilterManager->GetCommonScriptChangedTick();
}

uint64_t TfcxSlice::GetCommonScriptChangeGeneration() {
  return FFilterManager->GetCommonScriptChangeGeneration();
}

TfcxString TfcxSlice::BuildScriptFunction(const TfcxString& AFunctionName,
                                          const TfcxString& AFormula) {
  // A handler takes over completely: its text is returned as it is, without the procedure header
  // or the treatment of "end." below. In the default form an empty formula gives a procedure with
  // an empty body.
  if (OnConvertScript) return OnConvertScript(this, AFunctionName, AFormula);
  // Concatenated, not formatted: the name and the formula come from documents.
  return "procedure " + AFunctionName + "(var Result: Variant);\r\n" +
         (AFormula.empty() ? std::string("begin end;") : ReplaceProgramEnd(AFormula));
}

// ---- rebuilding ----

void TfcxSlice::ClearData(bool AKeepFields, bool AKeepLevelArrays) {
  // Cells, levels and coordinates are dropped in both modes, as they can be computed again from
  // the fields and source trees.
  FMeasuresContainer->ClearCells();
  FXAxisContainer->ClearLevels(AKeepLevelArrays);
  FYAxisContainer->ClearLevels(AKeepLevelArrays);
  FXAxisContainer->FreeCoordinates();
  FYAxisContainer->FreeCoordinates();
  // Stopping here keeps the source trees, the placed fields and the measures, so the layout
  // survives.
  if (AKeepFields) return;
  FXAxisContainer->ClearSourceTree();
  FYAxisContainer->ClearSourceTree();
  // Region fields refer to slice fields, so they go first.
  FXAxisContainer->Fields().Clear();
  FYAxisContainer->Fields().Clear();
  FPageContainer->Fields().Clear();
  FMeasuresContainer->ClearMeasures();
  FSliceFields->Clear();
  FMeasuresContainer->ResetPlacement();
}

// Starts over from the cube: regions and measures are emptied too, so the former layout is not
// kept. The steps build on one another, from slice fields to source trees, Top N, ordering,
// levels, cells and visible nodes. Without a cube they run on empty field lists.
void TfcxSlice::Rebuild() {
  ClearData(false, false);
  if (FCube != nullptr) {
    const TfcxMasterFields& LFields = FCube->Fields();
    for (int I = 0; I < LFields.Count(); ++I) FSliceFields->AddCubeField(LFields.GetItem(I));
  }
  // The sort type is reset before the trees are filled and ordered, so a sort that rests on a
  // selection does not reach the new data.
  ResetSelectedSort(*FXAxisContainer);
  ResetSelectedSort(*FYAxisContainer);
  FillSourceTree(*FXAxisContainer);
  FillSourceTree(*FYAxisContainer);
  ResetTopN();
  OrderSourceTree(*FXAxisContainer, false);
  OrderSourceTree(*FYAxisContainer, false);
  BuildLevels(*FXAxisContainer, false);
  BuildLevels(*FYAxisContainer, false);
  // Cells lie at crossings of the two axes, so both must have their levels first.
  ComputeCells();
  FillVisibleNodes(*FXAxisContainer);
  FillVisibleNodes(*FYAxisContainer);
  // The work is already done; the empty bracket only reports chs_Created.
  InBracket({chs_Created}, [] {});
}

void TfcxSlice::Clear() {
  InBracket({chs_CapXAxis, chs_CapYAxis, chs_CapPage}, [this] {
    ClearData(false, false);
    Rebuild();
    FInterpreter->Clear();
    // The interpreter is emptied first, then its script is filled with a new one in its current
    // language.
    fcxCodeNewScript(FInterpreter->GetScript(), ScriptLanguage());
  });
}

void TfcxSlice::Transpose() {
  InBracket({chs_ChangeAxis}, [this] {
    // The containers change places as whole objects, so fields, levels and sizes go with them.
    // They carry their region themselves, which is why it must be set again.
    std::swap(FXAxisContainer, FYAxisContainer);
    FXAxisContainer->SetRegion(rf_CapXAx);
    FYAxisContainer->SetRegion(rf_CapYAx);
    // If X was the base, that container is now Y, and flipping the flag keeps it the base. Cells
    // addressed by base and second index thus keep their meaning, and the measures stay with their
    // container.
    FMeasuresContainer->SetBaseAxisIsX(!FMeasuresContainer->BaseAxisIsX());
  });
}

void TfcxSlice::ResetSelectedSort(TfcxAxisContainer& AAxis) {
  // Other sort types are left untouched.
  if (AAxis.DefaultTypeSort() == md_tsa_BySelected) AAxis.SetDefaultTypeSort(md_tsa_ByAxisValue);
}

// ---- alerts ----

bool TfcxSlice::ExecuteAction(rtl::TBasicAction* AAction) {
  // The result tells whether the action was a TfcxAction, not whether it led to a change: one with
  // another owner or another alert type still gives true.
  auto* LAction = dynamic_cast<TfcxAction*>(AAction);
  if (LAction == nullptr) return false;
  rtl::TComponent* LOwner = LAction->Owner();
  // The owner of the action decides which kind of alert is looked for, and an alert of the wrong
  // type is dropped.
  if (dynamic_cast<TfcxCube*>(LOwner) != nullptr) {
    if (const auto* LAlert = dynamic_cast<const TfcxCubeChangeAlert*>(LAction->ChangeAlert()))
      HandleCubeAlert(*LAlert);
  } else if (dynamic_cast<TfcxFilterManager*>(LOwner) != nullptr) {
    if (const auto* LAlert = dynamic_cast<const TfcxFiltersChangeAlert*>(LAction->ChangeAlert()))
      HandleFiltersAlert(*LAlert);
  }
  return true;
}

void TfcxSlice::HandleCubeAlert(const TfcxCubeChangeAlert& AAlert) {
  const TfcxChangesInCube LChanges = AAlert.ChangesInCube();
  switch (AAlert.CubeChangeType()) {
    case ccht_Field: {
      // Of the changes to a field, only changed groups concern the slice here.
      if (!LChanges.Contains(chc_GroupsChanged)) return;
      TfcxChangesInSlice LSet;
      // An axis is reported only if at least one of its fields comes from the cube. With cube
      // fields on X alone, just chs_CapXAxis is set; with none on either axis no bracket is
      // opened.
      auto HasCubeField = [](const TfcxAxisFields& AFields) {
        for (int I = 0; I < AFields.Count(); ++I)
          if (dynamic_cast<TfcxCommonSliceCubeField*>(AFields[I]->SliceField()) != nullptr)
            return true;
        return false;
      };
      if (HasCubeField(FXAxisContainer->Fields())) LSet.Include(chs_CapXAxis);
      if (HasCubeField(FYAxisContainer->Fields())) LSet.Include(chs_CapYAxis);
      if (!LSet.Empty()) InBracket(LSet, [] {});
      return;
    }
    case ccht_NeedRedraw:
      InBracket({chs_XAxis, chs_YAxis, chs_Page, chs_Fact}, [] {});
      return;
    case ccht_OneSplit:
      break;
    default:
      // Opening, closing, field lists and data reach the slice through its filter manager.
      return;
  }
  const auto* LSplit = dynamic_cast<const TfcxCubeSplitsChangeAlert*>(&AAlert);
  TfcxCommonField* LMaster = LSplit != nullptr ? fcxAlertField(LSplit->MasterField()) : nullptr;
  TfcxCommonField* LSplitField = nullptr;
  // The split field stays null when the alert is of another type or its index lies outside the
  // master's list.
  if (LMaster != nullptr && LMaster->Fields() != nullptr && LSplit->SplitFieldIndex() >= 0 &&
      LSplit->SplitFieldIndex() < LMaster->Fields()->Count())
    LSplitField = LMaster->Fields()->GetItem(LSplit->SplitFieldIndex());
  if (LChanges.Contains(chc_AddedOneSplit)) {
    InBracket({chs_XAxis, chs_YAxis, chs_Page, chs_Fact}, [&] {
      // Added inside the bracket, so the new slice field exists before the change is applied.
      if (LSplitField != nullptr) FSliceFields->AddCubeField(LSplitField);
    });
  } else if (LChanges.Contains(chc_DeletingOneSplit)) {
    // The bracket stays open until the deletion is complete (chc_DeletedOneSplit).
    const int LCount = ChangeCount();
    StartChange();
    // StartChange may leave the count as it was, and then there is no bracket to close later. A
    // rise from 0 to 1 sets the flag; an unchanged count leaves it as it stood, so a bracket from
    // an earlier announcement is not forgotten.
    FSplitDeletionOpen = FSplitDeletionOpen || ChangeCount() > LCount;
    try {
      if (TfcxSliceField* LField = FSliceFields->GetItemByCubeField(LSplitField)) {
        // The region fields refer to the slice field, so they go before it is deleted.
        RemoveSliceFieldFromContainers(LField);
        FSliceFields->DeleteCubeField(LSplitField);
      }
    } catch (...) {
      // The cube does not go on to the deletion after an error here, so no completion would
      // close the bracket.
      if (FSplitDeletionOpen) {
        // Cleared before ApplyChanges, so an error thrown there does not leave the flag claiming
        // an open bracket.
        FSplitDeletionOpen = false;
        try {
          ApplyChanges({chs_FiltersChanged});
        } catch (...) {
          // The first error is the one the caller sees.
        }
      }
      throw;
    }
  } else if (LChanges.Contains(chc_DeletedOneSplit)) {
    // Without the announcement's bracket (it came while the slice recomputed) the close brings
    // its own.
    if (!FSplitDeletionOpen) StartChange();
    // By now a bracket is open on either path, and the flag is cleared first so that the next
    // deletion starts afresh.
    FSplitDeletionOpen = false;
    ApplyChanges({chs_FiltersChanged});
  }
}

void TfcxSlice::HandleFiltersAlert(const TfcxFiltersChangeAlert& AAlert) {
  // No slice data is changed here. The empty brackets name the kind of change, and the work
  // follows when they close; other alert types are ignored.
  switch (AAlert.FiltersChangeType()) {
    case fcht_All:
      InBracket({chs_FilterManagerChanged}, [] {});
      return;
    case fcht_EnabledItems:
      InBracket({chs_FiltersChanged}, [] {});
      return;
    case fcht_NeedRedraw:
      InBracket({chs_XAxis, chs_YAxis, chs_Page, chs_Fact}, [] {});
      return;
    default:
      return;
  }
}
