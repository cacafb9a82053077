/*
 * Drives a toolbar attached to a chart and checks both directions: the boxes and actions show the
 * chart's settings, and using them changes the chart and the data it draws. The commands run in
 * sequence on one chart, so each expectation builds on the state left by the step before. Copying
 * and saving the image are checked through the clipboard and a temporary folder, with callbacks
 * standing in for the dialogs.
 */
#include "controls/chart/fcxChartToolBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>

#include "controls/chart/fcxChart.h"
#include "controls/chart/fcxChartParamEdit.h"
#include "tests/controls/chart/fcxChartTestSlice.h"

namespace {

class fcxChartToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TfcxChartSettings LSettings;
    LSettings.Param = {tcd_ByAxisMeasures, ar_ColAxis, 0, ar_RowAxis, 1, 0};  // measures by regions
    FChart->SetSettings(LSettings);
    FChart->SetSlice(&F.Slice());
    FChart->resize(400, 300);
    FBar.SetChart(FChart.get());
  }
  const TfcxChartParam& Param() { return FChart->Settings().Param; }

  // The bar goes first, then the chart, then the slice. The pointer lets a test destroy the chart
  // before the bar.
  TfcxChartTestSlice F;
  std::unique_ptr<TfcxChart> FChart = std::make_unique<TfcxChart>();
  TfcxChartToolBar FBar;
};

TEST_F(fcxChartToolBarTest, ShowsTheChartsSettings) {
  EXPECT_EQ(FBar.SeriesTypeBox()->currentIndex(), fcst_Bar);
  EXPECT_EQ(FBar.SeriesSourceBox()->currentText(), "Series by measures");
  // Entry 0 stands for all measures and the two measures follow, so a box index is the measure
  // index plus one: Quantity is 1 and Price is 2.
  ASSERT_EQ(FBar.MeasureBox()->count(), 3);
  EXPECT_EQ(FBar.MeasureBox()->itemText(1), "Quantity");
  EXPECT_EQ(FBar.MeasureBox()->currentIndex(), 0);
  // The series are the measures here, so there are no axis levels to choose for them.
  EXPECT_FALSE(FBar.SeriesLevelsBox()->isEnabled());
  EXPECT_EQ(FBar.CategoryLevelsBox()->value(), 1);
  EXPECT_TRUE(FBar.LegendAction()->isChecked());
  FChart->SetLegendVisible(false);  // a change made elsewhere shows too
  EXPECT_FALSE(FBar.LegendAction()->isChecked());
}

// Each command changes the chart, which draws the slice anew.
TEST_F(fcxChartToolBarTest, CommandsChangeTheChart) {
  FBar.SeriesTypeBox()->setCurrentIndex(fcst_Line);
  EXPECT_EQ(FChart->Settings().SeriesType, fcst_Line);
  FBar.MeasureBox()->setCurrentIndex(2);  // Price alone: an axis against the other axis
  EXPECT_EQ(Param().TypeChartData, tcd_ByAxisAxis);
  EXPECT_EQ(Param().MeasureFieldIndex, 1);
  EXPECT_EQ(FChart->Data().ValueTitle, "Price");
  EXPECT_EQ(FChart->Data().Series, (std::vector<std::string>{"apple", "pear", "plum"}));
  EXPECT_EQ(FBar.SeriesSourceBox()->currentText(), "Series by columns");
  FBar.SwapAction()->trigger();
  EXPECT_EQ(FChart->Data().Series, (std::vector<std::string>{"east", "north", "south"}));
  EXPECT_EQ(FBar.SeriesSourceBox()->currentText(), "Series by rows");
  // With no levels left, the series axis shrinks to its total.
  FBar.SeriesLevelsBox()->setValue(0);
  EXPECT_EQ(FChart->Data().Series, (std::vector<std::string>{"Total"}));
  // Taking the measures as series also sets the measure box back to its first entry, since no
  // single measure is chosen any more.
  FBar.SeriesSourceBox()->setCurrentIndex(fccs_Measures);
  EXPECT_EQ(FBar.MeasureBox()->currentIndex(), 0);
  EXPECT_EQ(FChart->Data().Series, (std::vector<std::string>{"Quantity", "Price"}));
  FBar.LegendAction()->trigger();
  EXPECT_FALSE(FChart->Settings().LegendVisible);
  FBar.LabelsAction()->trigger();
  EXPECT_TRUE(FChart->Settings().LabelsVisible);
}

TEST_F(fcxChartToolBarTest, CopyAndSaveTheImage) {
  // An image left from earlier could otherwise satisfy the size check. The expected size is the
  // one SetUp gives the chart.
  QApplication::clipboard()->clear();
  FBar.CopyImageAction()->trigger();
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(400, 300));

  QTemporaryDir LDir;
  const QString LFile = LDir.filePath("chart.png");
  int LAsked = 0;
  QString LError;
  FBar.OnError = [&](const QString& AText) { LError = AText; };
  // Answers by call: first a null name, which cancels, then a writable file, then a path in a
  // folder that was never created. The order of the three triggers below must match.
  FBar.OnAskImageFileName = [&] {
    ++LAsked;
    return LAsked == 1 ? QString() : LAsked == 2 ? LFile : LDir.filePath("missing/chart.png");
  };
  FBar.SaveImageAction()->trigger();  // cancelled
  EXPECT_FALSE(QFile::exists(LFile));
  FBar.SaveImageAction()->trigger();
  EXPECT_EQ(QImage(LFile).size(), QSize(400, 300));
  EXPECT_TRUE(LError.isEmpty());
  FBar.SaveImageAction()->trigger();  // a folder that does not exist
  EXPECT_TRUE(LError.startsWith("Cannot save the chart image to")) << LError.toStdString();
  // The failed save leaves nothing behind; the one file is from the second trigger.
  EXPECT_EQ(QDir(LDir.path()).entryList(QDir::Files), QStringList{"chart.png"});
}

TEST_F(fcxChartToolBarTest, WithoutChartTheCommandsAreOff) {
  // The bar is still attached at this point, so it has to notice the destruction by itself and
  // disable its controls.
  FChart.reset();
  EXPECT_EQ(FBar.Chart(), nullptr);
  EXPECT_FALSE(FBar.SwapAction()->isEnabled());
  EXPECT_FALSE(FBar.SeriesTypeBox()->isEnabled());
}

}  // namespace
