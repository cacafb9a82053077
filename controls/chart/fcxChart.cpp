/*
 * Draws one slice's data as a chart in two stages: Redraw reads the slice into FData, and Rebuild
 * turns FData and FSettings into a new QChart. The setters for a single setting copy FSettings,
 * change one field and pass the copy to SetSettings, which alone decides whether the slice must be
 * read again and when Changed is emitted. Alerts from the slice do not draw directly but start
 * FRedrawTimer, whose timeout runs Redraw.
 */
#include "controls/chart/fcxChart.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QClipboard>
#include <QGuiApplication>
#include <QSaveFile>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "controls/chart/fcxChartSeriesBuilder.h"
#include "cube_store/component/fcxAlerts.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxChart::TfcxChart(QWidget* AParent)
    : QWidget(AParent), FView(new QChartView(this)) {
  auto* LLayout = new QVBoxLayout(this);
  LLayout->setContentsMargins(0, 0, 0, 0);
  LLayout->addWidget(FView);
  FView->setRenderHint(QPainter::Antialiasing);
  FRedrawTimer.setSingleShot(true);
  // A zero interval fires as soon as the event loop runs again. Starting the timer while it is
  // pending only restarts it, so a burst of alerts still ends in one Redraw.
  FRedrawTimer.setInterval(0);
  connect(&FRedrawTimer, &QTimer::timeout, this, &TfcxChart::Redraw);
  // Drawing once with empty data gives FChart a valid chart before any slice is set.
  Rebuild();
}

TfcxChart::~TfcxChart() {
  // The slice drops this listener while the chart is still whole.
  Destroying();
}

void TfcxChart::SetSlice(TfcxSlice* AValue) {
  if (AValue == FSlice) return;
  if (FSlice != nullptr) FSlice->ListnersManager().RemoveListner(this);
  FSlice = AValue;
  if (FSlice != nullptr) FSlice->ListnersManager().AddListner(this);
  Redraw();
}

void TfcxChart::SetActive(bool AValue) {
  if (AValue == FActive) return;
  FActive = AValue;
  Redraw();
}

void TfcxChart::SetLimits(const TfcxChartLimits& AValue) {
  FLimits = AValue;
  Redraw();
}

void TfcxChart::SetSettings(const TfcxChartSettings& ASettings) {
  if (ASettings == FSettings) return;
  // Compared before FSettings is overwritten, since the old parameters are needed to tell new data
  // from a mere change of looks.
  const bool LNewData = !fcxSameChartParam(ASettings.Param, FSettings.Param);
  FSettings = ASettings;
  if (LNewData)
    Redraw();
  else
    Rebuild();
  emit Changed();
}

void TfcxChart::SetSeriesType(TfcxChartSeriesType AValue) {
  TfcxChartSettings LSettings = FSettings;
  LSettings.SeriesType = AValue;
  SetSettings(LSettings);
}

void TfcxChart::SetChartParam(const TfcxChartParam& AValue) {
  TfcxChartSettings LSettings = FSettings;
  LSettings.Param = AValue;
  SetSettings(LSettings);
}

void TfcxChart::SetTitle(const std::string& AValue) {
  TfcxChartSettings LSettings = FSettings;
  LSettings.Title = AValue;
  SetSettings(LSettings);
}

void TfcxChart::SetLegendVisible(bool AValue) {
  TfcxChartSettings LSettings = FSettings;
  LSettings.LegendVisible = AValue;
  SetSettings(LSettings);
}

void TfcxChart::SetLabelsVisible(bool AValue) {
  TfcxChartSettings LSettings = FSettings;
  LSettings.LabelsVisible = AValue;
  SetSettings(LSettings);
}

void TfcxChart::Redraw() {
  FRedrawTimer.stop();
  FError.clear();
  FData = TfcxChartData();
  if (FActive && FSlice != nullptr) {
    try {
      FData = fcxCollectChartData(*FSlice, FSettings.Param, FLimits);
    } catch (const std::exception& E) {
      FData = TfcxChartData();
      FError = E.what();
    }
  }
  Rebuild();
}

void TfcxChart::Rebuild() {
  // A fresh QChart each time: Qt Charts leaves the drawings of removed axes behind on a chart
  // that changes from axes to pies.
  auto* LChart = new QChart;
  LChart->setAnimationOptions(QChart::NoAnimation);
  fcxBuildChartSeries(*LChart, FData, FSettings);
  // Set after the series are built, so that the error is the title that remains.
  if (!FError.empty()) LChart->setTitle(QString::fromStdString("The chart cannot be drawn: " + FError));
  // QChartView::setChart does not delete the chart it replaces. LOld frees it on leaving this
  // method, when the view and FChart already point to the new one.
  std::unique_ptr<QChart> LOld(FView->chart());  // the view gives the old chart back to us
  FView->setChart(LChart);
  FChart = LChart;
  FView->setFrameShape(FSettings.Border ? QFrame::StyledPanel : QFrame::NoFrame);
  emit Redrawn();
}

QImage TfcxChart::Image() const { return FView->grab().toImage(); }

void TfcxChart::CopyImageToClipboard() const { QGuiApplication::clipboard()->setImage(Image()); }

bool TfcxChart::SaveImage(const QString& AFileName, QString* AError) const {
  // QSaveFile writes to a temporary file and replaces the target only in commit. The chain stops
  // at its first failure, so a failed write never reaches commit and an existing file keeps its
  // old content.
  QSaveFile LFile(AFileName);
  QString LError;
  if (!LFile.open(QIODevice::WriteOnly))
    LError = LFile.errorString();
  else if (!Image().save(&LFile, "PNG"))
    LError = "the image could not be written";
  else if (!LFile.commit())
    LError = LFile.errorString();
  if (LError.isEmpty()) return true;
  if (AError != nullptr) *AError = "Cannot save the chart image to " + AFileName + ": " + LError;
  return false;
}

void TfcxChart::SaveToXML(TrpXMLItem& AItem) { fcxSaveChartSettings(FSettings, AItem); }

// Goes through SetSettings, so loading settings equal to the current ones neither redraws nor
// emits Changed.
void TfcxChart::LoadFromXML(const TrpXMLItem& AItem) { SetSettings(fcxLoadChartSettings(AItem)); }

void TfcxChart::SaveToStream(rtl::TStream& AStream) const {
  fcxSaveChartSettingsToStream(FSettings, AStream);
}

void TfcxChart::LoadFromStream(rtl::TStream& AStream) {
  SetSettings(fcxLoadChartSettingsFromStream(AStream));
}

bool TfcxChart::ExecuteAction(rtl::TBasicAction* AAction) {
  auto* LAction = dynamic_cast<TfcxAction*>(AAction);
  // Only a change alert of type at_Slice concerns the chart; other actions go to the component
  // base class.
  if (LAction == nullptr || LAction->ChangeAlert() == nullptr ||
      LAction->ChangeAlert()->AlertType() != at_Slice)
    return rtl::TComponent::ExecuteAction(AAction);
  FRedrawTimer.start();
  return true;
}

void TfcxChart::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  rtl::TComponent::Notification(AComponent, AOperation);
  if (AOperation == rtl::TOperation::opRemove && AComponent == FSlice) {
    // Cleared before Redraw, which would otherwise read a slice that is being destroyed.
    FSlice = nullptr;
    Redraw();
  }
}
