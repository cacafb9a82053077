/*
 * Keeps a slice's measures, the place where they stand among its regions, and the cells computed
 * for them. Edits to placement, list, visibility and sizes run through InSliceBracket, so the
 * slice hears of them as one change set when the work is done. Adding passes through DoInsert and
 * deleting through DoDelete, which keep three things in step by measure index: the field list,
 * FComputed.Measures and the measure selection of the axes. Calculate fills FComputed, and the
 * cell readers look a pair of levels up in it and return nullptr, 0 or -1 when there is nothing to
 * read.
 */
#include "slice_engine/measure/fcxMeasuresContainer.h"

#include <stdexcept>

#include "cube_store/component/fcxComponent.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasuresCalc.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// What a view must redraw when the measures enter or leave AContainer.
TfcxChangesInSlice PlacementChange(const TfcxFieldsContainer* AContainer) {
  // No container gives the empty set, so callers can join the sets of the old and the new
  // container with | without testing either one.
  if (AContainer == nullptr) return {};
  switch (AContainer->Region()) {
    case rf_CapXAx:
      return {chs_NeedFillVisibleX, chs_XAxis};
    case rf_CapYAx:
      return {chs_NeedFillVisibleY, chs_YAxis};
    case rf_Page:
      return {chs_Page};
    default:
      return {};
  }
}

// Opens a bracket on ASlice (when there is one) closed with AChanges on every path.
template <typename TWork>
void InSliceBracket(TfcxSlice* ASlice, TfcxChangesInSlice AChanges, TWork&& AWork) {
  // A container without a slice has nobody to notify, but the work still has to be done.
  if (ASlice == nullptr) {
    AWork();
    return;
  }
  ASlice->StartChange();
  // The guard is made after StartChange and lives until AWork has ended, so ApplyChanges sees the
  // finished state, and a bracket is closed even when the work throws. Brackets nest:
  // DeleteMeasures opens one around those of the single deletions.
  TfcxStopChangeGuard LGuard([&] { ASlice->ApplyChanges(AChanges); });
  AWork();
}

// Additional total AIndex of a pair's list, or nullptr.
const TfcxPairCells* AdditionalAt(const std::vector<TfcxPairCells>& AList, int AIndex) {
  // With two totals in the list, indexes 0 and 1 give a pointer into AList, while -1 and 2 give
  // nullptr. The pointer is good only as long as the list is left unchanged.
  return AIndex < 0 || AIndex >= static_cast<int>(AList.size()) ? nullptr : &AList[AIndex];
}

}  // namespace

// The slice is asked for its page container right here, so that container must already exist for
// the measures to start on it. Without a slice FContainer stays nullptr, and the other methods
// allow for that.
TfcxMeasuresContainer::TfcxMeasuresContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion)
    : TfcxSliceContainer(ASlice, ARegion),
      FContainer(ASlice != nullptr ? ASlice->PageContainer() : nullptr) {}

// The body runs before the members are destroyed, so ClearCells can still walk the measures.
TfcxMeasuresContainer::~TfcxMeasuresContainer() { ClearCells(); }

// ---- placement ----

bool TfcxMeasuresContainer::InAxis() const {
  // The cast of a null FContainer gives nullptr, so measures that stand nowhere count as not on an
  // axis.
  return dynamic_cast<const TfcxAxisContainer*>(FContainer) != nullptr;
}

void TfcxMeasuresContainer::MoveToContainer(TfcxFieldsContainer* AContainer) {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr || !LSlice->Active() || AContainer == nullptr || AContainer == FContainer)
    return;
  TfcxFieldsContainer* LOld = FContainer;
  // Built from both containers before the move: leaving X for Y must redraw both axes, and
  // FContainer will no longer tell where the measures came from.
  const TfcxChangesInSlice LChanges = TfcxChangesInSlice{chs_MeasuresFieldPosition, chs_Fact} |
                                      PlacementChange(LOld) | PlacementChange(AContainer);
  InSliceBracket(LSlice, LChanges, [&] {
    // FContainer is switched before either axis rebuilds, so both UpdateMeasuresLevel calls run
    // with the new placement in force. FPosition is carried over as it is; LoadFromXML therefore
    // sets the position after the move.
    FContainer = AContainer;
    if (auto* LAxis = dynamic_cast<TfcxAxisContainer*>(LOld)) LAxis->UpdateMeasuresLevel();
    if (auto* LAxis = dynamic_cast<TfcxAxisContainer*>(AContainer)) LAxis->UpdateMeasuresLevel();
  });
}

