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
#include <QGraphicsSimpleTextItem>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The category a pie slice stands for.
constexpr char kChartCategoryProperty[] = "fcxCategory";

QString ChartText(const std::string& AText) { return QString::fromStdString(AText); }

QString ChartValueText(double AValue) { return QLocale().toString(AValue, 'g', 15); }

// A category axis drops a label it already has, so a repeated caption (two measures of one
// name) is told apart by trailing zero-width spaces, which draw nothing.
QStringList UniqueCategories(const std::vector<std::string>& ACategories) {
  QStringList LList;
  QSet<QString> LTaken;
  for (const std::string& LCategory : ACategories) {
    QString LLabel = ChartText(LCategory);
    while (LTaken.contains(LLabel)) LLabel += QChar(0x200B);
    LTaken.insert(LLabel);
    LList.append(LLabel);
  }
  return LList;
}

// Says so when categories were left out.
QString ChartCategoriesTitle(const TfcxChartData& AData) {
  QString LTitle = ChartText(AData.CategoriesTitle);
  if (AData.OmittedCategories > 0)
    LTitle += QString(" (the first %1 of %2)")
                  .arg(AData.Categories.size())
                  .arg(AData.Categories.size() + AData.OmittedCategories);
  return LTitle;
}

struct TChartAxes {
  QBarCategoryAxis* Categories;
  QValueAxis* Values;
};

