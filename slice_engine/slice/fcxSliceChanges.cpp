// The close of a slice change bracket: what a set of changes makes the slice recompute, in which
// order, and the alert that follows.
#include <memory>

#include "cube_store/component/fcxAlerts.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

bool Meets(TfcxChangesInSlice AChanges, TfcxChangesInSlice ASet) {
  return !(AChanges & ASet).Empty();
}

bool SortsByMeasures(const TfcxAxisContainer& AAxis) {
  return AAxis.DefaultTypeSort() == md_tsa_ByTotalValue ||
         AAxis.DefaultTypeSort() == md_tsa_BySelected;
}

const TfcxRegionsOfField CAllRegions{rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts};

}  // namespace

// One recomputation: the passes over the slice's pending changes, which they may extend.
class TfcxSlice::TRecomputation {
 public:
  explicit TRecomputation(TfcxSlice& ASlice)
      : FSlice(ASlice), FX(*ASlice.FXAxisContainer), FY(*ASlice.FYAxisContainer) {}

  // The regions the views must redraw.
  TfcxRegionsOfField Run() {
    TfcxChangesInSlice& LChanges = FSlice.FChanges;
    // Compiled before anything computes, so that the cells see the new formulas.
    if (LChanges.Contains(chs_Script)) FSlice.NeedCompile();
    if (FSlice.FTopNs->ActiveCount() > 0 &&
        Meets(LChanges, {chs_CapXAxis, chs_CapYAxis, chs_CapMeasures}))
      LChanges.Include(chs_TopNChanged);
    if (Meets(LChanges,
              {chs_SetCube, chs_SetFilterManager, chs_CubeChanged, chs_FilterManagerChanged})) {
      if (FSlice.Active()) {
        LChanges.Include(chs_Created);
        FSlice.Rebuild();
      } else {
        FSlice.ClearData(false, false);
      }
      return {};
    }
    if (!FSlice.Active()) return {};
    if (FSlice.FClearUnattachedFieldsFilter && FSlice.ResetUnattachedFieldsFilter())
      LChanges.Include(chs_FiltersChanged);
    if (Meets(LChanges, {chs_FiltersChanged, chs_TopNChanged})) return FilterPass();
    return LayoutPass();
  }

 private:
  TfcxChangesInSlice& Changes() { return FSlice.FChanges; }

  TfcxRegionsOfField FilterPass() {
    const bool LOnlyFilters =
        (Changes() - TfcxChangesInSlice{chs_FiltersChanged, chs_TopNChanged}).Empty();
    FSlice.ClearData(true, LOnlyFilters);
    bool LBuildX = Changes().Contains(chs_CapXAxis);
    bool LBuildY = Changes().Contains(chs_CapYAxis);
    FSlice.ResetTopN();
    LBuildX = LBuildX || FX.HasTopNLevel();
    LBuildY = LBuildY || FY.HasTopNLevel();
    if (LBuildX) FSlice.FillSourceTree(FX);
    if (LBuildY) FSlice.FillSourceTree(FY);
    FSlice.OrderSourceTree(FX, LOnlyFilters);
    FSlice.OrderSourceTree(FY, LOnlyFilters);
    SortReset(LOnlyFilters);
    FSlice.BuildLevels(FX, LOnlyFilters);
    FSlice.BuildLevels(FY, LOnlyFilters);
    FSlice.ComputeCells();
    TfcxTopNs& LTopNs = *FSlice.FTopNs;
    if (LTopNs.ActiveCount() > 0) {
      FSlice.ApplyTopN();
      if (!LTopNs.AsFilter()) {
        if (LTopNs.NeedSortXAxis()) FSlice.FillSourceTree(FX);
        if (LTopNs.NeedSortYAxis()) FSlice.FillSourceTree(FY);
      }
      FSlice.OrderSourceTree(FX, LOnlyFilters);
      FSlice.OrderSourceTree(FY, LOnlyFilters);
      SortReset((Changes() - TfcxChangesInSlice{chs_FiltersChanged}).Empty());
      FSlice.BuildLevels(FX, LOnlyFilters);
      FSlice.BuildLevels(FY, LOnlyFilters);
      FSlice.ComputeCells();
    }
    Finish();
    return CAllRegions;
  }

