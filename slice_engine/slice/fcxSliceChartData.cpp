// The series a chart shows: an axis against the measures, or an axis against the other axis for
// one measure. The axes are walked depth first in the order the views show them.
#include <functional>
#include <vector>

#include "cube_store/filter/fcxFilterManager.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// Stands as the one path caption of an axis taken with a field count of 0, where the whole axis is
// a single point.
const TfcxString kTotal = "Total";

// A point of a walked axis: the captions from level 0 down to its own level, and the level and
// index that address its node. Level -1 with index 0 addresses the whole axis, the point used when
// the field count is 0.
struct TLeaf {
  std::vector<TfcxString> Path;
  int Level;
  int Index;
};

// The children of a node are taken in the sort tree's order, backwards under a descending field.
bool Descending(const TfcxAxisContainer& AAxis, int ALevel) {
  const TfcxAxisFields& LFields = AAxis.Fields();
  // A level that no region field claims reads as ascending, so the walk keeps the sort tree's
  // order there.
  for (int I = 0; I < LFields.Count(); ++I)
    if (AAxis.GetLevelOfRegionFieldAbs(I) == ALevel) return LFields[I]->SortDirection() == fcsd_Desc;
  return false;
}

// Calls AVisit for every node of level ADepth - 1 with the captions of its path.
void WalkToDepth(const TfcxAxisContainer& AAxis, int ADepth,
                 const std::function<void(const TLeaf&)>& AVisit) {
  // One leaf is reused for the whole walk and overwritten in place, so a visitor that needs it
  // later has to copy it, as LAddSeries does.
  TLeaf LLeaf;
  LLeaf.Path.resize(ADepth);
  std::function<void(int, int)> LWalk = [&](int ALevel, int AIndex) {
    const TfcxAxisTreeNode* LNode = AAxis.AxisTree().Node(ALevel, AIndex);
    // A branch that ends above the wanted depth gives no visit at all.
    if (LNode == nullptr || LNode->IndFirst < 0) return;
    const int LChildLevel = ALevel + 1;
    const int LCount = LNode->IndLast - LNode->IndFirst + 1;
    const bool LDesc = Descending(AAxis, LChildLevel);
    for (int K = 0; K < LCount; ++K) {
      // With three children a descending field asks for positions 2, 1, 0 and an ascending one for
      // 0, 1, 2.
      const int LChild = AAxis.GetSortedChild(ALevel, AIndex, LDesc ? LCount - 1 - K : K);
      if (LChild < 0) continue;
      // Deeper slots may still hold a previous branch's captions, but the recursion rewrites them
      // before the next visit.
      LLeaf.Path[LChildLevel] = AAxis.GetNodeCaption(LChildLevel, LChild);
      if (LChildLevel == ADepth - 1) {
        LLeaf.Level = LChildLevel;
        LLeaf.Index = LChild;
        AVisit(LLeaf);
      } else {
        LWalk(LChildLevel, LChild);
      }
    }
  };
  // The root is level -1, so its children fill slot 0. ADepth has to be at least 1: with 0 the
  // path has no slots and the depth test would not stop the descent, so GetChartData handles 0
  // itself.
  LWalk(-1, 0);
}

}  // namespace

