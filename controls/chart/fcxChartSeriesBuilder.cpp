#include "controls/chart/fcxChartSeriesBuilder.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QString ChartText(const std::string& AText) { return QString::fromStdString(AText); }

QString ChartValueText(double AValue) { return QLocale().toString(AValue, 'g', 15); }

// A category axis drops a label it already has, so a repeated caption (two measures of one
// name) is told apart by trailing zero-width spaces, which draw nothing.
QStringList UniqueCategories(const std::vector<std::string>& ACategories) {
  QStringList LList;
  for (const std::string& LCategory : ACategories) {
    QString LLabel = ChartText(LCategory);
    while (LList.contains(LLabel)) LLabel += QChar(0x200B);
    LList.append(LLabel);
  }
  return LList;
}

struct TChartAxes {
  QBarCategoryAxis* Categories;
  QValueAxis* Values;
};

TChartAxes AddChartAxes(QChart& AChart, const TfcxChartData& AData, bool AHorizontal) {
  auto* LCategories = new QBarCategoryAxis;
  LCategories->append(UniqueCategories(AData.Categories));
  LCategories->setTitleText(ChartText(AData.CategoriesTitle));
  auto* LValues = new QValueAxis;
  LValues->setTitleText(ChartText(AData.ValueTitle));
  AChart.addAxis(LCategories, AHorizontal ? Qt::AlignLeft : Qt::AlignBottom);
  AChart.addAxis(LValues, AHorizontal ? Qt::AlignBottom : Qt::AlignLeft);
  return {LCategories, LValues};
}

void AttachChartAxes(QAbstractSeries* ASeries, const TChartAxes& AAxes) {
  ASeries->attachAxis(AAxes.Categories);
  ASeries->attachAxis(AAxes.Values);
}

// The value range of the table, 0 included, widened a little so that no point sits on the edge.
void FitValueAxis(QValueAxis& AAxis, const TfcxChartData& AData) {
  double LMin = 0, LMax = 0;
  for (const std::vector<double>& LRow : AData.Values)
    for (double LValue : LRow)
      if (!std::isnan(LValue)) {
        LMin = std::min(LMin, LValue);
        LMax = std::max(LMax, LValue);
      }
  if (LMin == LMax) LMax = LMin + 1;
  const double LPad = (LMax - LMin) * 0.05;
  AAxis.setRange(LMin < 0 ? LMin - LPad : 0, LMax > 0 ? LMax + LPad : 0);
  AAxis.applyNiceNumbers();
}

void BuildBars(QChart& AChart, const TfcxChartData& AData, const TfcxChartSettings& ASettings) {
  const bool LHorizontal = ASettings.SeriesType == fcst_HorizBar;
  QAbstractBarSeries* LSeries =
      LHorizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                  : static_cast<QAbstractBarSeries*>(new QBarSeries);
  for (size_t S = 0; S < AData.Series.size(); ++S) {
    auto* LSet = new QBarSet(ChartText(AData.Series[S]));
    for (size_t C = 0; C < AData.Categories.size(); ++C) {
      const double LValue = AData.Value(static_cast<int>(S), static_cast<int>(C));
      LSet->append(std::isnan(LValue) ? 0.0 : LValue);
    }
    const QColor LColor = fcxChartColor(fcxChartSeriesColor(ASettings, static_cast<int>(S)));
    LSet->setColor(LColor);
    LSet->setBorderColor(LColor.darker(130));
    LSeries->append(LSet);
  }
  LSeries->setLabelsVisible(ASettings.LabelsVisible);
  LSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  AChart.addSeries(LSeries);
  const TChartAxes LAxes = AddChartAxes(AChart, AData, LHorizontal);
  AttachChartAxes(LSeries, LAxes);
  FitValueAxis(*LAxes.Values, AData);
}

