// The raw-data grid: a table view of cube records through a record set provider that it owns,
// showing all records of a cube, the records that pass a filter manager, or the records behind
// one cell of a slice. It follows the changes of what it shows and lets go of it when it is
// destroyed. A click on a column header sorts by that column; a shift-click adds the column as a
// further sort key; the header's context menu shows and hides columns; Ctrl+C copies the selected
// rows. Rows are virtual: a million records cost what the visible rows cost.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QMenu>
#include <QTableView>

#include "cube_store/cube/fcxOrderedRecordSetProvider.h"
#include "slice_engine/slice/fcxDetailOrderedRecordSetProvider.h"

class TfcxComponent;
class TfcxCube;
class TfcxCubeGridModel;
class TfcxCubeGridSource;
class TfcxFilterManager;
class TfcxSlice;

class TfcxCubeGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TfcxCubeGrid(QWidget* AParent = nullptr);
  ~TfcxCubeGrid() override;

  // All records of ACube; nullptr shows nothing.
  void ShowCube(TfcxCube* ACube);
  // The records that pass AFilterManager's filters, in record order.
  void ShowFilteredRecords(TfcxFilterManager* AFilterManager);
  // The records behind the measure cell at grid position APosition (X the column) of ASlice;
  // nothing for a position that is no measure cell.
  void ShowCellRecords(TfcxSlice* ASlice, TfcxGridPoint APosition);
  // Nothing shown, nothing referred to.
  void Clear();

  // nullptr while nothing is shown.
  TfcxOrderedRecordSetProvider* Provider() const { return FProvider.get(); }
  TfcxCubeGridModel& Model() const { return *FModel; }
  // What a header click does (AAddKey: with shift); see TfcxCubeGridModel::SortByColumn.
  void SortByColumn(int AColumn, bool AAddKey);
  // Shows or hides the column of provider column AIndex (hidden and visible ones counted);
  // nothing outside the columns. A hidden column keeps its sort key but no longer sorts.
  void SetColumnVisible(int AIndex, bool AVisible);
  // A menu (owned by the caller) with one checkable entry per provider column that shows or
  // hides it; the header's context menu.
  std::unique_ptr<QMenu> CreateColumnsMenu();
  // The selected rows (all rows' cells of the visible columns, in view order) as tab-separated
  // lines under a line of column captions, joined by CR LF; "" without a selection.
  QString SelectionAsText() const;

  // Reads what is shown again (the providers keep a snapshot of the records and their order).
  // Hidden columns, sort keys and widths stay, also across a time without columns (a cube that
  // was closed and opened again).
  void Reload();

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;

 private:
  // Owns AProvider, watches AWatched (each alert: AReload; destruction: Clear).
  void Show(std::unique_ptr<TfcxOrderedRecordSetProvider> AProvider,
            std::vector<TfcxComponent*> AWatched,
            std::function<void(TfcxOrderedRecordSetProvider&)> AReload);
  void ApplyColumnWidths();
  // Gives the columns the visibility, sort and width of the kept layout's columns of the same
  // field; true when a sort key changed.
  bool RestoreLayout(TfcxCubeDataColumns& AColumns) const;
  void HeaderClicked(int ASection);
  void SectionResized(int ASection, int AOldSize, int ANewSize);

  std::unique_ptr<TfcxOrderedRecordSetProvider> FProvider;
  TfcxCubeGridModel* FModel;
  std::vector<std::unique_ptr<TfcxCubeGridSource>> FSources;
  std::function<void(TfcxOrderedRecordSetProvider&)> FReload;
  TfcxCubeDataColumns FLayout;
  bool FApplyingWidths = false;
};
