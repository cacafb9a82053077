/*
 * Keeps the settings of one slice axis and runs the steps that turn the grouped records into
 * header levels and cells. The source tree groups the records, BuildLevels makes the display tree
 * from it, and the reading methods answer from that display tree. The setters here change a field
 * inside a slice bracket and close it with flags that tell the slice what to recompute. Two level
 * numberings meet here: tree levels start at -1 for the grand total and leave the measures out,
 * while header levels count the measures level too. The source tree therefore has to be filled
 * before BuildLevels, and positions and sort order from an earlier build are dropped with it.
 */
#include "slice_engine/axis/fcxAxisContainer.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "cube_store/component/fcxComponent.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

// The source tree and the visible-position list both get a pointer to this container, so it has to
// stay at its address while they live. Without a slice the initial values given in the class
// stand. Any region other than rf_CapXAx takes the Y settings.
TfcxAxisContainer::TfcxAxisContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion)
    : TfcxFieldsContainer(ASlice, ARegion),
      FAxisSourceTree(std::make_unique<TfcxAxisSourceTree>(this)),
      FVisibleAxisNodes(this) {
  if (ASlice == nullptr) return;
  const TfcxAxisDefaultSettings& LDefaults = ARegion == rf_CapXAx
                                                 ? ASlice->Settings().XAxisSettings()
                                                 : ASlice->Settings().YAxisSettings();
  // Assigned directly instead of through the setters, so constructing an axis opens no bracket on
  // the slice.
  FGrandTotalPosition = LDefaults.GrandTotalPosition();
  FShowTotalAs = LDefaults.ShowTotalAs();
}

// Defined here because the header only forward-declares TfcxAxisSourceTree, and the unique_ptr
// needs the complete type to delete it.
TfcxAxisContainer::~TfcxAxisContainer() = default;

namespace {

// Stores AValue into AField in a bracket of ASlice closed with AChanges, when it differs.
template <class T>
void SetInBracket(TfcxSlice* ASlice, T& AField, const T& AValue, TfcxChangesInSlice AChanges) {
  if (AField == AValue) return;
  // With no slice there is nothing to notify, so the value is simply stored.
  if (ASlice == nullptr) {
    AField = AValue;
    return;
  }
  ASlice->StartChange();
  // Declared before the assignment so that it runs after it: ApplyChanges must see the new value
  // when the function is left.
  TfcxStopChangeGuard LGuard([&] { ASlice->ApplyChanges(AChanges); });
  AField = AValue;
}

// Contains adds 1 for each enumerator in the set, so a set of af_Sum and af_Count gives 2.
int CountMembers(TfcxSetAgrFunc ASet) {
  int LCount = 0;
  for (int I = 0; I < TfcxEnumNames<TfcxAgrFunc>::Count; ++I)
    LCount += ASet.Contains(static_cast<TfcxAgrFunc>(I));
  return LCount;
}

}  // namespace

// ---- settings ----

void TfcxAxisContainer::SetGrandTotalPosition(TfcxTotalPosition AValue) {
  SetInBracket(Slice(), FGrandTotalPosition, AValue,
               {IsX() ? chs_XTotalPosition : chs_YTotalPosition});
}

void TfcxAxisContainer::SetUseGrandTotalPositionFromMeasure(bool AValue) {
  SetInBracket(Slice(), FUseGrandTotalPositionFromMeasure, AValue,
               {IsX() ? chs_XTotalPosition : chs_YTotalPosition});
}

void TfcxAxisContainer::SetShowTotalAs(TfcxShowTotalAs AValue) {
  SetInBracket(Slice(), FShowTotalAs, AValue, {IsX() ? chs_XAxis : chs_YAxis});
}

void TfcxAxisContainer::SetAxisType(TfcxAxisType AValue) {
  SetInBracket(Slice(), FAxisType, AValue, {IsX() ? chs_XAxisType : chs_YAxisType});
}

