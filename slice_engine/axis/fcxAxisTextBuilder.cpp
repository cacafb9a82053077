#include "slice_engine/axis/fcxAxisTextBuilder.h"

#include <algorithm>
#include <tuple>

#include "slice_engine/axis/fcxAxisContainer.h"

namespace {

struct TLine {
  int Cell = 0;
  int Level = -1;
  int Measure = -1;
  int AdditionalTotal = -1;
  // The total line of its node (not a collapsed node's own line).
  bool Total = false;
};

// What a header cell at one level stands for; equal keys on neighbouring lines form one cell.
struct TKey {
  int Kind = 0;  // 0 covered by a cell above, 1 node, 2 total, 3 measure
  int A = 0;
  int B = 0;
  int C = 0;
  bool operator==(const TKey&) const = default;
};

struct THeaderCell {
  int Level, SizeLevel, First, Last;
  TfcxString Text;
};

// The node of ALevel on the path of ACell.
int AncestorIndex(const TfcxAxisContainer& AAxis, int ACell, int ALevel) {
  int LLevel = AAxis.GetLevelOf(ACell);
  int LIndex = AAxis.GetIndexInLevel(ACell);
  while (LLevel > ALevel && LIndex >= 0) {
    LIndex = LLevel == 0 ? 0 : AAxis.NodeParent(LLevel, LIndex);
    --LLevel;
  }
  return LIndex;
}

// A line of a node above the last level is its total line when the node's children show beside
// it (past the node's other lines of the same cell); a collapsed node shows none.
bool IsTotalLine(const TfcxAxisContainer& AAxis, int AVisIndex, int ACell, int ALevel) {
  if (ALevel >= AAxis.LevelCount() - 1) return false;
  const TfcxVisibleAxisNodes& LNodes = AAxis.VisibleAxisNodes();
  auto LChildBeside = [&](int AStep) {
    int V = AVisIndex;
    while (V >= 0 && V < LNodes.Count() && LNodes.GetIndex(V) == ACell) V += AStep;
    if (V < 0 || V >= LNodes.Count()) return false;
    const int LOther = LNodes.GetIndex(V);
    return AAxis.GetLevelOf(LOther) > ALevel &&
           AncestorIndex(AAxis, LOther, ALevel) == AAxis.GetIndexInLevel(ACell);
  };
  return LChildBeside(-1) || LChildBeside(1);
}

}  // namespace

