// The editor frame of the continuous highlight: two- and three-colour scales, data bars and icon
// sets. The bounds (lowest, middle, highest) serve the scales and the bars; the icon page lists
// every icon set drawn by the rule itself, and the threshold of each icon of the chosen set.
#pragma once

#include <array>

#include "controls/editors/fcxHighlightEditorFrame.h"
#include "slice_engine/highlight/fcxContinuousHighlight.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TfcxColorButton;

class TfcxContinuousHighlightFrame : public TfcxHighlightEditorFrame {
 public:
  // The icons of a set, at most.
  static constexpr int CMaxIcons = 5;

  explicit TfcxContinuousHighlightFrame(QWidget* AParent = nullptr);

  // One bound of the scale or the bar: how it is found, its value, and the scale's colour there.
  struct TBoundRow {
    QComboBox* Type = nullptr;
    QLineEdit* Value = nullptr;
    TfcxColorButton* Color = nullptr;
  };
  // The threshold of one icon of the set (none for the first icon, which takes what is left).
  struct TIconRow {
    QComboBox* Image = nullptr;
    QLabel* Info = nullptr;
    QComboBox* Test = nullptr;
    QLineEdit* Value = nullptr;
    QComboBox* Type = nullptr;
  };

  QComboBox* KindCombo() const { return FKind; }
  const TBoundRow& MinRow() const { return FMin; }
  const TBoundRow& MidRow() const { return FMid; }
  const TBoundRow& MaxRow() const { return FMax; }
  TfcxColorButton* BarColorButton() const { return FBarColor; }
  TfcxColorButton* NegativeBarColorButton() const { return FNegativeBarColor; }
  TfcxColorButton* FrameColorButton() const { return FFrameColor; }
  TfcxColorButton* NegativeFrameColorButton() const { return FNegativeFrameColor; }
  QComboBox* AxisPositionCombo() const { return FAxisPosition; }
  TfcxColorButton* AxisColorButton() const { return FAxisColor; }
  QCheckBox* GradientCheck() const { return FGradientDraw; }
  QCheckBox* ShowValueCheck() const { return FShowValue; }
  QListWidget* IconSetList() const { return FIconSets; }
  QPushButton* ReverseButton() const { return FReverse; }
  // The row of icon AIcon of the rule (0 the icon for the lowest values).
  const TIconRow& IconRow(int AIcon) const { return FIconRows[AIcon]; }

 protected:
  void LoadRule(TfcxCustomHighlight& ARule) override;
  // The scale writes the cells' fill itself; bars and icons draw over the cell.
  bool EditsStyle() const override { return false; }

 private:
  TfcxContinuousHighlight& Continuous() const;
  TBoundRow MakeBoundRow(QWidget* AParent, bool AMiddle, const QString& ABoundCaption);
  void ConnectBound(const TBoundRow& ARow, void (TfcxContinuousHighlight::*ASetType)(
                                               TfcxContinuousHighlightValue),
                    void (TfcxContinuousHighlight::*ASetValue)(double),
                    void (TfcxContinuousHighlight::*ASetColor)(TColor));
  void LoadBound(const TBoundRow& ARow, TfcxContinuousHighlightValue AType, double AValue,
                 TColor AColor);
  void FillIconSets();

  QComboBox* FKind;
  QWidget* FIconPart;
  QWidget* FBounds;
  QLabel* FMidLabel;
  QLabel* FColorHeader;
  TBoundRow FMin, FMid, FMax;
  QWidget* FBarPart;
  TfcxColorButton* FBarColor;
  TfcxColorButton* FNegativeBarColor;
  TfcxColorButton* FFrameColor;
  TfcxColorButton* FNegativeFrameColor;
  QComboBox* FAxisPosition;
  TfcxColorButton* FAxisColor;
  QCheckBox* FGradientDraw;
  QListWidget* FIconSets;
  QPushButton* FReverse;
  std::array<TIconRow, CMaxIcons> FIconRows;
  QCheckBox* FShowValue;
};