// Sorting by axis value acts only on a change. Sorting by measure values runs again even for the
// same AValue, because the selection it sorts by may have moved since.
void TfcxAxisContainer::SetDefaultTypeSort(TfcxTypeSortAxis AValue) {
  const TfcxChangesInSlice LChanges = IsX() ? TfcxChangesInSlice{chs_YAxis, chs_XTypeSort}
                                            : TfcxChangesInSlice{chs_XAxis, chs_YTypeSort};
  TfcxSlice* LSlice = Slice();
  // Without a slice each value takes this path, since the measure path below reads the slice's
  // selection.
  if (AValue == md_tsa_ByAxisValue || LSlice == nullptr) {
    // The old measure order has to go before SetInBracket closes its bracket, as the slice may
    // recompute at that point. Setting the same value again leaves the sort tree alone.
    if (AValue == md_tsa_ByAxisValue && AValue != FDefaultTypeSort) FSortTree.ResetSortTree();
    SetInBracket(LSlice, FDefaultTypeSort, AValue, LChanges);
    return;
  }
  // A sort by measure values always re-sorts, by the slice's current selection on the other axis.
  LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { LSlice->ApplyChanges(LChanges); });
  // When the slice reports a loaded sort selection, the line already stored on the other axis is
  // kept and not replaced by the current selection.
  if (!LSlice->SortSelectionLoaded()) {
    TfcxAxisContainer& LOther = OtherAxis();
    if (AValue == md_tsa_BySelected) {
      // Columns are sorted by a selected row and rows by a selected column, so the X axis takes
      // the row and stores it on the other axis. The cell number is split into level and index in
      // level; cell 0, the grand total, becomes level -1, index 0.
      const int LNode = IsX() ? LSlice->SelectedRow() : LSlice->SelectedCol();
      LOther.SetSortSelection(LOther.GetLevelOf(LNode), LOther.GetIndexInLevel(LNode),
                              LSlice->SelectedMeasure(),
                              IsX() ? LSlice->SelectedRowAdditionalTotal()
                                    : LSlice->SelectedColAdditionalTotal());
    } else {
      // For the other measure sorts the line stored earlier stays, and only the measure follows
      // the slice's current selection.
      LOther.SetSortSelection(LOther.SelectedLevelIndex(), LOther.SelectedIndexInLevel(),
                              LSlice->SelectedMeasure(), LOther.SelectedAdditionalTotalIndex());
    }
  }
  // Set last but still before the guard closes the bracket, so the slice gets the selection and
  // the sort kind together.
  FDefaultTypeSort = AValue;
}

void TfcxAxisContainer::SetTotalPosition(TfcxTotalPosition AValue) {
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    // The outer bracket reports no change of its own. The setters called inside it report theirs,
    // and the slice handles them in one update.
    if (LSlice != nullptr) LSlice->ApplyChanges({});
  });
  SetGrandTotalPosition(AValue);
  for (int I = 0; I < Fields().Count(); ++I) Fields()[I]->SetTotalPosition(AValue);
}

// Does not use SetInBracket because the set and its member count have to change in the same
// bracket: GetCountAdditionalTotalFunctionsInLevel answers from the count for the grand total.
void TfcxAxisContainer::SetAdditionalGrandTotalFunctions(TfcxSetAgrFunc AValue) {
  if (AValue == FAdditionalGrandTotalFunctions) return;
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr)
      LSlice->ApplyChanges({chs_CapMeasures, IsX() ? chs_CapXAxis : chs_CapYAxis});
  });
  FAdditionalGrandTotalFunctions = AValue;
  FCountAdditionalGrandTotalFunctions = CountMembers(AValue);
}

