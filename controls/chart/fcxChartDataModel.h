// The table model of a chart's data: one row per series, one column per category, the values
// as the chart shows them. Headers name the series and categories and carry their colours as
// swatch icons.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "controls/chart/fcxChartData.h"

class TfcxChartDataModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Resets the model. The colours go to the row headers, or to the column headers when
  // AColorsByCategory (a pie colours its categories).
  void SetData(const TfcxChartData& AData, std::vector<QColor> AColors, bool AColorsByCategory);
  const TfcxChartData& Data() const { return FData; }

  int rowCount(const QModelIndex& AParent = {}) const override;
  int columnCount(const QModelIndex& AParent = {}) const override;
  // Display: the value in the user's locale, "" where there is none; aligned right.
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation,
                      int ARole = Qt::DisplayRole) const override;

 private:
  TfcxChartData FData;
  std::vector<QColor> FColors;
  bool FColorsByCategory = false;
};