void TfcxSlice::GetChartData(const TfcxChartParam& AChartParam,
                             const TfcxChartDataProc& ADataProc) {
  if (!ADataProc || !Active() || FMeasuresContainer->Container() == nullptr ||
      FFilterManager->GoodRecCount() <= 0 || FMeasuresContainer->IsCleared())
    return;
  TfcxAxisContainer& LX = *FXAxisContainer;
  TfcxAxisContainer& LY = *FYAxisContainer;
  auto LAxisOf = [&](TfcxAxisRegion ARegion) -> TfcxAxisContainer& {
    return ARegion == ar_ColAxis ? LX : LY;
  };
  // The cell of node (ALevel, AIndex) of AAxis against node (AOtherLevel, AOtherIndex).
  auto LValue = [&](const TfcxAxisContainer& AAxis, int ALevel, int AIndex, int AOtherLevel,
                    int AOtherIndex, int AMeasure) {
    // GetMeasureValueXY takes the X level and index before the Y ones, so which container AAxis is
    // decides the argument order.
    if (&AAxis == &LX)
      return GetMeasureValueXY(ALevel, AOtherLevel, -1, -1, AMeasure, AIndex, AOtherIndex);
    return GetMeasureValueXY(AOtherLevel, ALevel, -1, -1, AMeasure, AOtherIndex, AIndex);
  };
  const TfcxTypeChartData LType = AChartParam.TypeChartData;
  if (LType == tcd_ByAxisMeasures || LType == tcd_ByMeasuresAxis) {
    const bool LByAxis = LType == tcd_ByAxisMeasures;
    const TfcxAxisContainer& LAxis =
        LAxisOf(LByAxis ? AChartParam.CategoriesAxis : AChartParam.SeriesAxis);
    const int LDepth = LByAxis ? AChartParam.CategoriesFieldCount : AChartParam.SeriesFieldCount;
    if (LDepth < 0 || LAxis.LevelCount() < LDepth) return;
    std::vector<TfcxString> LCaptions;
    std::vector<int> LMeasures;
    // LCaptions and LMeasures run in parallel: V counts visible measures, while the cell lookup
    // wants the measure's own Index().
    for (int V = 0; V < FMeasuresContainer->VisibleCount(); ++V) {
      const TfcxMeasureField* LMeasure = FMeasuresContainer->GetVisibleMeasures(V);
      LCaptions.push_back(LMeasure->Caption());
      LMeasures.push_back(LMeasure->Index());
    }
    std::vector<rtl::Variant> LValues(LMeasures.size());
    auto LSend = [&](const std::vector<TfcxString>& APath, int ALevel, int AIndex) {
      // LValues is refilled for every node, so its contents hold only until the next send. The
      // other axis is given as level -1, index 0, which is its total.
      for (size_t M = 0; M < LMeasures.size(); ++M)
        LValues[M] = LValue(LAxis, ALevel, AIndex, -1, 0, LMeasures[M]);
      if (LByAxis)
        ADataProc(this, LType, APath, LCaptions, LValues, -1);
      else
        ADataProc(this, LType, LCaptions, APath, LValues, -1);
    };
    if (LDepth == 0)
      LSend({kTotal}, -1, 0);
    else
      WalkToDepth(LAxis, LDepth, [&](const TLeaf& ALeaf) { LSend(ALeaf.Path, ALeaf.Level, ALeaf.Index); });
    return;
  }
  if (LType != tcd_ByAxisAxis || AChartParam.SeriesAxis == AChartParam.CategoriesAxis ||
      AChartParam.MeasureFieldIndex < 0 ||
      AChartParam.MeasureFieldIndex >= FMeasuresContainer->VisibleCount())
    return;
  const TfcxAxisContainer& LSeriesAxis = LAxisOf(AChartParam.SeriesAxis);
  const TfcxAxisContainer& LCategoriesAxis = LAxisOf(AChartParam.CategoriesAxis);
  const int LSeriesDepth = AChartParam.SeriesFieldCount;
  const int LCategoriesDepth = AChartParam.CategoriesFieldCount;
  if (LSeriesDepth < 0 || LCategoriesDepth < 0 || LSeriesAxis.LevelCount() < LSeriesDepth ||
      LCategoriesAxis.LevelCount() < LCategoriesDepth)
    return;
  const int LMeasure =
      FMeasuresContainer->GetVisibleMeasures(AChartParam.MeasureFieldIndex)->Index();
  // Series pass: each series once, with its total over the categories.
  std::vector<TLeaf> LSeries;
  const std::vector<TfcxString> LNoCategory;
  // The position in LSeries is the number the categories pass hands out as K, so this pass has to
  // finish first. The empty category path and the final -1 set a series total apart from a cell.
  auto LAddSeries = [&](const TLeaf& ALeaf) {
    LSeries.push_back(ALeaf);
    const rtl::Variant LTotal = LValue(LSeriesAxis, ALeaf.Level, ALeaf.Index, -1, 0, LMeasure);
    ADataProc(this, tcd_ByAxisAxis, LNoCategory, ALeaf.Path, {&LTotal, 1}, -1);
  };
  if (LSeriesDepth == 0)
    LAddSeries({{kTotal}, -1, 0});
  else
    WalkToDepth(LSeriesAxis, LSeriesDepth, LAddSeries);
  // Categories pass: each category against every series.
  auto LCategory = [&](const TLeaf& ALeaf) {
    // With two series and three categories, the two total calls are followed by six cells numbered
    // 0, 1, 0, 1, 0, 1.
    for (size_t K = 0; K < LSeries.size(); ++K) {
      const rtl::Variant LCell = LValue(LCategoriesAxis, ALeaf.Level, ALeaf.Index,
                                        LSeries[K].Level, LSeries[K].Index, LMeasure);
      ADataProc(this, tcd_ByAxisAxis, ALeaf.Path, LSeries[K].Path, {&LCell, 1},
                static_cast<int32_t>(K));
    }
  };
  if (LCategoriesDepth == 0)
    LCategory({{kTotal}, -1, 0});
  else
    WalkToDepth(LCategoriesAxis, LCategoriesDepth, LCategory);
}