TfcxAgrFunc TfcxAxisContainer::GetAdditionalGrandTotalFunction(int AIndex) const {
  if (AIndex < 0) return af_None;
  for (int I = 0; I < TfcxEnumNames<TfcxAgrFunc>::Count; ++I) {
    const TfcxAgrFunc LFunc = static_cast<TfcxAgrFunc>(I);
    // AIndex is lowered only when a member is met, because && skips the right side otherwise. With
    // members at enumerators 2 and 5 and AIndex 1, enumerator 2 lowers it to 0 and enumerator 5 is
    // returned.
    if (FAdditionalGrandTotalFunctions.Contains(LFunc) && AIndex-- == 0) return LFunc;
  }
  return af_None;
}

void TfcxAxisContainer::SetAdditionalGrandTotalScriptFunction(const TfcxString& AValue) {
  SetInBracket(Slice(), FAdditionalGrandTotalScriptFunction, AValue,
               {chs_CapMeasures, IsX() ? chs_CapXAxis : chs_CapYAxis});
}

void TfcxAxisContainer::SetAdditionalGrandTotalExpression(const TfcxExpression& AValue) {
  SetInBracket(Slice(), FAdditionalGrandTotalExpression, AValue,
               {chs_CapMeasures, IsX() ? chs_CapXAxis : chs_CapYAxis});
}

// Opens no bracket itself; SetDefaultTypeSort calls it on the other axis inside its own. The
// values are stored as given, without a check against the levels of this axis.
void TfcxAxisContainer::SetSortSelection(int ALevelIndex, int AIndexInLevel, int AMeasureIndex,
                                         int AAdditionalTotalIndex) {
  FSelectedLevelIndex = ALevelIndex;
  FSelectedIndexInLevel = AIndexInLevel;
  FSelectedMeasureIndex = AMeasureIndex;
  FSelectedAdditionalTotalIndex = AAdditionalTotalIndex;
}

// ---- dimensions ----

int TfcxAxisContainer::AddDimension(TfcxSliceField* ASliceField, const TfcxString& AName,
                                    const TfcxString& ACaption) {
  return InsertDimension(ASliceField, Fields().Count(), AName, ACaption);
}

int TfcxAxisContainer::InsertDimension(TfcxSliceField* ASliceField, int AIndex,
                                       const TfcxString& AName, const TfcxString& ACaption) {
  if (ASliceField == nullptr) return -1;
  // An index outside the list means append, not failure.
  if (AIndex < 0 || AIndex > Fields().Count()) AIndex = Fields().Count();
  // The caption is passed before the name, the reverse of this method's own parameters. Both have
  // the same type, so the compiler would not notice a swap.
  if (!AddSliceFieldToRegion(ASliceField, AIndex, true, ACaption, AName)) return -1;
  // The index is read back from the list instead of being taken from AIndex, so the caller gets
  // the place the field really has.
  const int LIndex = Fields().IndexOfSliceField(ASliceField);
  return LIndex >= 0 ? LIndex : -1;
}

bool TfcxAxisContainer::DeleteDimension(int AIndex) { return RemoveField(AIndex); }

// ---- computation steps ----

void TfcxAxisContainer::FillSourceTree() { FAxisSourceTree->FillTree(); }

void TfcxAxisContainer::OrderSourceTree(bool AStoreCollapsed) {
  FAxisSourceTree->OrderRecords(AStoreCollapsed);
}

void TfcxAxisContainer::ClearSourceTree() { FAxisSourceTree->ClearTree(); }

bool TfcxAxisContainer::HasTopNLevel() const {
  if (!FAxisSourceTree->Filled()) return false;
  for (int L = 0; L < FAxisSourceTree->LevelCount(); ++L)
    if (FAxisSourceTree->Level(L).FTopNCheck) return true;
  return false;
}

