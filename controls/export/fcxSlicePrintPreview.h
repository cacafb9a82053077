// The print preview of a slice table: a small dialog around QPrintPreviewWidget that pages the
// table through TfcxSlicePrintLayout, with zoom and orientation buttons and a print button that
// hands the pages to the printer set up in the dialog. The dialog owns its printer and layout and
// refers to the table, which must outlive it.
#pragma once

#include <QDialog>
#include <memory>

#include "controls/export/fcxSlicePrintLayout.h"

class QPrinter;
class QPrintPreviewWidget;

class TfcxSlicePrintPreviewDialog : public QDialog {
  Q_OBJECT

 public:
  TfcxSlicePrintPreviewDialog(const TfcxSliceTable& ATable, TfcxSlicePrintOptions AOptions,
                              QWidget* AParent = nullptr);
  ~TfcxSlicePrintPreviewDialog() override;

  QPrintPreviewWidget& Preview() const { return *FPreview; }
  QPrinter& Printer() const { return *FPrinter; }
  const TfcxSlicePrintLayout& Layout() const { return *FLayout; }
  // The pages the preview shows (laid out anew when the printer's page changes); 0 when they
  // could not be painted.
  int PageCount() const;

 private:
  void PaintPages(QPrinter* APrinter);

  // Declared in this order so that the preview, which refers to the printer, goes first.
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<TfcxSlicePrintLayout> FLayout;
  std::unique_ptr<QPrintPreviewWidget> FPreview;
};
