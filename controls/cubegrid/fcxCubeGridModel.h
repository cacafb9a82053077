// The table model of a raw-data grid: one row per row of a record set provider, one column per
// visible column of its column list. Rows are answered on demand through the provider's row map,
// so the model costs nothing per record; sorting is the provider's own (its sort keys and record
// index), never a sort of the view. The model refers to its provider, which its owner keeps alive.
#pragma once

#include <functional>

#include <QAbstractTableModel>

#include "cube_store/cube/fcxOrderedRecordSetProvider.h"

class TfcxCubeGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The record number behind a row (an int; -1 for a row the provider no longer has).
  static constexpr int RecordRole = Qt::UserRole + 1;

  explicit TfcxCubeGridModel(QObject* AParent = nullptr);

  // nullptr shows nothing.
  TfcxOrderedRecordSetProvider* Provider() const { return FProvider; }
  void SetProvider(TfcxOrderedRecordSetProvider* AProvider);
  // Runs AChange on the provider (nothing when there is none) and tells the views that rows and
  // columns may all have changed.
  void ChangeProvider(const std::function<void(TfcxOrderedRecordSetProvider&)>& AChange);

  // Sorts by visible column AColumn alone (a column that already is the only key turns its
  // direction; others start ascending), or with AAddKey adds it as the next key (a column that
  // already sorts turns its direction and keeps its place). Nothing outside the columns.
  void SortByColumn(int AColumn, bool AAddKey);
  // No sort keys: rows in the provider's own order.
  void ClearSort();
  // The visible column AColumn; nullptr outside.
  TfcxCubeDataColumn* VisibleColumn(int AColumn) const;

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  // DisplayRole: the provider's caption of the field in the row's record; TextAlignmentRole:
  // numbers and dates to the right; RecordRole.
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  // Columns: the field's label, with an arrow for its sort direction and, when several columns
  // sort, its place among the keys ("Qty ▲2"); rows: their number from 1.
  QVariant headerData(int ASection, Qt::Orientation AOrientation,
                      int ARole = Qt::DisplayRole) const override;

 private:
  TfcxOrderedRecordSetProvider* FProvider = nullptr;
};