// The visible positions and the sort tree refer to cells of the previous display tree, so they are
// dropped before it is rebuilt. The source tree must be filled by then.
void TfcxAxisContainer::BuildLevels(bool AKeepLevels) {
  FVisibleAxisNodes.ClearPositions();
  FSortTree.ResetSortTree();
  if (!AKeepLevels) FAxisTree.Clear(false);
  FAxisTree.Build(*FAxisSourceTree);
  FNoFields = FAxisTree.LevelCount() == 0;
  // Two field levels give 3 header levels when the measures stand on this axis and 2 when they do
  // not. After a build all of them are visible.
  FRealLevelCount = FAxisTree.LevelCount() + (MeasuresHere() ? 1 : 0);
  FVisibleLevelCount = FRealLevelCount;
  FMeasuresLevelVisibleIndex = GetMeasuresLevel();
}

// Drops the same dependent data as BuildLevels. The header-level counts are not touched here; the
// next BuildLevels sets them.
void TfcxAxisContainer::ClearLevels(bool AKeepLevelArrays) {
  FVisibleAxisNodes.ClearPositions();
  FSortTree.ResetSortTree();
  FAxisTree.Clear(AKeepLevelArrays);
}

void TfcxAxisContainer::FreeCoordinates() { FAxisTree.FreeCoordinates(); }

void TfcxAxisContainer::ClearZeroMarks() {
  // The mask has each bit set except fcxNodeZeroHidden, so the other state bits of the lines, such
  // as those for collapsing, are kept.
  FAxisSourceTree->MaskStates(static_cast<uint8_t>(~fcxNodeZeroHidden));
}

// Does nothing while the source tree is not filled, when the field has no level, or when a
// sub-group is asked for and the next level is not one.
void TfcxAxisContainer::SetFieldLevelExpanded(int AFieldIndex, bool ASubGroup, bool AExpanded) {
  if (!FAxisSourceTree->Filled()) return;
  int LLevel = GetLevelOfRegionFieldAbs(AFieldIndex);
  if (LLevel < 0) return;
  if (ASubGroup) {
    if (LLevel + 1 >= FAxisSourceTree->LevelCount() ||
        FAxisSourceTree->Level(LLevel + 1).FLevelType != fcATLT_SubGroup)
      return;
    ++LLevel;
  }
  // A group level and its open sub-group level collapse together.
  std::vector<int> LLevels{LLevel};
  const TfcxSourceTreeLevel& LOwn = FAxisSourceTree->Level(LLevel);
  // The paired level is added after the one asked for. With a group level 1 and its open sub-group
  // level 2, asking for the field gives {1, 2} and asking for the sub-group gives {2, 1}.
  if (LOwn.FLevelType == fcATLT_SubGroup)
    LLevels.push_back(LLevel - 1);
  else if (LOwn.FGSubLevelVisible && LLevel + 1 < FAxisSourceTree->LevelCount())
    LLevels.push_back(LLevel + 1);
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr) LSlice->ApplyChanges({IsX() ? chs_ExpandXNode : chs_ExpandYNode});
  });
  for (int L : LLevels) {
    FAxisSourceTree->SetLevelCollapsed(L, !AExpanded);
    // The flag of the level that was asked for is not written here, only that of its pair.
    if (L == LLevel) continue;
    // The paired level's own flag follows, without asking the axis again.
    TfcxAxisField* LField = FieldOfLevel(L);
    TfcxSliceField* LSliceField = LField != nullptr ? LField->SliceField() : nullptr;
    if (LSliceField == nullptr) continue;
    // StoreCollapsed takes both flags at once, so the one that does not belong to this level is
    // passed back with its current value.
    if (FAxisSourceTree->Level(L).FLevelType == fcATLT_SubGroup)
      LSliceField->StoreCollapsed(LSliceField->Collapsed(), !AExpanded);
    else
      LSliceField->StoreCollapsed(!AExpanded, LSliceField->CollapsedSubGroup());
  }
}