void fcxForEachHeaderCell(const TfcxAxisContainer& AAxis, int AStartCell, int AStopCell,
                          const TfcxHeaderCellProc& ADraw) {
  const TfcxVisibleAxisNodes& LNodes = AAxis.VisibleAxisNodes();
  AStartCell = std::max(AStartCell, 0);
  AStopCell = std::min(AStopCell, LNodes.Count() - 1);
  const int LLevels = AAxis.VisibleLevelCount();
  if (AStartCell > AStopCell || LLevels <= 0) return;
  const int LCount = AStopCell - AStartCell + 1;
  std::vector<TLine> LLines(LCount);
  for (int K = 0; K < LCount; ++K) {
    const int V = AStartCell + K;
    TLine& L = LLines[K];
    L.Cell = LNodes.GetIndex(V);
    L.Level = AAxis.GetLevelOf(L.Cell);
    L.Measure = LNodes.GetMeasureIndex(V);
    L.AdditionalTotal = LNodes.GetAdditionalTotalIndex(V);
    L.Total = IsTotalLine(AAxis, V, L.Cell, L.Level);
  }
  std::vector<int> LAbs(LLevels), LTree(LLevels);
  std::vector<bool> LMeasure(LLevels);
  for (int H = 0; H < LLevels; ++H) {
    LAbs[H] = AAxis.GetIndexOfVisibleLevel(H);
    LMeasure[H] = AAxis.GetLevelInfo(LAbs[H]).IsMeasure;
    LTree[H] = LMeasure[H] ? -1 : AAxis.GetLevelInfoWOMeasures(LAbs[H]);
  }
  // A spanning cell reaches down to the level above the next measures level, else to the last.
  auto LSpanFrom = [&](int H) {
    int E = H + 1;
    while (E < LLevels && !LMeasure[E]) ++E;
    return E - H;
  };
  std::vector<THeaderCell> LCells;
  std::vector<TKey> LKeys(LCount), LPrevious(LCount);
  std::vector<int> LSpan(LCount, 1);
  for (int H = 0; H < LLevels; ++H) {
    for (int K = 0; K < LCount; ++K) {
      const TLine& L = LLines[K];
      TKey LKey;
      LSpan[K] = 1;
      if (LMeasure[H]) {
        LKey = {3, L.Measure, LPrevious[K].Kind * 1000003 + LPrevious[K].A, LPrevious[K].B};
      } else if (L.Level >= LTree[H]) {
        LKey = {1, LTree[H], AncestorIndex(AAxis, L.Cell, LTree[H]), 0};
        if (L.Level == LTree[H] && !L.Total && L.Level < AAxis.LevelCount() - 1)
          LSpan[K] = LSpanFrom(H);  // a collapsed node
      } else if (L.Total && (H == 0 || LMeasure[H - 1] || LTree[H - 1] <= L.Level)) {
        LKey = {2, L.Cell, L.AdditionalTotal, L.Measure};
        LSpan[K] = LSpanFrom(H);
      }
      LKeys[K] = LKey;
    }
    for (int K = 0; K < LCount;) {
      int E = K;
      while (E + 1 < LCount && LKeys[E + 1] == LKeys[K]) ++E;
      if (LKeys[K].Kind != 0)
        LCells.push_back({H, LSpan[K], K, E, AAxis.GetDimCaption(LAbs[H], AStartCell + K)});
      K = E + 1;
    }
    // Levels a spanning cell covers keep its key for the measures level below them.
    for (int K = 0; K < LCount; ++K)
      if (LKeys[K].Kind != 0) LPrevious[K] = LKeys[K];
  }
  std::stable_sort(LCells.begin(), LCells.end(), [](const THeaderCell& L, const THeaderCell& R) {
    return std::make_tuple(L.Last, -L.Level) < std::make_tuple(R.Last, -R.Level);
  });
  for (const THeaderCell& LCell : LCells)
    ADraw(LCell.Level, LCell.SizeLevel, LCell.First, LCell.Last - LCell.First + 1, LCell.Text);
}

TfcxString& TCustomAxisTextBuilder::Line(int AIndex) {
  if (static_cast<int>(FPlainText.size()) <= AIndex) FPlainText.resize(AIndex + 1);
  return FPlainText[AIndex];
}

std::vector<TfcxString> TCustomAxisTextBuilder::BuildText() {
  FPlainText.clear();
  // Every cell of the range is taken: the cells come clipped to it, so an answer to stop only
  // means that the last position is reached.
  fcxForEachHeaderCell(FAxisContainer, FStartCell, FStopCell,
                       [this](int ALevel, int ASizeLevel, int ACell, int ASizeCell,
                              const TfcxString& AText) {
                         DrawCell(ALevel, ASizeLevel, ACell, ASizeCell, AText);
                       });
  for (TfcxString& LLine : FPlainText)
    if (!LLine.empty()) LLine.pop_back();
  return std::move(FPlainText);
}

bool TXAxisPlainTextBuilder::DrawCell(int ALevel, int ASizeLevel, int ACell, int ASizeCell,
                                      const TfcxString& AText) {
  const int P = ACell + FStartCell;
  if (P > FStopCell) return true;
  const int E = std::min(FStopCell - FStartCell, ACell + ASizeCell - 1);
  for (int I = ALevel; I < ALevel + ASizeLevel; ++I) {
    TfcxString& LLine = Line(I);
    if (I == ALevel || FCloneHeaders) LLine += AText;
    LLine += '\t';
    if (E > ACell) LLine.append(static_cast<size_t>(E - ACell), '\t');
  }
  return P >= FStopCell;
}

bool TYAxisPlainTextBuilder::DrawCell(int ALevel, int ASizeLevel, int ACell, int ASizeCell,
                                      const TfcxString& AText) {
  (void)ALevel;
  const int P = ACell + FStartCell;
  if (P <= FStopCell)
    for (int I = ACell; I < ACell + ASizeCell; ++I) {
      TfcxString LPiece = I == ACell || FCloneHeaders ? AText : TfcxString();
      LPiece.append(static_cast<size_t>(ASizeLevel), '\t');
      TfcxString& LLine = Line(I);
      LLine.insert(0, LPiece);
    }
  return P >= FStopCell;
}