void TfcxMeasuresContainer::SetPosition(int APosition) {
  TfcxSlice* LSlice = Slice();
  auto* LAxis = dynamic_cast<TfcxAxisContainer*>(FContainer);
  // The cut comes before the comparison below, so a request past the end is no change when the
  // measures already stand there: on an axis with 3 fields and position 3, SetPosition(10) becomes
  // 3 and returns without a bracket. Negative values pass uncut because -1 stands for "after the
  // last field", and a container that is not an axis does not cut at all.
  if (LAxis != nullptr && APosition > LAxis->Fields().Count()) APosition = LAxis->Fields().Count();
  if (APosition == FPosition) return;
  InSliceBracket(LSlice,
                 TfcxChangesInSlice{chs_MeasuresFieldPosition, chs_Fact} |
                     PlacementChange(FContainer),
                 [&] {
                   FPosition = APosition;
                   if (LAxis != nullptr && LSlice != nullptr) LAxis->UpdateMeasuresLevel();
                 });
}

void TfcxMeasuresContainer::ResetPlacement() {
  FContainer = Slice() != nullptr ? Slice()->PageContainer() : nullptr;
  FPosition = 0;
}

// ---- measures ----

TfcxMeasureField* TfcxMeasuresContainer::GetVisibleMeasures(int AVisIndex) const {
  return FMeasureFields.GetVisibleMeasure(AVisIndex);
}

int TfcxMeasuresContainer::GetVisibleIndex(int AIndex) const {
  return FMeasureFields.GetVisibleIndex(AIndex);
}

bool TfcxMeasuresContainer::AskAdd(const TfcxString& AName) const {
  TfcxSlice* LSlice = Slice();
  // The handler is not asked while the slice loads, so stored measures come back without a veto.
  // LAllow starts as true, so a handler that leaves it alone lets the field in.
  if (LSlice == nullptr || LSlice->Loading() || !LSlice->OnBeforeAddSliceFieldToRegion) return true;
  bool LAllow = true;
  LSlice->OnBeforeAddSliceFieldToRegion(AName, rf_CapFacts, LAllow);
  return LAllow;
}

void TfcxMeasuresContainer::RebuildMeasuresLevel() {
  // Does nothing while the measures stand on the page, where there is no level to rebuild.
  if (auto* LAxis = dynamic_cast<TfcxAxisContainer*>(FContainer)) LAxis->UpdateMeasuresLevel();
}

// The AddMeasure and InsertMeasure overloads all end here. The owner check and the question to the
// handler come before the bracket, so a refused measure sends no change; AField still owns it then
// and frees it on return.
int TfcxMeasuresContainer::DoInsert(std::unique_ptr<TfcxMeasureField> AField, int AIndex) {
  if (AField == nullptr || AField->Owner() != &FMeasureFields)
    throw std::invalid_argument("the measure was not made for this measures container");
  if (!AskAdd(AField->Name())) return -1;
  TfcxSlice* LSlice = Slice();
  // Any index outside the list means the end, negative ones too: with 3 measures both 7 and -1
  // become 3.
  if (AIndex < 0 || AIndex > Count()) AIndex = Count();
  InSliceBracket(LSlice, {chs_CapMeasures}, [&] {
    FMeasureFields.Insert(AIndex, std::move(AField));
    // Count() already includes the new measure here, so the test asks whether the cells matched
    // the list before it: 3 entries and now 4 measures. An empty entry at AIndex then keeps the
    // later measures on their own cells; without it each of them would read its neighbour's. When
    // nothing is computed the vector stays empty.
    if (!FComputed.Measures.empty() && static_cast<int>(FComputed.Measures.size()) + 1 == Count())
      FComputed.Measures.insert(FComputed.Measures.begin() + AIndex, TfcxMeasureCellsOf());
    // Told after the insertion, so the handler can already reach the measure at AIndex, and inside
    // the bracket, so changes it makes are closed together with this one.
    if (LSlice != nullptr && !LSlice->Loading() && LSlice->OnAfterAddSliceFieldToRegion)
      LSlice->OnAfterAddSliceFieldToRegion(AIndex, rf_CapFacts);
    RebuildMeasuresLevel();
  });
  return AIndex;
}

