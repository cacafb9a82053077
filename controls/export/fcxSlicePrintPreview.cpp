/*
 * Builds the preview dialog and feeds its pages. The preview widget emits paintRequested whenever
 * it needs them, and PaintPages answers by running the layout's Print on the printer it is handed.
 * Each request therefore measures and splits the table again, which is how a change of orientation
 * reaches the page breaks.
 */
#include "controls/export/fcxSlicePrintPreview.h"

#include <QDialogButtonBox>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "cube_store/base/fcxError.h"

// The layout gets a copy of AOptions, not a moved value, because the window title still reads it
// afterwards.
TfcxSlicePrintPreviewDialog::TfcxSlicePrintPreviewDialog(const TfcxSliceTable& ATable,
                                                         TfcxSlicePrintOptions AOptions,
                                                         QWidget* AParent)
    : QDialog(AParent),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      FLayout(std::make_unique<TfcxSlicePrintLayout>(ATable, AOptions)) {
  setWindowTitle(AOptions.Title.isEmpty() ? tr("Print preview")
                                          : tr("Print preview - %1").arg(AOptions.Title));
  FPrinter->setPageOrientation(QPageLayout::Landscape);
  // The widget has both a parent and a unique_ptr. The member is destroyed before the QDialog base
  // deletes its children, and a dying widget leaves its parent, so it is deleted once.
  FPreview = std::make_unique<QPrintPreviewWidget>(FPrinter.get(), this);
  connect(FPreview.get(), &QPrintPreviewWidget::paintRequested, this,
          &TfcxSlicePrintPreviewDialog::PaintPages);

  auto* LTools = new QToolBar(this);
  LTools->addAction(tr("Fit width"), FPreview.get(), &QPrintPreviewWidget::fitToWidth);
  LTools->addAction(tr("Whole page"), FPreview.get(), &QPrintPreviewWidget::fitInView);
  // The zoom slots take a factor; the lambdas keep its default instead of passing the action's
  // checked flag.
  LTools->addAction(tr("Zoom in"), FPreview.get(), [this] { FPreview->zoomIn(); });
  LTools->addAction(tr("Zoom out"), FPreview.get(), [this] { FPreview->zoomOut(); });
  LTools->addSeparator();
  LTools->addAction(tr("Portrait"), FPreview.get(), &QPrintPreviewWidget::setPortraitOrientation);
  LTools->addAction(tr("Landscape"), FPreview.get(), &QPrintPreviewWidget::setLandscapeOrientation);

  auto* LButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* LPrint = LButtons->addButton(tr("Print"), QDialogButtonBox::AcceptRole);
  connect(LPrint, &QPushButton::clicked, FPreview.get(), &QPrintPreviewWidget::print);
  connect(LButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* LBox = new QVBoxLayout(this);
  LBox->addWidget(LTools);
  LBox->addWidget(FPreview.get(), 1);
  LBox->addWidget(LButtons);
  resize(900, 640);
}

// Defined here because unique_ptr needs the complete QPrinter and QPrintPreviewWidget types to
// delete them.
TfcxSlicePrintPreviewDialog::~TfcxSlicePrintPreviewDialog() = default;

int TfcxSlicePrintPreviewDialog::PageCount() const { return FPreview->pageCount(); }

void TfcxSlicePrintPreviewDialog::PaintPages(QPrinter* APrinter) {
  // No exception may cross Qt's event loop: a preview that cannot paint shows no pages.
  try {
    FLayout->Print(*APrinter);
  } catch (const EfcError&) {
  }
}
