// Renders the chart of a fixed slice offscreen to PNG (/tmp/chart-*.png) and probes it: the bars
// stand where the chart's own mapping puts their values, in their series colours, and the plot
// area around them is background.
#include <gtest/gtest.h>

#include <QImage>
#include <QtCharts/QBarSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "controls/chart/fcxChart.h"
#include "controls/chart/fcxChartSeriesBuilder.h"
#include "tests/controls/chart/fcxChartTestSlice.h"
#include "tests/controls/support/fcxImageProbe.h"

namespace {

// Colours within a small distance count as the same (antialiasing, rounding).
bool NearColor(QColor A, QColor B) {
  return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) +
             std::abs(A.blue() - B.blue()) <= 24;
}

class fcxChartScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TfcxChartSettings LSettings;
    LSettings.Param = {tcd_ByAxisAxis, ar_ColAxis, 1, ar_RowAxis, 1, 0};  // products by regions
    LSettings.Title = "Quantity by region";
    FChart.SetSettings(LSettings);
    FChart.SetSlice(&F.Slice());
    FChart.resize(800, 500);
    FChart.show();
  }
  // The image position of chart point (x, y) of the first series.
  QPoint At(double X, double Y) {
    const QPointF LScene = FChart.Chart()->mapToPosition(QPointF(X, Y), FChart.Chart()->series()[0]);
    return FChart.View()->mapFromScene(FChart.Chart()->mapToScene(LScene));
  }
  QImage Render(const char* AName) {
    const QImage LImage = FChart.Image();
    LImage.save(QString("/tmp/chart-%1.png").arg(AName));
    return LImage;
  }

  TfcxChartTestSlice F;
  TfcxChart FChart;
};

TEST_F(fcxChartScreenshotTest, BarsStandInThePlotArea) {
  const QImage LImage = Render("bars");
  ASSERT_EQ(LImage.size(), QSize(800, 500));
  // Not blank: the plot area holds white and at least three series colours.
  const QRect LPlot = FChart.View()->mapFromScene(FChart.Chart()->mapToScene(FChart.Chart()->plotArea())).boundingRect();
  ASSERT_TRUE(LPlot.width() > 300 && LPlot.height() > 200) << LPlot.width() << "x" << LPlot.height();
  for (int S = 0; S < 3; ++S) {
    const QColor LColor = fcxChartColor(fcxChartSeriesColor(FChart.Settings(), S));
    int LCount = 0;
    for (int Y = LPlot.top(); Y <= LPlot.bottom(); Y += 2)
      for (int X = LPlot.left(); X <= LPlot.right(); X += 2) LCount += NearColor(LImage.pixelColor(X, Y), LColor);
    EXPECT_GT(LCount, 100) << "series " << S;
  }
  // Products by regions: pear (series 1) is 7 in east (category 0) and 5 in north (category 1),
  // apple (series 0) 3 in south (category 2). A bar set sits in its slot of the category: with
  // three sets of equal width, set k's centre is at category - 1/3 + k/3 (in category units).
  struct TBar {
    int Series;
    int Category;
    double Value;
  } LBars[] = {{1, 0, 7}, {1, 1, 5}, {0, 2, 3}, {2, 1, 1}};
  auto* LSeries = static_cast<QBarSeries*>(FChart.Chart()->series()[0]);
  const double LSlot = LSeries->barWidth() / 3;
  for (const TBar& B : LBars) {
    SCOPED_TRACE(B.Series * 10 + B.Category);
    const double LX = B.Category - LSeries->barWidth() / 2 + LSlot * (B.Series + 0.5);
    const QColor LColor = fcxChartColor(fcxChartSeriesColor(FChart.Settings(), B.Series));
    EXPECT_TRUE(NearColor(LImage.pixelColor(At(LX, B.Value / 2)), LColor));
    EXPECT_TRUE(NearColor(LImage.pixelColor(At(LX, B.Value * 0.9)), LColor));
    // Above the bar's top lies the background of the plot area (or a grid line).
    const QColor LAbove = LImage.pixelColor(At(LX, B.Value + 0.6));
    EXPECT_FALSE(NearColor(LAbove, LColor));
  }
  // The legend names the series below the plot area.
  EXPECT_TRUE(FChart.Chart()->legend()->isVisible());
}

TEST_F(fcxChartScreenshotTest, EveryOtherTypeShowsItsColours) {
  for (TfcxChartSeriesType LType : {fcst_Pie, fcst_HorizBar, fcst_Line, fcst_Area, fcst_Point}) {
    FChart.SetSeriesType(LType);
    const char* LNames[] = {"bar", "line", "point", "area", "pie", "hbar"};
    const QImage LImage = Render(LNames[LType]);
    QColor LColor = fcxChartColor(fcxChartSeriesColor(FChart.Settings(), 1));
    if (LType == fcst_Area) {
      // Areas are filled see-through over white, so that one cannot hide another.
      const auto LBlend = [](int C) { return (C * 170 + 255 * 85) / 255; };
      LColor = QColor(LBlend(LColor.red()), LBlend(LColor.green()), LBlend(LColor.blue()));
    }
    const int LColored = fcxCountPixels(LImage, [&](const QColor& C) { return NearColor(C, LColor); });
    EXPECT_GT(LColored, 150) << LNames[LType];
  }
}

}  // namespace