// The field is made with &FMeasureFields as its owner, which is the condition DoInsert checks.
int TfcxMeasuresContainer::AddMeasure(TfcxSliceField* ASliceField, const TfcxString& AName,
                                      const TfcxString& ACaption, TfcxAgrFunc AAgrFunc) {
  return DoInsert(std::make_unique<TfcxMeasureField>(&FMeasureFields, AAgrFunc, ASliceField, AName,
                                                     ACaption, false),
                  Count());
}

int TfcxMeasuresContainer::AddMeasure(TfcxSliceField* ASliceField,
                                      TfcxSliceField* ASliceFieldDistinct,
                                      TfcxSliceField* ASliceFieldExtra, const TfcxString& AName,
                                      const TfcxString& ACaption, TfcxAgrFunc AAgrFunc) {
  return DoInsert(
      std::make_unique<TfcxMeasureField>(&FMeasureFields, AAgrFunc, ASliceField,
                                         ASliceFieldDistinct, ASliceFieldExtra, AName, ACaption,
                                         false),
      Count());
}

// Takes the measure over in any case: when DoInsert refuses it or throws, the measure is freed and
// the caller has nothing left to release.
int TfcxMeasuresContainer::AddMeasure(std::unique_ptr<TfcxMeasureField> AField) {
  return DoInsert(std::move(AField), Count());
}

int TfcxMeasuresContainer::InsertMeasure(std::unique_ptr<TfcxMeasureField> AField, int AIndex) {
  return DoInsert(std::move(AField), AIndex);
}

int TfcxMeasuresContainer::InsertMeasure(TfcxSliceField* ASliceField, const TfcxString& AName,
                                         const TfcxString& ACaption, TfcxAgrFunc AAgrFunc,
                                         int AIndex) {
  return DoInsert(std::make_unique<TfcxMeasureField>(&FMeasureFields, AAgrFunc, ASliceField, AName,
                                                     ACaption, false),
                  AIndex);
}

