#include "workbench/windows/tsrSliceGridBinder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "controls/grid/fcxSliceGrid.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"
#include "workbench/documents/tsrSliceGridSettings.h"

namespace {

class tsrSliceGridBinderTest : public ::testing::Test {
 protected:
  tsrSliceGridBinderTest() {
    FSlice.SetCube(&FCube.Cube());
    FGrid.SetSlice(&FSlice);
  }
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
  TfcxSliceGrid FGrid;
  TtsrSliceGridSettings FSettings;
};

// Binding hands the document's settings to the grid; unset header colours keep the styles'.
TEST_F(tsrSliceGridBinderTest, BindingAppliesTheSettings) {
  const TColor LCells = FGrid.Styles().HeaderCells().FillColor();
  FSettings.SetColor(fcxRGB(250, 250, 240));
  FSettings.SetShowCaptionZone(false);
  FSettings.SetHeaderAreaColor(fcxRGB(1, 2, 3));
  FSettings.SetDefaultColWidth(140);
  QSignalSpy LSpy(&FGrid, &TfcxSliceGrid::Changed);
  TtsrSliceGridBinder LBinder(FGrid, FSettings);
  EXPECT_EQ(FGrid.Styles().DataCells().FillColor(), fcxRGB(250, 250, 240));
  EXPECT_EQ(FGrid.Styles().HeaderArea().FillColor(), fcxRGB(1, 2, 3));
  EXPECT_EQ(FGrid.Styles().HeaderCells().FillColor(), LCells);
  EXPECT_FALSE(FGrid.ShowCaptionZone());
  EXPECT_EQ(FSlice.DefaultColWidth(), 140);
  // Applying wrote nothing back: the settings are as they were.
  EXPECT_EQ(FSettings.HeaderCellsColor(), tsrClNone);
  EXPECT_GT(LSpy.count(), 0);
}

// Every change of the grid lands in the settings and counts as one change of the document.
TEST_F(tsrSliceGridBinderTest, GridChangesAreWrittenBack) {
  TtsrSliceGridBinder LBinder(FGrid, FSettings);
  int LChanges = 0;
  LBinder.OnSettingsChanged = [&] { ++LChanges; };
  FGrid.Styles().HeaderCells().SetFillColor(fcxRGB(9, 8, 7));
  EXPECT_EQ(FSettings.HeaderCellsColor(), fcxRGB(9, 8, 7));
  FGrid.SetShowCaptionZone(false);
  EXPECT_FALSE(FSettings.ShowCaptionZone());
  FGrid.SetDefaultColWidth(120);
  EXPECT_EQ(FSettings.DefaultColWidth(), 120);
  FGrid.SetDefaultColWidth(fcxGetDefaultSettings().ColWidth());
  EXPECT_EQ(FSettings.DefaultColWidth(), 0);
  EXPECT_EQ(LChanges, 4);
}

}  // namespace
