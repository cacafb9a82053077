#include "workbench/windows/tsrChartBinder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <cmath>
#include <memory>

#include "controls/chart/fcxChart.h"
#include "controls/chart/fcxChartToolBar.h"
#include "platform/base/rtlStreams.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "tests/controls/chart/fcxChartTestSlice.h"
#include "workbench/documents/tsrChartSettings.h"
#include "workbench/documents/tsrCube.h"

namespace {

class tsrChartBinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterChartSettingsClass();
    FSettings.SetActive(true);
    FChart->SetSlice(&F.Slice());
  }

  TfcxChartTestSlice F;
  TtsrChartSettings FSettings;
  std::unique_ptr<TfcxChart> FChart = std::make_unique<TfcxChart>();
};

// Each document series type is drawn as the view's type of that name, and back.
TEST_F(tsrChartBinderTest, SeriesTypesMapBothWays) {
  const std::pair<TtsrChartSeriesType, TfcxChartSeriesType> LPairs[] = {
      {cstBar, fcst_Bar},   {cstLine, fcst_Line}, {cstPoint, fcst_Point},
      {cstArea, fcst_Area}, {cstPie, fcst_Pie},   {cstHorizBar, fcst_HorizBar}};
  TtsrChartBinder LBinder(FSettings, *FChart);
  for (const auto& [LDocument, LView] : LPairs) {
    FSettings.SetSeriesType(LDocument);
    LBinder.SettingsToChart();
    EXPECT_EQ(FChart->Settings().SeriesType, LView);
    FSettings.SetSeriesType(cstBar);
    LBinder.ChartToSettings();
    EXPECT_EQ(FSettings.SeriesType(), LDocument);
  }
}

// Binding shows the document's settings; a change made in the view is written back and counted.
TEST_F(tsrChartBinderTest, KeepsDocumentAndViewInStep) {
  FSettings.ChartParam() = {tcd_ByAxisAxis, ar_ColAxis, 1, ar_RowAxis, 1, 0};
  FSettings.SetTitle("Quantity");
  FSettings.SetLegend(false);
  FSettings.SetColor(0x00336699);  // platform form: blue 0x33, green 0x66, red 0x99
  FSettings.SetView3D(true);
  TtsrChartBinder LBinder(FSettings, *FChart);
  int LChanges = 0;
  LBinder.OnChanged = [&] { ++LChanges; };
  EXPECT_EQ(FChart->Settings().Title, "Quantity");
  EXPECT_FALSE(FChart->Settings().LegendVisible);
  EXPECT_EQ(FChart->Settings().BackgroundColor, 0x996633u);
  EXPECT_EQ(FChart->Data().Series, (std::vector<std::string>{"apple", "pear", "plum"}));
  EXPECT_EQ(LChanges, 0);

  TfcxChartToolBar LBar;
  LBar.SetChart(FChart.get());
  LBar.SwapAction()->trigger();
  LBar.SeriesTypeBox()->setCurrentIndex(fcst_Area);
  LBar.LabelsAction()->trigger();
  EXPECT_EQ(LChanges, 3);
  EXPECT_EQ(FSettings.ChartParam().SeriesAxis, ar_RowAxis);
  EXPECT_EQ(FSettings.SeriesType(), cstArea);
  EXPECT_TRUE(FSettings.Labels());
  EXPECT_EQ(FSettings.Color(), 0x00336699);
  EXPECT_TRUE(FSettings.View3D());  // not the view's to change

  // The document's stream form carries what the view shows into a saved chart and back.
  rtl::TMemoryStream LBytes;
  FSettings.SaveToStream(LBytes);
  TtsrChartSettings LRead;
  LRead.LoadFromStream(LBytes);
  auto LOther = std::make_unique<TfcxChart>();
  LOther->SetSlice(&F.Slice());
  TtsrChartBinder LOtherBinder(LRead, *LOther);
  EXPECT_EQ(LOther->Settings(), FChart->Settings());
  EXPECT_EQ(LOther->Data(), FChart->Data());
  LOther.reset();  // the binder outlives its chart harmlessly
  LOtherBinder.SettingsToChart();
  LOtherBinder.ChartToSettings();
}

// A system colour stays one while the view shows it; the activity follows the document.
TEST_F(tsrChartBinderTest, SystemColourAndActivity) {
  FSettings.SetActive(false);
  TtsrChartBinder LBinder(FSettings, *FChart);
  EXPECT_FALSE(FChart->Active());
  EXPECT_TRUE(FChart->Data().Empty());
  EXPECT_EQ(FSettings.Color(), tsrClWindow);
  FChart->SetTitle("Title");
  EXPECT_EQ(FSettings.Color(), tsrClWindow);
  EXPECT_EQ(FSettings.Title(), "Title");
  FSettings.SetActive(true);
  LBinder.SettingsToChart();
  EXPECT_FALSE(FChart->Data().Empty());
}

// The sample cube document, loaded with the data of its query: its chart settings drive a chart
// over its slice, which draws the slice's values; a saved chart's settings show when loaded.
TEST(tsrChartBinderSample, TheSampleCubesChart) {
  RegisterCubeClasses();
  TtsrCube LDocument;
  ASSERT_TRUE(LDocument.LoadFromFile(std::string(TESSAR_SAMPLE_DIR) + "/sales.wcb"));
  ASSERT_GT(LDocument.Cube().RecordsCount(), 0);
  TfcxChart LChart;
  LChart.SetSlice(&LDocument.Slice());
  TtsrChartBinder LBinder(LDocument.Chart(), LChart);
  int LChanges = 0;
  LBinder.OnChanged = [&] { ++LChanges; };
  TfcxChartParam LParam{tcd_ByAxisMeasures, ar_ColAxis, 0, ar_RowAxis, 1, 0};
  LChart.SetChartParam(LParam);
  EXPECT_EQ(LChanges, 1);
  const TfcxChartData& LData = LChart.Data();
  ASSERT_FALSE(LData.Empty());
  EXPECT_EQ(LData.Categories.size(),
            static_cast<size_t>(LDocument.Slice().YAxisContainer()->LevelNodeCount(0)));
  // The categories add up to the grand total of the first measure.
  double LSum = 0;
  for (size_t C = 0; C < LData.Categories.size(); ++C) LSum += LData.Value(0, static_cast<int>(C));
  const int LMeasure = LDocument.Slice().MeasuresContainer()->GetVisibleMeasures(0)->Index();
  EXPECT_NEAR(LSum, LDocument.Slice().GetMeasureValueXY(-1, -1, -1, -1, LMeasure, 0, 0).AsDouble(),
              1e-6 * std::abs(LSum));
  LChart.resize(900, 500);
  LChart.Image().save("/tmp/chart-sample.png");

  ASSERT_EQ(LDocument.Charts().Count(), 1);
  LDocument.Chart().SetSeriesType(cstPie);
  ASSERT_TRUE(LDocument.SaveChartToCharts(0));
  LChart.SetSeriesType(fcst_Line);
  ASSERT_TRUE(LDocument.LoadChartFromCharts(0));
  LBinder.SettingsToChart();
  EXPECT_EQ(LChart.Settings().SeriesType, fcst_Pie);
  EXPECT_TRUE(fcxSameChartParam(LChart.Settings().Param, LParam));
}

}  // namespace