// Expects a valid index and an open bracket, both provided by DeleteMeasure. The entry in
// FComputed.Measures goes together with the field so that the indexes behind it shift alike; the
// size test covers measures without computed cells.
void TfcxMeasuresContainer::DoDelete(int AIndex) {
  if (AIndex < static_cast<int>(FComputed.Measures.size()))
    FComputed.Measures.erase(FComputed.Measures.begin() + AIndex);
  FMeasureFields.Delete(AIndex);
  RebuildMeasuresLevel();
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return;
  for (TfcxAxisContainer* LAxis : {LSlice->XAxisContainer(), LSlice->YAxisContainer()}) {
    // An axis's selection names the line and measure by which the other axis sorts, which is why
    // the sort type below is reset on the opposite axis. Otherwise that axis would go on sorting
    // by whichever measure moved into the freed index.
    const int LSelected = LAxis->SelectedMeasureIndex();
    // The other axis sorted by the deleted measure: it sorts by its values again.
    TfcxAxisContainer* LSorted =
        LAxis == LSlice->XAxisContainer() ? LSlice->YAxisContainer() : LSlice->XAxisContainer();
    if (LSelected == AIndex && (LSorted->DefaultTypeSort() == md_tsa_ByTotalValue ||
                                LSorted->DefaultTypeSort() == md_tsa_BySelected))
      LSorted->SetDefaultTypeSort(md_tsa_ByAxisValue);
    // Count() is already one lower here. With 4 measures and index 1 deleted, a selection of 3
    // becomes 2, while 0 and 1 stay, 1 now being the former measure 2. With the last one, index 3,
    // deleted, a selection of 3 is no longer below Count() and becomes 2. Index 0 is the floor,
    // even when no measure is left.
    if (LSelected > AIndex || LSelected >= Count())
      LAxis->SetSortSelection(LAxis->SelectedLevelIndex(), LAxis->SelectedIndexInLevel(),
                              LSelected > 0 ? LSelected - 1 : 0,
                              LAxis->SelectedAdditionalTotalIndex());
    // Without measures there is no total to sort by.
    if (Count() == 0 && (LAxis->DefaultTypeSort() == md_tsa_ByTotalValue ||
                         LAxis->DefaultTypeSort() == md_tsa_BySelected))
      LAxis->SetDefaultTypeSort(md_tsa_ByAxisValue);
  }
}

void TfcxMeasuresContainer::DeleteMeasure(int AMeasureIndex) {
  if (AMeasureIndex < 0 || AMeasureIndex >= Count()) return;
  TfcxSlice* LSlice = Slice();
  // Asked outside the bracket, so a refusal leaves the slice without any change notice. As with
  // adding, a loading slice is not asked.
  if (LSlice != nullptr && !LSlice->Loading() && LSlice->OnBeforeRemoveSliceFieldFromRegion) {
    bool LAllow = true;
    LSlice->OnBeforeRemoveSliceFieldFromRegion(GetMeasure(AMeasureIndex)->Name(), rf_CapFacts,
                                               LAllow);
    if (!LAllow) return;
  }
  InSliceBracket(LSlice, {chs_CapMeasures}, [&] {
    // Top N rules ranking by the measure go off before it goes.
    if (LSlice != nullptr && LSlice->TopNs() != nullptr)
      LSlice->TopNs()->MeasureRemoved(GetMeasure(AMeasureIndex));
    // Must stay last: it frees the measure whose pointer TopNs has just been given.
    DoDelete(AMeasureIndex);
  });
}

void TfcxMeasuresContainer::DeleteMeasures() {
  InSliceBracket(Slice(), {chs_CapMeasures}, [&] {
    // Going backwards keeps the indexes still to come valid, also when the handler refuses one: if
    // measure 1 of 0..2 is refused, 2 and 0 are deleted and 1 stays. Each call asks the handler
    // for itself and opens a bracket inside this one.
    for (int I = Count() - 1; I >= 0; --I) DeleteMeasure(I);
    if (TfcxSlice* LSlice = Slice())
      for (TfcxAxisContainer* LAxis : {LSlice->XAxisContainer(), LSlice->YAxisContainer()})
        if (LAxis->DefaultTypeSort() == md_tsa_ByTotalValue ||
            LAxis->DefaultTypeSort() == md_tsa_BySelected)
          LAxis->SetDefaultTypeSort(md_tsa_ByAxisValue);
    RebuildMeasuresLevel();
  });
}

TfcxChangesInSlice TfcxMeasuresContainer::HoldingAxisChange() const {
  // PlacementChange alone would answer chs_Page for measures on the page; a new order of the
  // measures reports a placement change only for an axis.
  if (!InAxis()) return {};
  return PlacementChange(FContainer);
}

