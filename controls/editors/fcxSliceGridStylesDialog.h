// The style editor of the pivot grid: a list of the grid's cell styles, the editor of the chosen
// one and a sample grid in the edited styles (clicking a cell of the sample chooses its style).
// It works on a copy: OK (accept) hands the copy to the grid's styles in one change, Cancel
// (reject) leaves them as they were.
#pragma once

#include <QDialog>
#include <QImage>

#include "controls/paint/fcxSliceGridStyles.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class TfcxThemeStyleEditor;

class TfcxSliceGridStylesDialog : public QDialog {
 public:
  // AStyles must outlive the dialog.
  explicit TfcxSliceGridStylesDialog(TfcxSliceGridStyles& AStyles, QWidget* AParent = nullptr);
  ~TfcxSliceGridStylesDialog() override;

  // The display name of a style kind ("Header area", ...).
  static QString KindCaption(TfcxSliceGridStyleKind AKind);

  // The edited copy.
  const TfcxSliceGridStyles& Styles() const { return FCopy; }
  TfcxSliceGridStyleKind CurrentKind() const;
  void SetCurrentKind(TfcxSliceGridStyleKind AKind);

  QListWidget* StyleList() const { return FList; }
  TfcxThemeStyleEditor* Editor() const { return FEditor; }
  QWidget* Preview() const { return FPreview; }
  QCheckBox* ParentFontCheck() const { return FParentFont; }
  QPushButton* ResetButton() const { return FReset; }

  // Hands the copy to the grid's styles, then closes.
  void accept() override;

 private:
  void StylesChanged();

  TfcxSliceGridStyles& FStyles;
  TfcxSliceGridStyles FCopy;
  QListWidget* FList;
  TfcxThemeStyleEditor* FEditor;
  QWidget* FPreview;
  QCheckBox* FParentFont;
  QPushButton* FReset;
};
