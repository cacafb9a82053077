/*
 * Binds a table view to a record set provider that it owns, with a model between the two. Each way
 * of showing records builds its provider and a matching reload function and hands both to Show,
 * which also sets a listener on the components behind them. A change alert runs Reload, which
 * reads the records again inside a model reset and puts back the kept layout; the end of a watched
 * component empties the grid. Column widths live in the provider's columns, so they are applied
 * again after the resets that sorting, hiding and reloading cause.
 */
#include "controls/cubegrid/fcxCubeGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "controls/cubegrid/fcxCubeGridModel.h"
#include "controls/cubegrid/fcxCubeGridSource.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxCubeGrid::TfcxCubeGrid(QWidget* AParent)
    : QTableView(AParent), FModel(new TfcxCubeGridModel(this)) {
  setModel(FModel);
  // Sorting is done by HeaderClicked through the provider's sort keys, not by the view's own
  // sorting.
  setSortingEnabled(false);
  setWordWrap(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Fixed row heights keep the vertical header from measuring a million rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // With a font height of 16 a row is 22 pixels high.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  // The model writes the sort arrows into the header text, which can mark several keys; the
  // built-in indicator marks one section.
  horizontalHeader()->setSortIndicatorShown(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TfcxCubeGrid::HeaderClicked);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TfcxCubeGrid::SectionResized);
  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& AAt) {
            // exec returns when the menu has closed, so the menu outlives the toggles it triggers
            // and is then deleted here.
            std::unique_ptr<QMenu> LMenu = CreateColumnsMenu();
            LMenu->exec(horizontalHeader()->mapToGlobal(AAt));
          });
}

TfcxCubeGrid::~TfcxCubeGrid() {
  // The members go before the child model does, so without this the model would still point to a
  // freed provider.
  FModel->SetProvider(nullptr);
}

void TfcxCubeGrid::Show(std::unique_ptr<TfcxOrderedRecordSetProvider> AProvider,
                        std::vector<TfcxComponent*> AWatched,
                        std::function<void(TfcxOrderedRecordSetProvider&)> AReload) {
  // The order matters: the model lets go first, then the listeners, and only then is the old
  // provider replaced.
  FModel->SetProvider(nullptr);
  FSources.clear();
  FProvider = std::move(AProvider);
  FReload = std::move(AReload);
  // Reload matches columns by field name, so a layout left from other content could hide or sort
  // columns of the new one.
  FLayout.Clear();
  for (TfcxComponent* LWatched : AWatched)
    if (LWatched != nullptr)
      FSources.push_back(std::make_unique<TfcxCubeGridSource>(
          LWatched, [this] { Reload(); },
          // The provider refers to what is going; the sources are freed at the next Show.
          [this] {
            // This function is stored in a source and runs from it; clearing FSources here would
            // destroy it while it is still running.
            FModel->SetProvider(nullptr);
            FProvider.reset();
            FReload = nullptr;
          }));
  FModel->SetProvider(FProvider.get());
  ApplyColumnWidths();
}

void TfcxCubeGrid::ShowCube(TfcxCube* ACube) {
  if (ACube == nullptr) return Clear();
  Show(std::make_unique<TfcxCubeOrderedRecordSetProvider>(ACube), {ACube},
       [ACube](TfcxOrderedRecordSetProvider& AProvider) {
         // The cast holds because Show replaces the provider and its reload function together.
         static_cast<TfcxCubeOrderedRecordSetProvider&>(AProvider).SetCube(ACube);
       });
}

// Both the filter manager and its cube are watched: a change of either reloads the rows, and the
// end of either empties the grid.
void TfcxCubeGrid::ShowFilteredRecords(TfcxFilterManager* AFilterManager) {
  if (AFilterManager == nullptr) return Clear();
  Show(std::make_unique<TfcxFilteredOrderedRecordSetProvider>(AFilterManager),
       {AFilterManager, AFilterManager->Cube()},
       [AFilterManager](TfcxOrderedRecordSetProvider& AProvider) {
         static_cast<TfcxFilteredOrderedRecordSetProvider&>(AProvider).SetFilterManager(
             AFilterManager);
       });
}