bool TfcxMeasuresContainer::MoveMeasure(int AFromIndex, int AToIndex) {
  if (AFromIndex < 0 || AFromIndex >= Count() || AToIndex < 0 || AToIndex >= Count() ||
      AFromIndex == AToIndex)
    return false;
  TfcxSlice* LSlice = Slice();
  // Works without a slice too: the early return further down leaves just the lambda, and the
  // method still answers true.
  InSliceBracket(LSlice, TfcxChangesInSlice{chs_Fact} | HoldingAxisChange(), [&] {
    FMeasureFields.Move(AFromIndex, AToIndex);
    // Highlight statistics know their measure by its index.
    for (int I = 0; I < Count(); ++I) GetMeasure(I)->Computation().HighlightStatistics.reset();
    // The cells may be missing, so both indexes are checked against the computed entries and not
    // against the measure list.
    if (AFromIndex < static_cast<int>(FComputed.Measures.size()) &&
        AToIndex < static_cast<int>(FComputed.Measures.size())) {
      // AToIndex is the index in the finished list, so it is used unchanged after the erase:
      // moving 0 to 2 in A B C D leaves B C D and then gives B C A D. The list, the cells and the
      // axis states must all follow this same reading, or measures would show each other's values.
      TfcxMeasureCellsOf LMoved = std::move(FComputed.Measures[AFromIndex]);
      FComputed.Measures.erase(FComputed.Measures.begin() + AFromIndex);
      FComputed.Measures.insert(FComputed.Measures.begin() + AToIndex, std::move(LMoved));
    }
    if (auto* LAxis = dynamic_cast<TfcxAxisContainer*>(FContainer))
      LAxis->MoveMeasureStates(AFromIndex, AToIndex);
    if (LSlice == nullptr) return;
    // The selected measure of each axis follows the list.
    for (TfcxAxisContainer* LAxis : {LSlice->XAxisContainer(), LSlice->YAxisContainer()}) {
      // Moving 0 to 2 turns a selection of 0 into 2, 1 into 0 and 2 into 1, and leaves 3 alone.
      // Moving 2 to 0 turns 2 into 0, 0 into 1 and 1 into 2. The same measure thus stays selected,
      // though its index changes.
      int LSelected = LAxis->SelectedMeasureIndex();
      if (LSelected == AFromIndex)
        LSelected = AToIndex;
      else if (AFromIndex < LSelected && LSelected <= AToIndex)
        --LSelected;
      else if (AToIndex <= LSelected && LSelected < AFromIndex)
        ++LSelected;
      LAxis->SetSortSelection(LAxis->SelectedLevelIndex(), LAxis->SelectedIndexInLevel(),
                              LSelected, LAxis->SelectedAdditionalTotalIndex());
    }
  });
  return true;
}

void TfcxMeasuresContainer::SetVisibility(
    const std::function<bool(const TfcxMeasureField&)>& AVisible) {
  // The bracket's own set is empty; it is there to hold the single SetVisible calls together.
  // AVisible is asked about each measure just before that measure is set, so InverseVisible sees
  // its old state.
  InSliceBracket(Slice(), {}, [&] {
    for (int I = 0; I < Count(); ++I) GetMeasure(I)->SetVisible(AVisible(*GetMeasure(I)));
  });
}

void TfcxMeasuresContainer::InverseVisible() {
  SetVisibility([](const TfcxMeasureField& AMeasure) { return !AMeasure.Visible(); });
}

void TfcxMeasuresContainer::SetAllVisible() {
  SetVisibility([](const TfcxMeasureField&) { return true; });
}

void TfcxMeasuresContainer::SetNoneVisible() {
  SetVisibility([](const TfcxMeasureField&) { return false; });
}

// There is no work to do: closing the bracket with chs_CapMeasures is the whole request. Calculate
// is not called here, and without a slice nothing happens.
void TfcxMeasuresContainer::Recalculate() { InSliceBracket(Slice(), {chs_CapMeasures}, [] {}); }

void TfcxMeasuresContainer::ClearMeasures() {
  // Has to come first, because ClearCells also walks the measures to empty their own computation
  // state.
  ClearCells();
  FMeasureFields.Clear();
}