// Lines, points and areas: category C at x = C.
void BuildXY(QChart& AChart, const TfcxChartData& AData, const TfcxChartSettings& ASettings) {
  std::vector<QAbstractSeries*> LAll;
  for (size_t S = 0; S < AData.Series.size(); ++S) {
    const QColor LColor = fcxChartColor(fcxChartSeriesColor(ASettings, static_cast<int>(S)));
    QXYSeries* LPoints = nullptr;
    QAbstractSeries* LSeries = nullptr;
    switch (ASettings.SeriesType) {
      case fcst_Point: {
        auto* LScatter = new QScatterSeries;
        LScatter->setMarkerSize(11);
        LScatter->setBorderColor(LColor.darker(130));
        LPoints = LScatter;
        LSeries = LScatter;
        break;
      }
      case fcst_Area: {
        auto* LArea = new QAreaSeries;
        // The area owns the line it fills under.
        LPoints = new QLineSeries(LArea);
        LArea->setUpperSeries(static_cast<QLineSeries*>(LPoints));
        QColor LFill = LColor;
        LFill.setAlpha(170);
        LArea->setBrush(LFill);
        LArea->setPen(QPen(LColor.darker(120), 2));
        LArea->setPointLabelsVisible(ASettings.LabelsVisible);
        LArea->setPointLabelsFormat("@yPoint");
        LSeries = LArea;
        break;
      }
      default: {
        auto* LLine = new QLineSeries;
        LLine->setPen(QPen(LColor, 3));
        LLine->setPointsVisible(true);
        LPoints = LLine;
        LSeries = LLine;
        break;
      }
    }
    for (size_t C = 0; C < AData.Categories.size(); ++C) {
      const double LValue = AData.Value(static_cast<int>(S), static_cast<int>(C));
      if (!std::isnan(LValue)) LPoints->append(static_cast<double>(C), LValue);
    }
    if (ASettings.SeriesType != fcst_Area) {
      LPoints->setColor(LColor);
      LPoints->setPointLabelsVisible(ASettings.LabelsVisible);
      LPoints->setPointLabelsFormat("@yPoint");
    }
    LSeries->setName(ChartText(AData.Series[S]));
    AChart.addSeries(LSeries);
    LAll.push_back(LSeries);
  }
  const TChartAxes LAxes = AddChartAxes(AChart, AData, false);
  for (QAbstractSeries* LSeries : LAll) AttachChartAxes(LSeries, LAxes);
  FitValueAxis(*LAxes.Values, AData);
}

// One pie per series, side by side; the legend lists the categories once.
void BuildPies(QChart& AChart, const TfcxChartData& AData, const TfcxChartSettings& ASettings) {
  const int LCount = static_cast<int>(AData.Series.size());
  const QStringList LCategories = UniqueCategories(AData.Categories);
  for (int S = 0; S < LCount; ++S) {
    auto* LPie = new QPieSeries;
    LPie->setName(ChartText(AData.Series[S]));
    for (int C = 0; C < LCategories.size(); ++C) {
      const double LValue = AData.Value(S, C);
      if (!(LValue > 0)) continue;
      QPieSlice* LSlice = LPie->append(LCategories[C], LValue);
      const QColor LColor = fcxChartColor(fcxChartSeriesColor(ASettings, C));
      LSlice->setColor(LColor);
      LSlice->setBorderColor(LColor.darker(130));
      if (ASettings.LabelsVisible) LSlice->setLabel(LCategories[C] + ": " + ChartValueText(LValue));
      LSlice->setLabelVisible(ASettings.LabelsVisible);
    }
    LPie->setHorizontalPosition((S + 0.5) / LCount);
    LPie->setPieSize(std::min(0.75, 1.5 / LCount));
    AChart.addSeries(LPie);
    if (S > 0)
      for (QLegendMarker* LMarker : AChart.legend()->markers(LPie)) LMarker->setVisible(false);
  }
}

}  // namespace

QColor fcxChartColor(uint32_t ARgb) {
  return QColor((ARgb >> 16) & 0xFF, (ARgb >> 8) & 0xFF, ARgb & 0xFF);
}

void fcxBuildChartSeries(QChart& AChart, const TfcxChartData& AData,
                         const TfcxChartSettings& ASettings) {
  AChart.removeAllSeries();
  for (QAbstractAxis* LAxis : AChart.axes()) {
    AChart.removeAxis(LAxis);
    std::unique_ptr<QAbstractAxis> LRemoved(LAxis);  // removing gives the axis back to us
  }
  AChart.setTitle(ChartText(ASettings.Title));
  AChart.setBackgroundBrush(fcxChartColor(ASettings.BackgroundColor));
  AChart.legend()->setVisible(ASettings.LegendVisible && !AData.Empty());
  AChart.legend()->setAlignment(Qt::AlignBottom);
  if (AData.Empty()) return;
  switch (ASettings.SeriesType) {
    case fcst_Bar:
    case fcst_HorizBar:
      BuildBars(AChart, AData, ASettings);
      break;
    case fcst_Line:
    case fcst_Point:
    case fcst_Area:
      BuildXY(AChart, AData, ASettings);
      break;
    case fcst_Pie:
      BuildPies(AChart, AData, ASettings);
      break;
  }
}