  TfcxRegionsOfField LayoutPass() {
    bool LBuildX = Changes().Contains(chs_CapXAxis);
    bool LBuildY = Changes().Contains(chs_CapYAxis);
    if (LBuildX || LBuildY ||
        Meets(Changes(), {chs_CapMeasures, chs_ExpandXGroup, chs_ExpandYGroup})) {
      // A change of one axis invalidates the other axis's sort by the selected line of this one.
      if (LBuildX || Meets(Changes(), {chs_CapMeasures, chs_ExpandXGroup}))
        FallBack(FY, chs_CapYAxis);
      if (LBuildY || Meets(Changes(), {chs_CapMeasures, chs_ExpandYGroup}))
        FallBack(FX, chs_CapXAxis);
      LBuildX = Changes().Contains(chs_CapXAxis);
      LBuildY = Changes().Contains(chs_CapYAxis);
      // A filtering rule ordered both axes by the records it kept: the first pass needs them all.
      const bool LKeptOrder = FSlice.FTopNs->FiltersRecords();
      FSlice.ResetTopN();
      LBuildX = LBuildX || FX.HasTopNLevel();
      LBuildY = LBuildY || FY.HasTopNLevel();
      RebuildAxis(FX, LBuildX, LKeptOrder, chs_ExpandXGroup);
      RebuildAxis(FY, LBuildY, LKeptOrder, chs_ExpandYGroup);
      FSlice.ComputeCells();
      TfcxTopNs& LTopNs = *FSlice.FTopNs;
      if (LTopNs.ActiveCount() > 0) {
        FSlice.ApplyTopN();
        const bool LSortX = LTopNs.NeedSortXAxis();
        const bool LSortY = LTopNs.NeedSortYAxis();
        if (!LTopNs.AsFilter()) {
          if (LSortX) FSlice.FillSourceTree(FX);
          if (LSortY) FSlice.FillSourceTree(FY);
        }
        ReorderAxis(FX, LBuildX || LSortX || LTopNs.AsFilter(), chs_ExpandXGroup);
        ReorderAxis(FY, LBuildY || LSortY || LTopNs.AsFilter(), chs_ExpandYGroup);
        FSlice.ComputeCells();
      }
      Finish();
    } else {
      LightPass();
    }
    return LayoutRegions();
  }

  // An axis sorted by the selected line of the other axis falls back to its values and is
  // rebuilt with AChange.
  void FallBack(TfcxAxisContainer& AAxis, TfcxChangeInSlice AChange) {
    if (AAxis.DefaultTypeSort() != md_tsa_BySelected) return;
    AAxis.SetDefaultTypeSort(md_tsa_ByAxisValue);
    Changes().Include(AChange);
  }

  void RebuildAxis(TfcxAxisContainer& AAxis, bool ABuild, bool AReorder,
                   TfcxChangeInSlice AExpandGroup) {
    if (ABuild) {
      FSlice.FillSourceTree(AAxis);
      FSlice.OrderSourceTree(AAxis, false);
      FSlice.BuildLevels(AAxis, false);
    } else if (AReorder || Changes().Contains(AExpandGroup)) {
      FSlice.OrderSourceTree(AAxis, false);
      FSlice.BuildLevels(AAxis, false);
    }
  }

  void ReorderAxis(TfcxAxisContainer& AAxis, bool AReorder, TfcxChangeInSlice AExpandGroup) {
    if (AReorder || Changes().Contains(AExpandGroup)) {
      FSlice.OrderSourceTree(AAxis, false);
      FSlice.BuildLevels(AAxis, false);
    }
  }

