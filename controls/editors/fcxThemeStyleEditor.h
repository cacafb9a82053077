// The editor of one cell style (TfcxCustomThemeStyle): fill colour, gradient kind and colour,
// text colour and font. It edits the style it is given in place; callers that want Cancel give
// it a copy. The gradient list shows each kind in the style's own colours.
#pragma once

#include <QWidget>

#include "slice_engine/highlight/fcxCustomThemeStyle.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QSpinBox;
class TfcxColorButton;

class TfcxThemeStyleEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TfcxThemeStyleEditor(QWidget* AParent = nullptr);

  // Shows AStyle and edits it from now on (not owned); nullptr disables the editor.
  void Edit(TfcxCustomThemeStyle* AStyle);
  TfcxCustomThemeStyle* Style() const { return FStyle; }

  // The display name of a gradient kind ("None", "Horizontal", ...).
  static QString GradientName(TfcxThemeGradientDirection ADirection);

  TfcxColorButton* FillButton() const { return FFill; }
  TfcxColorButton* GradientButton() const { return FGradientColor; }
  TfcxColorButton* TextButton() const { return FText; }
  QComboBox* GradientCombo() const { return FGradient; }
  QFontComboBox* FontCombo() const { return FFontName; }
  QSpinBox* FontSizeSpin() const { return FFontSize; }
  QCheckBox* BoldCheck() const { return FBold; }
  QCheckBox* ItalicCheck() const { return FItalic; }

 signals:
  // After each change the user made to the style.
  void StyleEdited();

 private:
  // The style into the widgets, their signals held back.
  void Load();
  void UpdateGradientIcons();
  // Runs AChange on the style unless the widgets are being loaded, then signals.
  template <class F>
  void Change(F AChange);

  TfcxCustomThemeStyle* FStyle = nullptr;
  bool FLoading = false;
  TfcxColorButton* FFill;
  QComboBox* FGradient;
  TfcxColorButton* FGradientColor;
  TfcxColorButton* FText;
  QFontComboBox* FFontName;
  QSpinBox* FFontSize;
  QCheckBox* FBold;
  QCheckBox* FItalic;
  QCheckBox* FUnderline;
};
