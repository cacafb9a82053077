/*
 * Puts a chart's settings on a tool bar and carries the user's edits back to the chart. A
 * control's signal calls a setter of the chart, for the data parameters with an edited copy of the
 * current ones; the chart's Changed and Redrawn signals lead to SyncFromChart, which sets every
 * control from the chart. FSyncing is on during that pass, so that the controls' own change
 * signals are not taken for edits. Without a chart the whole bar is disabled.
 */
#include "controls/chart/fcxChartToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "controls/chart/fcxChart.h"
#include "controls/chart/fcxChartParamEdit.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

QSpinBox* NewChartLevelsBox(QToolBar& ABar, const QString& ACaption, const QString& ATip) {
  ABar.addWidget(new QLabel(ACaption, &ABar));
  auto* LBox = new QSpinBox(&ABar);
  LBox->setRange(0, 16);
  LBox->setToolTip(ATip);
  ABar.addWidget(LBox);
  return LBox;
}

}  // namespace

TfcxChartToolBar::TfcxChartToolBar(QWidget* AParent) : QToolBar(AParent) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  FSeriesType = new QComboBox(this);
  // The item order is the ordinal order of TfcxChartSeriesType, since the index is cast to the
  // enumeration and back; the source box below follows TfcxChartSeriesSource in the same way.
  FSeriesType->addItems({"Bar", "Line", "Point", "Area", "Pie", "Horizontal bar"});
  FSeriesType->setToolTip("Series type");
  addWidget(FSeriesType);
  FSeriesSource = new QComboBox(this);
  FSeriesSource->addItems({"Series by rows", "Series by columns", "Series by measures"});
  FSeriesSource->setToolTip("Which part of the slice gives the series");
  addWidget(FSeriesSource);
  FSwap = addAction("Swap");
  FSwap->setToolTip("Exchange series and categories");
  FMeasure = new QComboBox(this);
  FMeasure->setToolTip("The measure shown");
  FMeasure->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  addWidget(FMeasure);
  FSeriesLevels = NewChartLevelsBox(*this, "Series levels", "Fields of the series axis that make a series");
  FCategoryLevels =
      NewChartLevelsBox(*this, "Category levels", "Fields of the categories axis that make a category");
  addSeparator();
  FLegend = addAction("Legend");
  FLegend->setCheckable(true);
  FLabels = addAction("Labels");
  FLabels->setCheckable(true);
  addSeparator();
  FCopyImage = addAction("Copy");
  FCopyImage->setToolTip("Copy the chart image");
  FSaveImage = addAction("Save PNG");
  FSaveImage->setToolTip("Save the chart image as PNG");

  connect(FSeriesType, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    // The signal also comes when code changes the index, hence the FSyncing test; a combo box
    // without a current item reports -1.
    if (FSyncing || FChart == nullptr || AIndex < 0) return;
    FChart->SetSeriesType(static_cast<TfcxChartSeriesType>(AIndex));
  });
  connect(FSeriesSource, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    if (FSyncing || FChart == nullptr || AIndex < 0) return;
    FChart->SetChartParam(fcxWithSeriesSource(FChart->Settings().Param,
                                              static_cast<TfcxChartSeriesSource>(AIndex)));
  });
  connect(FMeasure, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    if (FSyncing || FChart == nullptr || AIndex < 0) return;
    // Item 0 is "All measures", so the index less one is the measure: item 3 is measure 2, and
    // item 0 gives -1, every measure.
    FChart->SetChartParam(fcxWithChartMeasure(FChart->Settings().Param, AIndex - 1));
  });
  connect(FSeriesLevels, &QSpinBox::valueChanged, this, &TfcxChartToolBar::ApplySeriesLevels);
  connect(FCategoryLevels, &QSpinBox::valueChanged, this, &TfcxChartToolBar::ApplyCategoryLevels);
  connect(FSwap, &QAction::triggered, this, [this] {
    // No FSyncing test is needed: triggered comes from activating the action, while toggled, used
    // below, also follows setChecked.
    if (FChart != nullptr) FChart->SetChartParam(fcxSwappedChartAxes(FChart->Settings().Param));
  });
  connect(FLegend, &QAction::toggled, this, [this](bool AOn) {
    if (!FSyncing && FChart != nullptr) FChart->SetLegendVisible(AOn);
  });
  connect(FLabels, &QAction::toggled, this, [this](bool AOn) {
    if (!FSyncing && FChart != nullptr) FChart->SetLabelsVisible(AOn);
  });
  connect(FCopyImage, &QAction::triggered, this, [this] {
    if (FChart != nullptr) FChart->CopyImageToClipboard();
  });
  connect(FSaveImage, &QAction::triggered, this, &TfcxChartToolBar::SaveImage);
  // With no chart yet, this disables the bar.
  SyncFromChart();
}