void TfcxCubeGrid::ShowCellRecords(TfcxSlice* ASlice, TfcxGridPoint APosition) {
  if (ASlice == nullptr) return Clear();
  auto LProvider = std::make_unique<TfcxDetailOrderedRecordSetProvider>(ASlice);
  // Set before Show, so that the model's first reset already finds the cell's records.
  LProvider->SetPosition(APosition);
  // After a change of the slice the same grid position is read again.
  Show(std::move(LProvider), {ASlice, ASlice->Cube()},
       [APosition](TfcxOrderedRecordSetProvider& AProvider) {
         static_cast<TfcxDetailOrderedRecordSetProvider&>(AProvider).SetPosition(APosition);
       });
}

// Must not be called from a source's callback, since it frees the sources. FLayout may stay, as
// the next Show clears it.
void TfcxCubeGrid::Clear() {
  FModel->SetProvider(nullptr);
  FSources.clear();
  FProvider.reset();
  FReload = nullptr;
}

// AColumn counts visible columns only, unlike the index of SetColumnVisible: with the second of
// three columns hidden, the third is 1 here and 2 there.
void TfcxCubeGrid::SortByColumn(int AColumn, bool AAddKey) {
  FModel->SortByColumn(AColumn, AAddKey);
  ApplyColumnWidths();
}

void TfcxCubeGrid::SetColumnVisible(int AIndex, bool AVisible) {
  if (!FProvider || AIndex < 0 || AIndex >= FProvider->Columns().Count()) return;
  if (FProvider->Columns().GetAbsItem(AIndex)->Visible == AVisible) return;
  // Update is needed although only visibility changes, because a hidden column's key no longer
  // sorts.
  FModel->ChangeProvider([&](TfcxOrderedRecordSetProvider& AProvider) {
    AProvider.Columns().GetAbsItem(AIndex)->Visible = AVisible;
    AProvider.Update();
  });
  ApplyColumnWidths();
}

std::unique_ptr<QMenu> TfcxCubeGrid::CreateColumnsMenu() {
  auto LMenu = std::make_unique<QMenu>(this);
  if (!FProvider) return LMenu;
  const TfcxCubeDataColumns& LColumns = FProvider->Columns();
  for (int I = 0; I < LColumns.Count(); ++I) {
    const TfcxCubeDataColumn& LColumn = *LColumns.GetAbsItem(I);
    QString LCaption = QString::fromStdString(
        LColumn.Field != nullptr ? LColumn.Field->CubeFieldDisplayLabel() : LColumn.FieldName);
    if (LCaption.isEmpty()) LCaption = QString::fromStdString(LColumn.FieldName);
    // Sub-fields stand indented below their field.
    if (LColumn.Field != nullptr && LColumn.Field->Level() > 0)
      LCaption = QString(LColumn.Field->Level() * 4, QLatin1Char(' ')) + LCaption;
    QAction* LAction = LMenu->addAction(LCaption);
    LAction->setCheckable(true);
    // Set before the connection below, so that filling the menu doesn't call SetColumnVisible.
    LAction->setChecked(LColumn.Visible);
    // The last visible column stays.
    LAction->setEnabled(!LColumn.Visible || LColumns.VisibleCount() > 1);
    connect(LAction, &QAction::toggled, this, [this, I](bool AOn) { SetColumnVisible(I, AOn); });
  }
  return LMenu;
}