void TfcxAxisContainer::UpdateMeasuresLevel() {
  // The source tree goes first, because GetMeasuresLevel below reads the measures level from it
  // once it is filled.
  FAxisSourceTree->UpdateMeasuresLevel();
  FRealLevelCount = FAxisTree.LevelCount() + (MeasuresHere() ? 1 : 0);
  FMeasuresLevelVisibleIndex = GetMeasuresLevel();
  if (FMeasuresLevelVisibleIndex > FVisibleLevelCount) FMeasuresLevelVisibleIndex = -1;
  if (!FAxisSourceTree->Filled()) return;
  // Starts at -1 because the grand total has a position type too. Both level counts limit the
  // loop, as either tree may have fewer levels than the other.
  for (int L = -1; L < FAxisTree.LevelCount() && L < FAxisSourceTree->LevelCount(); ++L)
    FAxisTree.Level(L)->LevelPosType = FAxisSourceTree->Level(L).FLevelPosType;
}

void TfcxAxisContainer::MoveMeasureStates(int AFrom, int ATo) {
  FAxisSourceTree->MoveMeasureStates(AFrom, ATo);
}

void TfcxAxisContainer::SetExpandedGroup(int ARealLevel, int ANodeIndex, int AMeasureIndex,
                                         bool AValue) {
  // The display node is found by its tree level, with the measures level taken out. The source
  // tree gets the header level unchanged, together with the node's index in its own arrays,
  // SSelfNode.
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(GetLevelInfoWOMeasures(ARealLevel), ANodeIndex);
  if (LNode == nullptr) return;
  FAxisSourceTree->SetGroupExpanded(ARealLevel, LNode->SSelfNode, AValue, AMeasureIndex);
}

// ---- reading ----

int TfcxAxisContainer::GetLevelCount() const {
  return FAxisTree.LevelCount() < 0 ? 0 : FAxisTree.LevelCount();
}

int TfcxAxisContainer::LevelNodeCount(int ALevel) const {
  // Agrees with CellsCount before the first build: level -1 has its one node and the other levels
  // have none.
  if (FAxisTree.CellsCount() == 0) return ALevel == -1 ? 1 : 0;
  return FAxisTree.NodeCount(ALevel);
}

int TfcxAxisContainer::NodeParent(int ALevel, int AIndexInLevel) const {
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndexInLevel);
  return LNode != nullptr ? LNode->IndParent : -1;
}

// Points into the display tree's own array, so it must not be kept across FreeCoordinates or a
// rebuild.
const int32_t* TfcxAxisContainer::Coordinate() const { return FAxisTree.Coordinate().data(); }

// Before the first build the axis is its grand total alone.
int TfcxAxisContainer::CellsCount() const {
  return FAxisTree.CellsCount() > 0 ? FAxisTree.CellsCount() : 1;
}

// The answer -1 stands for the grand total as well as for a cell outside the axis. A caller that
// must tell them apart checks the cell number first, as GetIndexOfTotalInLevel does.
int TfcxAxisContainer::GetLevelOf(int ACell) const {
  if (FAxisTree.CellsCount() == 0) return -1;
  return FAxisTree.LevelOf(ACell);
}

int TfcxAxisContainer::GetIndexInLevel(int ACell) const {
  if (FAxisTree.CellsCount() == 0) return ACell == 0 ? 0 : -1;
  return FAxisTree.IndexInLevel(ACell);
}

int TfcxAxisContainer::GetCellOfNode(int ALevel, int AIndexInLevel) const {
  if (FAxisTree.CellsCount() == 0) return ALevel == -1 && AIndexInLevel == 0 ? 0 : -1;
  return FAxisTree.CellOfNode(ALevel, AIndexInLevel);
}

int TfcxAxisContainer::GetIndexOfTotalInLevel(int ACell, int ATargetLevel) const {
  // Before the first build CellsCount is 1, so cell 0 passes this check, has level -1 and is
  // returned without asking the display tree for a parent.
  if (ACell < 0 || ACell >= CellsCount()) return -1;
  while (ACell >= 0 && GetLevelOf(ACell) > ATargetLevel) ACell = FAxisTree.IndexOfParent(ACell);
  // A cell already at or above the target level comes back unchanged. From a level 2 cell, target
  // 0 climbs two parents and target -1 ends at cell 0.
  return ACell;
}

