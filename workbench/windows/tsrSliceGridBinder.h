// Binds a pivot grid to the grid settings of a cube document: binding applies the settings to
// the grid, and every change the grid reports is written back into them, so that the document
// keeps what the grid shows. The binder owns neither; both must outlive it.
#pragma once

#include <QMetaObject>
#include <functional>

class TfcxSliceGrid;
class TtsrSliceGridSettings;

class TtsrSliceGridBinder {
 public:
  // Applies ASettings to AGrid, then follows the grid's changes.
  TtsrSliceGridBinder(TfcxSliceGrid& AGrid, TtsrSliceGridSettings& ASettings);
  ~TtsrSliceGridBinder();
  TtsrSliceGridBinder(const TtsrSliceGridBinder&) = delete;
  TtsrSliceGridBinder& operator=(const TtsrSliceGridBinder&) = delete;

  // Settings to grid: Color is the data cells' fill, ShowCaptionZone the caption zone, the header
  // colours the fills of the HeaderArea and HeaderCells styles (tsrClNone leaves the style's),
  // DefaultColWidth the grid's (0 leaves the grid's).
  void ApplyToGrid();
  // Grid to settings, the same values; a column width equal to the engine's default is stored
  // as 0.
  void StoreFromGrid();

  // The grid changed and the settings took it over: the document counts one change.
  std::function<void()> OnSettingsChanged;

 private:
  TfcxSliceGrid& FGrid;
  TtsrSliceGridSettings& FSettings;
  QMetaObject::Connection FConnection;
  bool FApplying = false;
};