int TfcxMeasuresContainer::IndexOfMeasure(const TfcxString& AName) const {
  // With repeated names the lowest index wins.
  for (int I = 0; I < FMeasureFields.Count(); ++I)
    if (fcxCompareText(FMeasureFields.GetItem(I)->Name(), AName) == 0) return I;
  return -1;
}

// ---- caption and sizes ----

TfcxString TfcxMeasuresContainer::Caption() const {
  // The default text is looked up on each call and never stored, so it follows the resources in
  // force at that moment.
  return FCaption.empty() ? fcxGetResources().Get("sMeasures") : FCaption;
}

void TfcxMeasuresContainer::SetCaption(const TfcxString& AValue) {
  // Storing the default as empty also serves the XML round trip: SaveToXML writes the resolved
  // text, and loading it under the same resources turns it back into "none set".
  FCaption = AValue == fcxGetResources().Get("sMeasures") ? TfcxString() : AValue;
}

int TfcxMeasuresContainer::CaptionWidth() const {
  if (FCaptionWidth != 0 || Slice() == nullptr) return FCaptionWidth;
  return Slice()->DefaultColWidth();
}

void TfcxMeasuresContainer::SetCaptionWidth(int AValue) {
  TfcxSlice* LSlice = Slice();
  // With a default of 80, setting 80 stores 0 and CaptionWidth() answers 80; should the default
  // become 100, the caption follows to 100. This is done before the comparison, so setting the
  // default again while 0 is stored is no change.
  if (LSlice != nullptr && AValue == LSlice->DefaultColWidth()) AValue = 0;
  if (AValue == FCaptionWidth) return;
  InSliceBracket(LSlice, {}, [&] {
    // SetWidth, when it is reached, opens its own bracket with chs_YWidth inside this one, which
    // is how an otherwise empty change set still reports the new width.
    FCaptionWidth = AValue;
    if (LSlice != nullptr && FContainer != nullptr && FContainer->Region() == rf_CapYAx &&
        LSlice->SyncronizeYFieldsWidth())
      SetWidth(AValue);
  });
}

void TfcxMeasuresContainer::SetWidth(int AValue) {
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr && AValue == LSlice->DefaultColWidth()) AValue = 0;
  if (AValue == FWidth) return;
  InSliceBracket(LSlice, {chs_YWidth}, [&] { FWidth = AValue; });
}

void TfcxMeasuresContainer::SetHeight(int AValue) {
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr && AValue == LSlice->DefaultRowHeight()) AValue = 0;
  if (AValue == FHeight) return;
  InSliceBracket(LSlice, {chs_XHeight}, [&] { FHeight = AValue; });
}

// ---- XML ----

void TfcxMeasuresContainer::SaveToXML(TrpXMLItem& AItem) const {
  TfcxSliceContainer::SaveToXML(AItem);
  AItem.SetProp("caption", Caption());
  // The effective width is written, not the stored 0. On loading, SetCaptionWidth turns it back
  // into 0 if the slice's default is still the same.
  AItem.SetPropAsInteger("CaptionWidth", CaptionWidth());
  const TfcxRegionOfField LRegion = FContainer != nullptr ? FContainer->Region() : rf_None;
  // The page and a missing container both write an empty region, which LoadFromXML takes as "leave
  // the measures where they are".
  AItem.SetProp("Region", LRegion == rf_CapXAx ? "X" : LRegion == rf_CapYAx ? "Y" : "");
  AItem.SetPropAsInteger("Position", FPosition);
  FMeasureFields.SaveToXML(AItem);
}

