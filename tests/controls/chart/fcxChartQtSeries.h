// Reads back what a QChart draws, series by series, as (x, y) points: a bar is (category of its
// axis label, value), in category order, a point of a line, scatter or area is itself, slice k of a pie is (category of its
// label, value).
#pragma once

#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QXYSeries>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using TfcxQtPoints = std::vector<std::pair<double, double>>;

struct TfcxQtSeries {
  std::string Name;
  QAbstractSeries::SeriesType Type;
  TfcxQtPoints Points;
};

inline std::vector<TfcxQtSeries> fcxQtSeries(const QChart& AChart,
                                             const std::vector<std::string>& ACategories) {
  std::vector<TfcxQtSeries> LAll;
  for (QAbstractSeries* LSeries : AChart.series()) {
    if (auto* LBars = qobject_cast<QAbstractBarSeries*>(LSeries)) {
      QStringList LAxis;
      for (QAbstractAxis* A : LSeries->attachedAxes())
        if (auto* LCategories = qobject_cast<QBarCategoryAxis*>(A)) LAxis = LCategories->categories();
      for (QBarSet* LSet : LBars->barSets()) {
        TfcxQtSeries& LOne = LAll.emplace_back();
        LOne.Name = LSet->label().toStdString();
        LOne.Type = LSeries->type();
        // Repeated labels carry trailing zero-width spaces: the n-th repeat is the n-th category
        // of that text.
        for (int K = 0; K < LSet->count(); ++K) {
          double LCategory = -1;
          const QString LLabel = K < LAxis.size() ? LAxis[K] : QString();
          int LRepeat = static_cast<int>(LLabel.count(QChar(0x200B)));
          const std::string LText = QString(LLabel).remove(QChar(0x200B)).toStdString();
          for (size_t C = 0; C < ACategories.size() && LCategory < 0; ++C)
            if (ACategories[C] == LText && LRepeat-- == 0) LCategory = static_cast<double>(C);
          LOne.Points.emplace_back(LCategory, LSet->at(K));
        }
        std::sort(LOne.Points.begin(), LOne.Points.end());
      }
      continue;
    }
    TfcxQtSeries& LOne = LAll.emplace_back();
    LOne.Name = LSeries->name().toStdString();
    LOne.Type = LSeries->type();
    if (auto* LPie = qobject_cast<QPieSeries*>(LSeries)) {
      for (QPieSlice* LSlice : LPie->slices()) {
        const std::string LLabel = LSlice->label().section(": ", 0, 0).toStdString();
        double LCategory = -1;
        for (size_t C = 0; C < ACategories.size(); ++C)
          if (ACategories[C] == LLabel) LCategory = static_cast<double>(C);
        LOne.Points.emplace_back(LCategory, LSlice->value());
      }
      continue;
    }
    const QXYSeries* LXY = qobject_cast<QXYSeries*>(LSeries);
    if (auto* LArea = qobject_cast<QAreaSeries*>(LSeries)) LXY = LArea->upperSeries();
    if (LXY != nullptr)
      for (const QPointF& P : LXY->points()) LOne.Points.emplace_back(P.x(), P.y());
  }
  return LAll;
}

// The labels of the chart's category axis, "" when it has none.
inline std::vector<std::string> fcxQtCategories(const QChart& AChart) {
  std::vector<std::string> LLabels;
  for (QAbstractAxis* LAxis : AChart.axes())
    if (auto* LCategories = qobject_cast<QBarCategoryAxis*>(LAxis))
      for (const QString& LLabel : LCategories->categories()) LLabels.push_back(LLabel.toStdString());
  return LLabels;
}
