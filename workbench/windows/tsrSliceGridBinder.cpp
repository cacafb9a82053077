/*
 * Keeps a grid and a settings object in step in both directions. Construction pushes the settings
 * into the grid and then listens to its Changed signal; each later change is copied back and
 * announced through OnSettingsChanged. FApplying marks the time in which the binder itself writes
 * to the grid, so that its own writes are not taken for changes.
 */
#include "workbench/windows/tsrSliceGridBinder.h"

#include "controls/grid/fcxSliceGrid.h"
#include "cube_store/format/fcxDefaultSettings.h"
#include "workbench/documents/tsrSliceGridSettings.h"

TtsrSliceGridBinder::TtsrSliceGridBinder(TfcxSliceGrid& AGrid, TtsrSliceGridSettings& ASettings)
    : FGrid(AGrid), FSettings(ASettings) {
  // Runs before the connection exists; later calls rely on FApplying instead.
  ApplyToGrid();
  FConnection = QObject::connect(&FGrid, &TfcxSliceGrid::Changed, [this] {
    if (FApplying) return;
    StoreFromGrid();
    if (OnSettingsChanged) OnSettingsChanged();
  });
}

// The connected lambda captures this, and the grid outlives the binder, so the link must be cut
// here.
TtsrSliceGridBinder::~TtsrSliceGridBinder() { QObject::disconnect(FConnection); }

void TtsrSliceGridBinder::ApplyToGrid() {
  // The grid reports each value set; they are the settings' own already.
  FApplying = true;
  // Clears the flag on every way out, an exception included; left set, it would make the binder
  // ignore all further changes.
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } LEnd{FApplying};
  TfcxSliceGridStyles& LStyles = FGrid.Styles();
  LStyles.BeginUpdate();
  LStyles.DataCells().SetFillColor(FSettings.Color());
  if (FSettings.HeaderAreaColor() != tsrClNone)
    LStyles.HeaderArea().SetFillColor(FSettings.HeaderAreaColor());
  if (FSettings.HeaderCellsColor() != tsrClNone)
    LStyles.HeaderCells().SetFillColor(FSettings.HeaderCellsColor());
  LStyles.EndUpdate();
  FGrid.SetShowCaptionZone(FSettings.ShowCaptionZone());
  if (FSettings.DefaultColWidth() > 0) FGrid.SetDefaultColWidth(FSettings.DefaultColWidth());
}

void TtsrSliceGridBinder::StoreFromGrid() {
  const TfcxSliceGridStyles& LStyles = FGrid.Styles();
  FSettings.SetColor(LStyles.Items(gsDataCells).FillColor());
  FSettings.SetShowCaptionZone(FGrid.ShowCaptionZone());
  FSettings.SetHeaderAreaColor(LStyles.Items(gsHeaderArea).FillColor());
  FSettings.SetHeaderCellsColor(LStyles.Items(gsHeaderCells).FillColor());
  const int LWidth = FGrid.DefaultColWidth();
  // The counterpart of the > 0 test in ApplyToGrid: if the default were 80, a width of 80 is
  // stored as 0 and one of 120 as 120.
  FSettings.SetDefaultColWidth(LWidth == fcxGetDefaultSettings().ColWidth() ? 0 : LWidth);
}
