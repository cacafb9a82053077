/*
 * Translates between the view's rows and columns and a provider that holds records, columns and
 * sort keys. Cell requests go from the view's row to a record number and then to the provider's
 * text; columns are counted among the visible ones. Changes to the provider run inside a model
 * reset, so the views drop what they knew before they ask again. The owner must set another
 * provider or nullptr before it destroys the current one.
 */
#include "controls/cubegrid/fcxCubeGridModel.h"

#include "cube_store/cube/fcxCubeField.h"

namespace {

TfcxSortDirection CubeGridOpposite(TfcxSortDirection ADirection) {
  return ADirection == fcsd_Asc ? fcsd_Desc : fcsd_Asc;
}

// Keys are numbered from 0, so the count is also the index of the next key. Hidden columns that
// keep a key are counted too.
int CubeGridSortingColumns(const TfcxCubeDataColumns& AColumns) {
  int N = 0;
  for (int I = 0; I < AColumns.Count(); ++I)
    if (AColumns.GetAbsItem(I)->SortIndex >= 0) ++N;
  return N;
}

}  // namespace

TfcxCubeGridModel::TfcxCubeGridModel(QObject* AParent) : QAbstractTableModel(AParent) {}

void TfcxCubeGridModel::SetProvider(TfcxOrderedRecordSetProvider* AProvider) {
  beginResetModel();
  FProvider = AProvider;
  endResetModel();
}

// The whole change lies between the two reset calls, so the views don't read a half-changed
// provider. The reset is sent even without a provider.
void TfcxCubeGridModel::ChangeProvider(
    const std::function<void(TfcxOrderedRecordSetProvider&)>& AChange) {
  beginResetModel();
  if (FProvider != nullptr) AChange(*FProvider);
  endResetModel();
}

TfcxCubeDataColumn* TfcxCubeGridModel::VisibleColumn(int AColumn) const {
  if (FProvider == nullptr || AColumn < 0) return nullptr;
  TfcxCubeDataColumns& LColumns = FProvider->Columns();
  for (int I = 0; I < LColumns.Count(); ++I) {
    TfcxCubeDataColumn* LColumn = LColumns.GetAbsItem(I);
    // AColumn counts down on visible columns only, as the test stops early on hidden ones. With A,
    // hidden B and C, asking for 1 passes A (1 becomes 0), skips B and returns C.
    if (LColumn->Visible && AColumn-- == 0) return LColumn;
  }
  return nullptr;
}

void TfcxCubeGridModel::SortByColumn(int AColumn, bool AAddKey) {
  TfcxCubeDataColumn* LColumn = VisibleColumn(AColumn);
  if (LColumn == nullptr) return;
  ChangeProvider([&](TfcxOrderedRecordSetProvider& AProvider) {
    TfcxCubeDataColumns& LColumns = AProvider.Columns();
    if (AAddKey) {
      if (LColumn->SortIndex >= 0) {
        LColumn->SortDirection = CubeGridOpposite(LColumn->SortDirection);
      } else {
        // With Name as key 0, a shift-click on Qty makes it key 1, ascending; another one turns it
        // to descending and leaves it key 1.
        LColumn->SortIndex = CubeGridSortingColumns(LColumns);
        LColumn->SortDirection = fcsd_Asc;
      }
    } else {
      // Worked out before the loop below clears the keys. A plain click on one of two keys
      // therefore starts ascending, and only a sole key turns round.
      const bool LOnlyKey = LColumn->SortIndex >= 0 && CubeGridSortingColumns(LColumns) == 1;
      const TfcxSortDirection LDirection =
          LOnlyKey ? CubeGridOpposite(LColumn->SortDirection) : fcsd_Asc;
      for (int I = 0; I < LColumns.Count(); ++I) LColumns.GetAbsItem(I)->SortIndex = -1;
      LColumn->SortIndex = 0;
      LColumn->SortDirection = LDirection;
    }
    AProvider.Update();
  });
}

// The directions may stay as they are, because SortByColumn starts a column without a key
// ascending.
void TfcxCubeGridModel::ClearSort() {
  ChangeProvider([](TfcxOrderedRecordSetProvider& AProvider) {
    for (int I = 0; I < AProvider.Columns().Count(); ++I)
      AProvider.Columns().GetAbsItem(I)->SortIndex = -1;
    AProvider.Update();
  });
}

int TfcxCubeGridModel::rowCount(const QModelIndex& AParent) const {
  // A table has no child rows, so a valid parent gets 0.
  return AParent.isValid() || FProvider == nullptr ? 0 : FProvider->RecordCount();
}

int TfcxCubeGridModel::columnCount(const QModelIndex& AParent) const {
  return AParent.isValid() || FProvider == nullptr ? 0 : FProvider->Columns().VisibleCount();
}

QVariant TfcxCubeGridModel::data(const QModelIndex& AIndex, int ARole) const {
  if (FProvider == nullptr || !AIndex.isValid()) return {};
  switch (ARole) {
    case Qt::DisplayRole:
      return QString::fromStdString(
          FProvider->GetText(AIndex.column(), FProvider->GetRowIndex(AIndex.row())));
    case Qt::TextAlignmentRole: {
      const TfcxCubeDataColumn* LColumn = VisibleColumn(AIndex.column());
      // Every type but string goes to the right; a column without a field goes to the left.
      const bool LRight = LColumn != nullptr && LColumn->Field != nullptr &&
                          LColumn->Field->fcxVarType() != fcvtString;
      return static_cast<int>((LRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case RecordRole:
      return FProvider->GetRowIndex(AIndex.row());
    default:
      return {};
  }
}

QVariant TfcxCubeGridModel::headerData(int ASection, Qt::Orientation AOrientation,
                                       int ARole) const {
  if (ARole != Qt::DisplayRole) return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
  if (AOrientation == Qt::Vertical) return ASection + 1;
  const TfcxCubeDataColumn* LColumn = VisibleColumn(ASection);
  if (LColumn == nullptr) return {};
  QString LText = QString::fromStdString(
      LColumn->Field != nullptr ? LColumn->Field->CubeFieldDisplayLabel() : LColumn->FieldName);
  if (LColumn->Field != nullptr && LText.isEmpty())
    LText = QString::fromStdString(LColumn->Field->CubeFieldName());
  // With Name as key 0 and Qty as descending key 1, Qty reads "Qty ▼2"; as the only key it would
  // read "Qty ▼".
  if (LColumn->SortIndex >= 0) {
    LText += LColumn->SortDirection == fcsd_Asc ? QStringLiteral(" \u25B2") : QStringLiteral(" \u25BC");
    if (CubeGridSortingColumns(FProvider->Columns()) > 1) LText += QString::number(LColumn->SortIndex + 1);
  }
  return LText;
}