QString TfcxCubeGrid::SelectionAsText() const {
  if (selectionModel() == nullptr) return {};
  QModelIndexList LRows = selectionModel()->selectedRows();
  if (LRows.isEmpty()) return {};
  // The selection model gives the rows in the order of its selection ranges, not from top to
  // bottom.
  std::sort(LRows.begin(), LRows.end(),
            [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
  QStringList LLines;
  QStringList LCaptions;
  for (int C = 0; C < FModel->columnCount(); ++C)
    if (const TfcxCubeDataColumn* LColumn = FModel->VisibleColumn(C))
      LCaptions << QString::fromStdString(LColumn->Field != nullptr
                                              ? LColumn->Field->CubeFieldDisplayLabel()
                                              : LColumn->FieldName);
  // Two rows under Name and Qty give "Name\tQty\r\nA\t5\r\nB\t7", with no line end after the last
  // row.
  LLines << LCaptions.join(QLatin1Char('\t'));
  for (const QModelIndex& LRow : LRows) {
    QStringList LCells;
    for (int C = 0; C < FModel->columnCount(); ++C)
      LCells << FModel->index(LRow.row(), C).data().toString();
    LLines << LCells.join(QLatin1Char('\t'));
  }
  return LLines.join(QStringLiteral("\r\n"));
}

void TfcxCubeGrid::keyPressEvent(QKeyEvent* AEvent) {
  // Taken before the base class sees the key, as its own copy would put just the current cell on
  // the clipboard.
  if (AEvent->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(SelectionAsText());
    AEvent->accept();
    return;
  }
  QTableView::keyPressEvent(AEvent);
}

void TfcxCubeGrid::Reload() {
  if (!FReload) return;
  FModel->ChangeProvider([this](TfcxOrderedRecordSetProvider& AProvider) {
    // A closed cube has no columns; skipping it keeps the last real layout for when it opens
    // again.
    if (AProvider.Columns().Count() > 0) FLayout.Assign(AProvider.Columns());
    FReload(AProvider);
    // Visibility and width need no new record order, so Update runs only when a sort key or
    // direction was put back.
    if (RestoreLayout(AProvider.Columns())) AProvider.Update();
  });
  ApplyColumnWidths();
}

// Columns match by field name, not position, so they may move. A column without a kept counterpart
// stays as the provider made it.
bool TfcxCubeGrid::RestoreLayout(TfcxCubeDataColumns& AColumns) const {
  bool LSortChanged = false;
  for (int I = 0; I < AColumns.Count(); ++I) {
    TfcxCubeDataColumn& LColumn = *AColumns.GetAbsItem(I);
    for (int K = 0; K < FLayout.Count(); ++K) {
      const TfcxCubeDataColumn& LKept = *FLayout.GetAbsItem(K);
      if (LKept.FieldName != LColumn.FieldName) continue;
      // Compared before the assignments below, which would make both sides equal.
      LSortChanged |= LKept.SortIndex != LColumn.SortIndex ||
                      LKept.SortDirection != LColumn.SortDirection;
      LColumn.Visible = LKept.Visible;
      LColumn.SortIndex = LKept.SortIndex;
      LColumn.SortDirection = LKept.SortDirection;
      LColumn.Width = LKept.Width;
      break;
    }
  }
  return LSortChanged;
}

void TfcxCubeGrid::ApplyColumnWidths() {
  // The columns keep their widths: a reset of the model would give every section the default.
  FApplyingWidths = true;
  // A width of 0 or less means none was set, and the section stays at the default. The flag keeps
  // these calls from being recorded by SectionResized.
  for (int C = 0; C < FModel->columnCount(); ++C)
    if (const TfcxCubeDataColumn* LColumn = FModel->VisibleColumn(C); LColumn && LColumn->Width > 0)
      setColumnWidth(C, LColumn->Width);
  FApplyingWidths = false;
}

void TfcxCubeGrid::HeaderClicked(int ASection) {
  SortByColumn(ASection, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
}

void TfcxCubeGrid::SectionResized(int ASection, int, int ANewSize) {
  if (FApplyingWidths) return;
  // Stored on the provider's column, from where Reload copies it into the layout.
  if (TfcxCubeDataColumn* LColumn = FModel->VisibleColumn(ASection)) LColumn->Width = ANewSize;
}