TfcxAxisField* TfcxAxisContainer::FieldOfLevel(int ALevel) const {
  const TfcxAxisTreeLevel* LLevel = FAxisTree.Level(ALevel);
  int LField = LLevel != nullptr ? LLevel->RegionFieldIndex : -1;
  // With no levels built yet, the level number is taken as the field index. After a build the two
  // can differ: if the first field has a sub-group level, tree level 2 belongs to field 1.
  if (LLevel == nullptr && ALevel >= 0 && FAxisTree.CellsCount() == 0) LField = ALevel;
  // The index was recorded when the levels were built, so it is checked against the field list as
  // it is now.
  if (LField < 0 || LField >= Fields().Count()) return nullptr;
  return Fields()[LField];
}

int TfcxAxisContainer::GetCountAdditionalTotalFunctionsInLevel(int ALevel) const {
  if (ALevel == -1) return FCountAdditionalGrandTotalFunctions;
  const TfcxAxisField* LField = FieldOfLevel(ALevel);
  return LField != nullptr ? LField->CountAdditionalTotalFunctions() : 0;
}

TfcxAgrFunc TfcxAxisContainer::GetAdditionalTotalFunctionInLevel(int ALevel, int AIndex) const {
  if (ALevel == -1) return GetAdditionalGrandTotalFunction(AIndex);
  const TfcxAxisField* LField = FieldOfLevel(ALevel);
  return LField != nullptr ? LField->GetAdditionalTotalFunction(AIndex) : af_None;
}

bool TfcxAxisContainer::MeasuresHere() const {
  const TfcxMeasuresContainer* LMeasures =
      Slice() != nullptr ? Slice()->MeasuresContainer() : nullptr;
  // The measures container names a single container, so at most one axis can answer true.
  return LMeasures != nullptr && LMeasures->Container() == this;
}

int TfcxAxisContainer::MeasuresCountHere() const {
  // Slice() needs no null check of its own here, because MeasuresHere is false without a slice.
  return MeasuresHere() ? Slice()->MeasuresContainer()->Count() : 0;
}

// ---- levels of the header ----

int TfcxAxisContainer::GetMeasuresLevel() const {
  if (!MeasuresHere()) return -1;
  // Once the grouping is filled its own measures level is used. Until then the position of the
  // measures among the fields stands in for it.
  if (FAxisSourceTree->Filled() && FAxisSourceTree->MeasuresLevel() >= 0)
    return FAxisSourceTree->MeasuresLevel();
  return GetMeasuresPosition();
}

int TfcxAxisContainer::GetMeasuresLevelVisibleIndex() const { return FMeasuresLevelVisibleIndex; }

// With measures at header level 1 and two field levels, header level 0 gives tree level 0, 1 gives
// -1, 2 gives 1, and 3 becomes 2, which is past the last level and gives -1.
int TfcxAxisContainer::GetLevelInfoWOMeasures(int AAbsLevelIndex) const {
  const int LMeasures = GetMeasuresLevel();
  if (AAbsLevelIndex < 0) return -1;
  if (LMeasures >= 0) {
    if (AAbsLevelIndex == LMeasures) return -1;
    if (AAbsLevelIndex > LMeasures) --AAbsLevelIndex;
  }
  return AAbsLevelIndex < LevelCount() ? AAbsLevelIndex : -1;
}