  // With only the filters changed, the axis sorted by the other's selected line keeps its sort
  // unless that other axis lost its fields; otherwise, unless a layout is being loaded, both
  // fall back.
  void SortReset(bool AOnlyFilters) {
    if (AOnlyFilters) {
      if (FX.Fields().Count() > 0) FSlice.ResetSelectedSort(FY);
      if (FY.Fields().Count() > 0) FSlice.ResetSelectedSort(FX);
    } else if (!Changes().Contains(chs_Load)) {
      FSlice.ResetSelectedSort(FX);
      FSlice.ResetSelectedSort(FY);
    }
  }

  // The end shared by both passes: the loaded selection, the sort by measure values and the
  // visible positions.
  void Finish() {
    if (Changes().Contains(chs_Load)) FSlice.ApplyLoadedSelection();
    if (SortsByMeasures(FX)) FSlice.SortByMeasureValues(FX);
    if (SortsByMeasures(FY)) FSlice.SortByMeasureValues(FY);
    FSlice.FillVisibleNodes(FX);
    FSlice.FillVisibleNodes(FY);
  }

  // Sorting, total positions and axis types only re-sort, refresh and refill.
  void LightPass() {
    if (Changes().Contains(chs_XTypeSort) && SortsByMeasures(FX)) FSlice.SortByMeasureValues(FX);
    if (Changes().Contains(chs_YTypeSort) && SortsByMeasures(FY)) FSlice.SortByMeasureValues(FY);
    if (Meets(Changes(), {chs_XTotalPosition, chs_YTotalPosition, chs_XAxisType, chs_YAxisType}))
      FSlice.RefreshDerivedValues();
    if (Meets(Changes(), {chs_NeedFillVisibleX, chs_ExpandXNode, chs_XSortDirection,
                          chs_XTotalPosition, chs_XTypeSort, chs_XAxisType}))
      FSlice.FillVisibleNodes(FX);
    if (Meets(Changes(), {chs_NeedFillVisibleY, chs_ExpandYNode, chs_YSortDirection,
                          chs_YTotalPosition, chs_YTypeSort, chs_YAxisType}))
      FSlice.FillVisibleNodes(FY);
  }

  TfcxRegionsOfField LayoutRegions() {
    const TfcxChangesInSlice LChanges = Changes();
    TfcxRegionsOfField LRegions;
    if (Meets(LChanges, {chs_ChangeAxis, chs_CapXAxis, chs_NeedFillVisibleX, chs_ExpandXGroup,
                         chs_ExpandXNode, chs_ColWidth, chs_XHeight, chs_XSortDirection,
                         chs_XTotalPosition, chs_XTypeSort, chs_XAxisType}))
      LRegions |= {rf_CapXAx, rf_CapFacts};
    if (Meets(LChanges, {chs_ChangeAxis, chs_CapYAxis, chs_NeedFillVisibleY, chs_ExpandYGroup,
                         chs_ExpandYNode, chs_RowHeight, chs_YWidth, chs_YSortDirection,
                         chs_YTotalPosition, chs_YTypeSort, chs_YAxisType}))
      LRegions |= {rf_CapYAx, rf_CapFacts};
    if (Meets(LChanges, {chs_CapMeasures, chs_MeasuresFieldPosition, chs_Fact}))
      LRegions.Include(rf_CapFacts);
    if (Meets(LChanges, {chs_CapMeasures, chs_XAxis, chs_CapXWidth})) LRegions.Include(rf_CapXAx);
    if (Meets(LChanges, {chs_CapMeasures, chs_YAxis, chs_CapYWidth})) LRegions.Include(rf_CapYAx);
    if (Meets(LChanges, {chs_CapPage, chs_Page, chs_CapPageWidth})) LRegions.Include(rf_Page);
    return LRegions;
  }

  TfcxSlice& FSlice;
  TfcxAxisContainer& FX;
  TfcxAxisContainer& FY;
};