void TfcxChartToolBar::SetChart(TfcxChart* AValue) {
  if (AValue == FChart) return;
  // The old chart's connections go first; otherwise its destruction would later clear FChart while
  // it points to the new chart.
  disconnect(FChanged);
  disconnect(FRedrawn);
  disconnect(FDestroyed);
  FChart = AValue;
  if (FChart != nullptr) {
    FChanged = connect(FChart, &TfcxChart::Changed, this, &TfcxChartToolBar::SyncFromChart);
    // The measures of the slice may have changed with its data.
    FRedrawn = connect(FChart, &TfcxChart::Redrawn, this, &TfcxChartToolBar::SyncFromChart);
    // A widget tells of its end before its QPointers clear, with the chart half gone.
    FDestroyed = connect(FChart, &QObject::destroyed, this, [this] {
      // Cleared before the sync, which then only disables the actions and does not touch the dying
      // chart.
      FChart = nullptr;
      SyncFromChart();
    });
  }
  SyncFromChart();
}

void TfcxChartToolBar::SyncFromChart() {
  const bool LEnabled = FChart != nullptr;
  // The combo and spin boxes are covered too, as addWidget wraps each in an action of the bar.
  for (QAction* LAction : actions()) LAction->setEnabled(LEnabled);
  if (!LEnabled) return;
  FSyncing = true;
  const TfcxChartSettings& LSettings = FChart->Settings();
  const TfcxChartParam& LParam = LSettings.Param;
  FSeriesType->setCurrentIndex(LSettings.SeriesType);
  FSeriesSource->setCurrentIndex(fcxChartSeriesSource(LParam));
  QStringList LMeasures{"All measures"};
  if (TfcxSlice* LSlice = FChart->Slice()) {
    const TfcxMeasuresContainer& LContainer = *LSlice->MeasuresContainer();
    for (int V = 0; V < LContainer.VisibleCount(); ++V)
      LMeasures.append(QString::fromStdString(LContainer.GetVisibleMeasures(V)->Caption()));
  }
  const int LMeasure = fcxChartMeasure(LParam);
  // A measure index beyond the slice's measures stays visible as its number.
  for (int V = static_cast<int>(LMeasures.size()) - 1; V <= LMeasure; ++V)
    LMeasures.append(QString("Measure %1").arg(V + 1));
  QStringList LShown;
  for (int I = 0; I < FMeasure->count(); ++I) LShown.append(FMeasure->itemText(I));
  // The list is rebuilt only when its texts differ, which spares the box a clear and refill at
  // each redraw.
  if (LShown != LMeasures) {
    FMeasure->clear();
    FMeasure->addItems(LMeasures);
  }
  FMeasure->setCurrentIndex(LMeasure + 1);
  // A side given by the measures has no field levels: its box is disabled and shows 0. The count
  // in the parameters stays as it was, because FSyncing keeps that 0 from being applied. This has
  // to follow the enabling of all actions above.
  const bool LSeriesAxis = LParam.TypeChartData != tcd_ByAxisMeasures;
  const bool LCategoriesAxis = LParam.TypeChartData != tcd_ByMeasuresAxis;
  FSeriesLevels->setEnabled(LSeriesAxis);
  FSeriesLevels->setValue(LSeriesAxis ? LParam.SeriesFieldCount : 0);
  FCategoryLevels->setEnabled(LCategoriesAxis);
  FCategoryLevels->setValue(LCategoriesAxis ? LParam.CategoriesFieldCount : 0);
  FLegend->setChecked(LSettings.LegendVisible);
  FLabels->setChecked(LSettings.LabelsVisible);
  FSyncing = false;
}

void TfcxChartToolBar::ApplySeriesLevels(int AValue) {
  if (FSyncing || FChart == nullptr) return;
  // Works on a copy, so the chart gets the whole new parameter set through its setter, with the
  // other fields unchanged.
  TfcxChartParam LParam = FChart->Settings().Param;
  LParam.SeriesFieldCount = AValue;
  FChart->SetChartParam(LParam);
}

void TfcxChartToolBar::ApplyCategoryLevels(int AValue) {
  if (FSyncing || FChart == nullptr) return;
  TfcxChartParam LParam = FChart->Settings().Param;
  LParam.CategoriesFieldCount = AValue;
  FChart->SetChartParam(LParam);
}

void TfcxChartToolBar::SaveImage() {
  // The host supplies the file name, and an empty one means that nothing is saved. A failed save
  // is reported only if OnError is set.
  if (FChart == nullptr || !OnAskImageFileName) return;
  const QString LFileName = OnAskImageFileName();
  if (LFileName.isEmpty()) return;
  QString LError;
  if (!FChart->SaveImage(LFileName, &LError) && OnError) OnError(LError);
}