// Horizontal bars list their categories from the top down, which is the axis upside down.
TChartAxes AddChartAxes(QChart& AChart, const TfcxChartData& AData, bool AHorizontal) {
  auto* LCategories = new QBarCategoryAxis;
  QStringList LLabels = UniqueCategories(AData.Categories);
  if (AHorizontal) std::reverse(LLabels.begin(), LLabels.end());
  LCategories->append(LLabels);
  LCategories->setTitleText(ChartCategoriesTitle(AData));
  auto* LValues = new QValueAxis;
  LValues->setLabelFormat("%.10g");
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

void BuildChartBars(QChart& AChart, const TfcxChartData& AData, const TfcxChartSettings& ASettings) {
  const bool LHorizontal = ASettings.SeriesType == fcst_HorizBar;
  QAbstractBarSeries* LSeries =
      LHorizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                  : static_cast<QAbstractBarSeries*>(new QBarSeries);
  for (size_t S = 0; S < AData.Series.size(); ++S) {
    auto* LSet = new QBarSet(ChartText(AData.Series[S]));
    const int LCount = static_cast<int>(AData.Categories.size());
    for (int K = 0; K < LCount; ++K) {
      const double LValue = AData.Value(static_cast<int>(S), LHorizontal ? LCount - 1 - K : K);
      LSet->append(std::isnan(LValue) ? 0.0 : LValue);
    }
    const QColor LColor = fcxChartColor(fcxChartSeriesColor(ASettings, static_cast<int>(S)));
    LSet->setColor(LColor);
    LSet->setBorderColor(LColor.darker(130));
    LSet->setLabelColor(AChart.titleBrush().color());
    LSeries->append(LSet);
  }
  LSeries->setLabelsVisible(ASettings.LabelsVisible);
  LSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  LSeries->setLabelsPrecision(15);
  AChart.addSeries(LSeries);
  const TChartAxes LAxes = AddChartAxes(AChart, AData, LHorizontal);
  AttachChartAxes(LSeries, LAxes);
  FitValueAxis(*LAxes.Values, AData);
}

// Lines, points and areas: category C at x = C.
void BuildChartXY(QChart& AChart, const TfcxChartData& AData, const TfcxChartSettings& ASettings) {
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
    // An area is closed: a missing value is its floor there. A line or point series just has no
    // point.
    for (size_t C = 0; C < AData.Categories.size(); ++C) {
      const double LValue = AData.Value(static_cast<int>(S), static_cast<int>(C));
      if (!std::isnan(LValue))
        LPoints->append(static_cast<double>(C), LValue);
      else if (ASettings.SeriesType == fcst_Area)
        LPoints->append(static_cast<double>(C), 0.0);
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

// One pie per series, side by side; the legend lists each category once, at its first slice.
void BuildChartPies(QChart& AChart, const TfcxChartData& AData, const TfcxChartSettings& ASettings) {
  const int LCount = static_cast<int>(AData.Series.size());
  const QStringList LCategories = UniqueCategories(AData.Categories);
  std::vector<bool> LInLegend(LCategories.size(), false);
  std::vector<QPieSeries*> LPies;
  for (int S = 0; S < LCount; ++S) {
    auto* LPie = new QPieSeries;
    LPie->setName(ChartText(AData.Series[S]));
    for (int C = 0; C < LCategories.size(); ++C) {
      const double LValue = AData.Value(S, C);
      if (!(LValue > 0)) continue;
      QPieSlice* LSlice = LPie->append(LCategories[C], LValue);
      LSlice->setProperty(kChartCategoryProperty, C);
      const QColor LColor = fcxChartColor(fcxChartSeriesColor(ASettings, C));
      LSlice->setColor(LColor);
      LSlice->setBorderColor(LColor.darker(130));
      if (ASettings.LabelsVisible) LSlice->setLabel(LCategories[C] + ": " + ChartValueText(LValue));
      LSlice->setLabelVisible(ASettings.LabelsVisible);
    }
    LPie->setHorizontalPosition((S + 0.5) / LCount);
    LPie->setPieSize(0.75);
    AChart.addSeries(LPie);
    LPies.push_back(LPie);
    const QList<QLegendMarker*> LMarkers = AChart.legend()->markers(LPie);
    for (int I = 0; I < LMarkers.size() && I < LPie->count(); ++I) {
      const int LCategory = LPie->slices().at(I)->property(kChartCategoryProperty).toInt();
      LMarkers[I]->setVisible(!LInLegend[LCategory]);
      // The legend names the category, whatever the slice's label says of its value.
      LMarkers[I]->setLabel(LCategories[LCategory]);
      LInLegend[LCategory] = true;
    }
  }
  if (LCount < 2) return;
  // Several pies are told apart by the series name under each; the names follow the plot area.
  std::vector<QGraphicsSimpleTextItem*> LNames;
  for (int S = 0; S < LCount; ++S) {
    auto* LName = new QGraphicsSimpleTextItem(ChartText(AData.Series[S]), &AChart);
    LName->setBrush(AChart.titleBrush());
    LNames.push_back(LName);
  }
  // Qt Charts sizes a pie by the smaller side of the plot area; each pie keeps to its share of
  // the width.
  auto LPlace = [LNames, LPies, LCount](const QRectF& APlot) {
    const double LSide = std::min(APlot.width(), APlot.height());
    if (LSide <= 0) return;
    const double LSize = 0.8 * std::min(1.0, APlot.width() / LCount / LSide);
    const double LRadius = LSize * LSide / 2;
    for (int S = 0; S < LCount; ++S) {
      LPies[S]->setPieSize(LSize);
      const QRectF LBox = LNames[S]->boundingRect();
      LNames[S]->setPos(APlot.left() + APlot.width() * (S + 0.5) / LCount - LBox.width() / 2,
                        APlot.center().y() + LRadius + 6);
    }
  };
  QObject::connect(&AChart, &QChart::plotAreaChanged, &AChart, LPlace);
  LPlace(AChart.plotArea());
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
  QString LTitle = ChartText(ASettings.Title);
  if (AData.OmittedSeries > 0)
    LTitle += QString(LTitle.isEmpty() ? "" : "\n") +
              QString("(the first %1 of %2 series)")
                  .arg(AData.Series.size())
                  .arg(AData.Series.size() + AData.OmittedSeries);
  AChart.setTitle(LTitle);
  // Axis and point labels in the user's number format, with digit grouping.
  AChart.setLocalizeNumbers(true);
  AChart.setBackgroundBrush(fcxChartColor(ASettings.BackgroundColor));
  AChart.legend()->setVisible(ASettings.LegendVisible && !AData.Empty());
  AChart.legend()->setAlignment(Qt::AlignBottom);
  if (AData.Empty()) return;
  switch (ASettings.SeriesType) {
    case fcst_Bar:
    case fcst_HorizBar:
      BuildChartBars(AChart, AData, ASettings);
      break;
    case fcst_Line:
    case fcst_Point:
    case fcst_Area:
      BuildChartXY(AChart, AData, ASettings);
      break;
    case fcst_Pie:
      BuildChartPies(AChart, AData, ASettings);
      break;
  }
}