void TfcxSlice::ApplyChanges(TfcxChangesInSlice AChanges) {
  // A close while a recomputation runs is dropped; so is one without an open bracket, which
  // would otherwise unbalance the count.
  if (FChangeSemaphore > 0 || FChangeCount == 0) return;
  FChanges |= AChanges;
  if (--FChangeCount > 0 || FChanges.Empty()) return;
  {
    ++FChangeSemaphore;
    struct TLowerSemaphore {
      int& Semaphore;
      ~TLowerSemaphore() { --Semaphore; }
    } LLower{FChangeSemaphore};
    FSliceTimeStat.Clear();
    // An error leaves the pending changes for the next close to redo.
    const TfcxRegionsOfField LRegions = TRecomputation(*this).Run();
    SendChangeAlert(
        std::make_unique<TfcxSliceChangeAlert>(fcxSliceChangeTypeOf(FChanges), LRegions, FChanges));
    FChanges = {};
  }
  if (OnStopChange) OnStopChange(this);
}

// ---- the steps ----

void TfcxSlice::FillSourceTree(TfcxAxisContainer& AAxis) { AAxis.FillSourceTree(); }

void TfcxSlice::OrderSourceTree(TfcxAxisContainer& AAxis, bool AOnlyFilters) {
  AAxis.OrderSourceTree(AOnlyFilters);
}

void TfcxSlice::BuildLevels(TfcxAxisContainer& AAxis, bool AOnlyFilters) {
  AAxis.BuildLevels(AOnlyFilters);
}

void TfcxSlice::ComputeCells() {
  const uint32_t LStart = fcxGetTickCount();
  FSliceTimeStatStart.DataBuildTime = LStart;
  FMeasuresContainer->Calculate();
  FSliceTimeStat.DataBuildTime += fcxGetTickCount() - LStart;
}

void TfcxSlice::SortByMeasureValues(TfcxAxisContainer& AAxis) { AAxis.SortByMeasureValues(); }

void TfcxSlice::RefreshDerivedValues() {
  FXAxisContainer->RebuildTotalPositions();
  FYAxisContainer->RebuildTotalPositions();
  FMeasuresContainer->RefreshDerivedValues();
}

void TfcxSlice::FillVisibleNodes(TfcxAxisContainer& AAxis) { AAxis.FillVisibleNodes(); }

void TfcxSlice::ResetTopN() { FTopNs->Reset(); }

void TfcxSlice::ApplyTopN() { FTopNs->ApplyMarks(); }

void TfcxSlice::NeedCompile() { FInterpreter->NeedCompile(); }

// ---- the selection after a load ----

void TfcxSlice::ApplyLoadedSelection() {
  if (FSelectedCol >= FXAxisContainer->CellsCount())
    FSelectedCol = FXAxisContainer->CellsCount() - 1;
  if (FSelectedRow >= FYAxisContainer->CellsCount())
    FSelectedRow = FYAxisContainer->CellsCount() - 1;
  if (FSelectedMeasure >= FMeasuresContainer->Count())
    FSelectedMeasure = FMeasuresContainer->Count() - 1;
  if (!FSortSelectionLoaded) {
    // An axis sorted by measure values sorts by the line the other axis has selected.
    auto Hand = [this](const TfcxAxisContainer& ASorted, TfcxAxisContainer& AOther, int ANode,
                       int AAdditionalTotal) {
      if (!SortsByMeasures(ASorted)) return;
      if (ASorted.DefaultTypeSort() == md_tsa_BySelected)
        AOther.SetSortSelection(AOther.GetLevelOf(ANode), AOther.GetIndexInLevel(ANode),
                                FSelectedMeasure, AAdditionalTotal);
      else
        AOther.SetSortSelection(AOther.SelectedLevelIndex(), AOther.SelectedIndexInLevel(),
                                FSelectedMeasure, AOther.SelectedAdditionalTotalIndex());
    };
    Hand(*FXAxisContainer, *FYAxisContainer, FSelectedRow, FSelectedRowAdditionalTotal);
    Hand(*FYAxisContainer, *FXAxisContainer, FSelectedCol, FSelectedColAdditionalTotal);
  }
  FSortSelectionLoaded = false;
}