void TfcxMeasuresContainer::LoadFromXML(const TrpXMLItem& AItem) {
  TfcxSliceContainer::LoadFromXML(AItem);
  if (AItem.PropExists("caption")) SetCaption(AItem.GetProp("caption"));
  if (AItem.PropExists("CaptionWidth"))
    SetCaptionWidth(AItem.GetPropAsInteger("CaptionWidth", CaptionWidth()));
  // Loading appends to the measures already there, so the old count is needed to tell how many
  // came in.
  const int LBefore = Count();
  FMeasureFields.LoadFromXML(AItem);
  // Computed entries grow by the number of new measures, for example from 2 to 5 when 3 are
  // loaded, so that indexes in the list and in FComputed.Measures keep matching. With nothing
  // computed the vector stays empty.
  if (!FComputed.Measures.empty())
    FComputed.Measures.resize(FComputed.Measures.size() + static_cast<size_t>(Count() - LBefore));
  if (TfcxSlice* LSlice = Slice()) {
    const std::string LRegion = AItem.GetProp("Region");
    if (LRegion == "X") MoveToContainer(LSlice->XAxisContainer());
    if (LRegion == "Y") MoveToContainer(LSlice->YAxisContainer());
  }
  // Comes last because SetPosition cuts the value to the field count of the container the measures
  // stand in by now. Before the move it would be measured against the wrong one.
  if (AItem.PropExists("Position")) SetPosition(AItem.GetPropAsInteger("Position", FPosition));
}

// ---- cells ----

void TfcxMeasuresContainer::ClearCells() {
  // Computed data lives in two places, the shared FComputed and the Computation() of each measure,
  // and both must go together, or ranks and statistics would outlive the cells they were taken
  // from.
  FComputed.Clear();
  for (int I = 0; I < FMeasureFields.Count(); ++I) GetMeasure(I)->Computation().Clear();
}

void TfcxMeasuresContainer::RefreshDerivedValues() {
  // Ranks read while the cells were computed saw intermediate values.
  for (int I = 0; I < Count(); ++I) {
    // Ranks and HasRanks are dropped together so that ComputeRanks starts again and does not keep
    // the old result. Ranks are rebuilt at once only for measures displayed as a rank; the
    // statistics are just dropped.
    TfcxMeasureComputation& LState = GetMeasure(I)->Computation();
    LState.Ranks.reset();
    LState.HasRanks = false;
    LState.HighlightStatistics.reset();
    if (fcxIsRankDisplay(GetMeasure(I)->DisplayAs())) ComputeRanks(I);
  }
}

void TfcxMeasuresContainer::Calculate() {
  // The calculator is a temporary that writes straight into FComputed, so the result stays after
  // it is gone. Clearing first means that a run cut short by an exception leaves no cells of the
  // previous one.
  ClearCells();
  TfcxMeasuresCalc(*this, FComputed).Run();
}

const TfcxMeasureCellsOf* TfcxMeasuresContainer::MeasureCellsAt(int APair,
                                                                int AMeasureIndex) const {
  // The common gate of the cell readers. It checks the pair against Cells alone, while callers use
  // the same pair in Props, AdditionalBase and AdditionalSecond, so those must be at least as long
  // as Cells. A measure whose entry has no cells yet, such as one just inserted, gives nullptr.
  if (FComputed.IsCleared || APair < 0 || AMeasureIndex < 0 ||
      AMeasureIndex >= static_cast<int>(FComputed.Measures.size()))
    return nullptr;
  const TfcxMeasureCellsOf& LCells = FComputed.Measures[AMeasureIndex];
  return APair < static_cast<int>(LCells.Cells.size()) ? &LCells : nullptr;
}

const TfcxMeasurePropInLevels* TfcxMeasuresContainer::GetPropInLevels(int ABaseLevel,
                                                                      int ASecondLevel,
                                                                      int AMeasureIndex) const {
  // PairIndex is asked before anything has checked that cells exist, so it must cope with level
  // pairs that are not built; MeasureCellsAt then rejects the result.
  const int LPair = FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel);
  const TfcxMeasureCellsOf* LCells = MeasureCellsAt(LPair, AMeasureIndex);
  return LCells == nullptr ? nullptr : &LCells->Props[LPair];
}

const TfcxPairCells* TfcxMeasuresContainer::PairCells(int ABaseLevel, int ASecondLevel,
                                                      int AMeasureIndex) const {
  const int LPair = FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel);
  const TfcxMeasureCellsOf* LCells = MeasureCellsAt(LPair, AMeasureIndex);
  return LCells == nullptr ? nullptr : &LCells->Cells[LPair];
}

