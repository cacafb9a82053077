/*
 * Serves a chart's table to Qt item views from its own copy, so later changes in the chart show
 * only after the next SetData.
 */
#include "controls/chart/fcxChartDataModel.h"

#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <cmath>

void TfcxChartDataModel::SetData(const TfcxChartData& AData, std::vector<QColor> AColors,
                                 bool AColorsByCategory) {
  // Data, colours and their direction change inside one reset, so that no view pairs new names
  // with old colours.
  beginResetModel();
  FData = AData;
  FColors = std::move(AColors);
  FColorsByCategory = AColorsByCategory;
  endResetModel();
}

int TfcxChartDataModel::rowCount(const QModelIndex& AParent) const {
  // A valid parent is a cell, and the cells of a table have no children.
  return AParent.isValid() ? 0 : static_cast<int>(FData.Series.size());
}

int TfcxChartDataModel::columnCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : static_cast<int>(FData.Categories.size());
}

QVariant TfcxChartDataModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid()) return {};
  if (ARole == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (ARole != Qt::DisplayRole) return {};
  const double LValue = FData.Value(AIndex.row(), AIndex.column());
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3 and not as
  // 0.30000000000000004.
  return std::isnan(LValue) ? QString() : QLocale().toString(LValue, 'g', 15);
}

QVariant TfcxChartDataModel::headerData(int ASection, Qt::Orientation AOrientation,
                                        int ARole) const {
  const bool LSeries = AOrientation == Qt::Vertical;
  const std::vector<std::string>& LNames = LSeries ? FData.Series : FData.Categories;
  if (ASection < 0 || ASection >= static_cast<int>(LNames.size())) return {};
  if (ARole == Qt::DisplayRole) return QString::fromStdString(LNames[ASection]);
  // The comparison picks the one header that carries colours: the rows when FColorsByCategory is
  // false, the columns when it is true.
  if (ARole == Qt::DecorationRole && LSeries != FColorsByCategory &&
      ASection < static_cast<int>(FColors.size())) {
    QPixmap LSwatch(12, 12);
    LSwatch.fill(FColors[ASection]);
    return QIcon(LSwatch);
  }
  return {};
}