TfcxAxisLevelInfo TfcxAxisContainer::GetLevelInfo(int AAbsLevelIndex) const {
  TfcxAxisLevelInfo LInfo;
  if (AAbsLevelIndex < 0 || AAbsLevelIndex >= FRealLevelCount) return LInfo;
  // The measures level is handled before the conversion below, which would turn it into -1, the
  // number of the grand total.
  if (AAbsLevelIndex == GetMeasuresLevel()) {
    LInfo.IsVisible = true;
    LInfo.IsMeasure = true;
    LInfo.Level = -2;
    return LInfo;
  }
  const int LLevel = GetLevelInfoWOMeasures(AAbsLevelIndex);
  const TfcxAxisTreeLevel* LTreeLevel = FAxisTree.Level(LLevel);
  if (LTreeLevel == nullptr) return LInfo;
  LInfo.IsVisible = LTreeLevel->Visible;
  LInfo.RegionField = FieldOfLevel(LLevel);
  LInfo.LevelType = LTreeLevel->LevelType;
  LInfo.Level = static_cast<int16_t>(LLevel);
  LInfo.SubLevel = LTreeLevel->LevelType == fcATLT_SubGroup ? 1 : 0;
  return LInfo;
}

int TfcxAxisContainer::GetIndexOfVisibleLevel(int AVisLevelIndex) const {
  return AVisLevelIndex >= 0 && AVisLevelIndex < FVisibleLevelCount ? AVisLevelIndex : -1;
}

int TfcxAxisContainer::GetVisibleIndexOfLevel(int AAbsLevelIndex) const {
  return AAbsLevelIndex >= 0 && AAbsLevelIndex < FVisibleLevelCount ? AAbsLevelIndex : -1;
}

TfcxAxisLevelInfo TfcxAxisContainer::GetVisibleLevelInfo(int AVisLevelIndex) const {
  const int LLevel = GetIndexOfVisibleLevel(AVisLevelIndex);
  return LLevel >= 0 ? GetLevelInfo(LLevel) : TfcxAxisLevelInfo();
}

int TfcxAxisContainer::GetLevelOfRegionFieldAbs(int ARegionFieldIndex) const {
  if (ARegionFieldIndex < 0) return -1;
  for (int L = 0; L < LevelCount(); ++L) {
    const TfcxAxisTreeLevel* LLevel = FAxisTree.Level(L);
    // A sub-group level carries the index of the field it divides, so it is skipped and the answer
    // is the field's main level.
    if (LLevel->RegionFieldIndex == ARegionFieldIndex && LLevel->LevelType != fcATLT_SubGroup)
      return L;
  }
  return -1;
}

int TfcxAxisContainer::GetLevelOfRegionField(int ARegionFieldIndex) const {
  const int LLevel = GetLevelOfRegionFieldAbs(ARegionFieldIndex);
  if (LLevel < 0) return -1;
  const int LMeasures = GetMeasuresLevel();
  // The inverse of GetLevelInfoWOMeasures: with measures at level 1, tree level 0 stays 0 and tree
  // level 1 becomes header level 2.
  return LMeasures >= 0 && LLevel >= LMeasures ? LLevel + 1 : LLevel;
}

bool TfcxAxisContainer::VisIndexToTreeCellPos(int AVisIndex, int& ALevel, int& AIndexInLevel,
                                              int& AMeasureIndex,
                                              int& AAdditionalTotalIndex) const {
  const int LCell = FVisibleAxisNodes.GetIndex(AVisIndex);
  // On false the four output arguments keep whatever the caller had in them.
  if (LCell < 0) return false;
  ALevel = GetLevelOf(LCell);
  AIndexInLevel = GetIndexInLevel(LCell);
  AMeasureIndex = FVisibleAxisNodes.GetMeasureIndex(AVisIndex);
  AAdditionalTotalIndex = FVisibleAxisNodes.GetAdditionalTotalIndex(AVisIndex);
  return true;
}

// ---- XML ----