TfcxCell* TfcxMeasuresContainer::GetCells(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                                          int AIndexInSecondLevel, int AMeasureIndex) const {
  // Two steps: the pair of levels and the measure select a table of cells, then the two node
  // indexes select the cell in it.
  const TfcxPairCells* LCells = PairCells(ABaseLevel, ASecondLevel, AMeasureIndex);
  return LCells == nullptr ? nullptr : LCells->Cell(AIndexInBaseLevel, AIndexInSecondLevel);
}

TfcxCell* TfcxMeasuresContainer::GetBaseAdditionalTotalCells(
    int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel, int AIndexInSecondLevel,
    int AMeasureIndex, int AAdditionalTotalIndex) const {
  const int LPair = FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel);
  const TfcxMeasureCellsOf* LCells = MeasureCellsAt(LPair, AMeasureIndex);
  // An additional total has a cell table of its own, kept per pair beside the plain one, so the
  // node indexes mean the same as in GetCells. AdditionalAt turns an index the pair does not have
  // into nullptr.
  const TfcxPairCells* LTotal =
      LCells == nullptr ? nullptr
                        : AdditionalAt(LCells->AdditionalBase[LPair], AAdditionalTotalIndex);
  return LTotal == nullptr ? nullptr : LTotal->Cell(AIndexInBaseLevel, AIndexInSecondLevel);
}

TfcxCell* TfcxMeasuresContainer::GetSecondAdditionalTotalCells(
    int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel, int AIndexInSecondLevel,
    int AMeasureIndex, int AAdditionalTotalIndex) const {
  const int LPair = FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel);
  const TfcxMeasureCellsOf* LCells = MeasureCellsAt(LPair, AMeasureIndex);
  // The same path as for the base axis, but through AdditionalSecond, the totals belonging to the
  // second axis's level.
  const TfcxPairCells* LTotal =
      LCells == nullptr ? nullptr
                        : AdditionalAt(LCells->AdditionalSecond[LPair], AAdditionalTotalIndex);
  return LTotal == nullptr ? nullptr : LTotal->Cell(AIndexInBaseLevel, AIndexInSecondLevel);
}

int TfcxMeasuresContainer::GetDetailRecordsCount(int ABaseLevel, int ASecondLevel,
                                                 int AIndexInBaseLevel,
                                                 int AIndexInSecondLevel) const {
  // Detail records are kept per pair of levels and not per measure, so MeasureCellsAt cannot guard
  // them; the cleared flag and Built() are tested here before PairIndex is used.
  if (FComputed.IsCleared || !FComputed.LevelPairs.Built()) return 0;
  return FComputed.DetailRecords.Count(FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel),
                                       AIndexInBaseLevel, AIndexInSecondLevel);
}

int TfcxMeasuresContainer::GetDetailRecords(int ABaseLevel, int ASecondLevel,
                                            int AIndexInBaseLevel, int AIndexInSecondLevel,
                                            int ARecIndex) const {
  // The failure value is -1 and not 0, since 0 could be taken for a record number.
  if (FComputed.IsCleared || !FComputed.LevelPairs.Built()) return -1;
  return FComputed.DetailRecords.Record(FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel),
                                        AIndexInBaseLevel, AIndexInSecondLevel, ARecIndex);
}

void TfcxMeasuresContainer::GetDetailRecordList(int ABaseLevel, int ASecondLevel,
                                                int AIndexInBaseLevel, int AIndexInSecondLevel,
                                                std::vector<int32_t>& ARecords) const {
  // Returns without touching ARecords, so a caller gathering several cells into one list keeps
  // what it has so far.
  if (FComputed.IsCleared || !FComputed.LevelPairs.Built()) return;
  FComputed.DetailRecords.AppendRecords(FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel),
                                        AIndexInBaseLevel, AIndexInSecondLevel, ARecords);
}