void TfcxAxisContainer::SaveToXML(TrpXMLItem& AItem) const {
  TfcxFieldsContainer::SaveToXML(AItem);
  AItem.SetProp("GrandTotalPosition", TfcxEnumNames<TfcxTotalPosition>::Name(FGrandTotalPosition));
  AItem.SetPropAsBoolean("UseGrandTotalPositionFromMeasure", FUseGrandTotalPositionFromMeasure);
  AItem.SetProp("DefaultTypeSort", TfcxEnumNames<TfcxTypeSortAxis>::Name(FDefaultTypeSort));
  AItem.SetProp("AxisType", TfcxEnumNames<TfcxAxisType>::Name(FAxisType));
  TrpXMLItem& LTotals = AItem.Add("AdditionalGrandTotals");
  LTotals.SetProp("AdditionalGrandTotalScriptFunction", FAdditionalGrandTotalScriptFunction);
  for (int I = 0; I < TfcxEnumNames<TfcxAgrFunc>::Count; ++I) {
    const TfcxAgrFunc LFunc = static_cast<TfcxAgrFunc>(I);
    // Functions are stored by name, one item per member, so the stored form does not depend on the
    // enumerators' numeric values.
    if (FAdditionalGrandTotalFunctions.Contains(LFunc))
      LTotals.Add("Total").SetProp("AgrFunc", TfcxEnumNames<TfcxAgrFunc>::Name(LFunc));
  }
}

void TfcxAxisContainer::LoadFromXML(const TrpXMLItem& AItem) {
  TfcxFieldsContainer::LoadFromXML(AItem);
  // Each value starts as the current one and its setter runs only when the name parses, so a
  // missing or unknown name changes nothing.
  TfcxTotalPosition LPosition = FGrandTotalPosition;
  if (TfcxEnumNames<TfcxTotalPosition>::TryParse(AItem.GetProp("GrandTotalPosition"), LPosition))
    SetGrandTotalPosition(LPosition);
  SetUseGrandTotalPositionFromMeasure(AItem.GetPropAsBoolean("UseGrandTotalPositionFromMeasure",
                                                             FUseGrandTotalPositionFromMeasure));
  TfcxTypeSortAxis LSort = FDefaultTypeSort;
  // A stored measure sort takes the path that always sorts again. It also rewrites the other
  // axis's selection unless the slice reports a loaded one.
  if (TfcxEnumNames<TfcxTypeSortAxis>::TryParse(AItem.GetProp("DefaultTypeSort"), LSort))
    SetDefaultTypeSort(LSort);
  TfcxAxisType LType = FAxisType;
  if (TfcxEnumNames<TfcxAxisType>::TryParse(AItem.GetProp("AxisType"), LType)) SetAxisType(LType);
  SetAdditionalGrandTotalFunctions({});
  if (const TrpXMLItem* LTotals = AItem.FindChild("AdditionalGrandTotals")) {
    // Only a present attribute replaces the script function; an absent one keeps the current name,
    // unlike an absent "AdditionalGrandTotals" item, which clears it.
    if (LTotals->PropExists("AdditionalGrandTotalScriptFunction"))
      SetAdditionalGrandTotalScriptFunction(LTotals->GetProp("AdditionalGrandTotalScriptFunction"));
    // The members are collected first and set in one call, so the slice gets one change instead of
    // one per function. Items with another name or an unknown function are skipped, and a function
    // listed twice counts once.
    TfcxSetAgrFunc LFunctions;
    for (int I = 0; I < LTotals->Count(); ++I) {
      TfcxAgrFunc LFunc = af_None;
      if (LTotals->Items(I).Name() == "Total" &&
          TfcxEnumNames<TfcxAgrFunc>::TryParse(LTotals->Items(I).GetProp("AgrFunc"), LFunc))
        LFunctions.Include(LFunc);
    }
    SetAdditionalGrandTotalFunctions(LFunctions);
  } else {
    // An axis stored without additional grand totals has no function for them either.
    SetAdditionalGrandTotalScriptFunction({});
  }
}
