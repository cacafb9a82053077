// The editor frames of the standard highlight rules: a value range, above or below the average,
// the most or least values, unique or repeated values, and a formula.
#pragma once

#include "controls/editors/fcxHighlightEditorFrame.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;

// The range's test: on the value (between two bounds, an empty bound being open, or one
// comparison), on the text, on whole days, or for null.
class TfcxRangeHighlightFrame : public TfcxHighlightEditorFrame {
 public:
  explicit TfcxRangeHighlightFrame(QWidget* AParent = nullptr);

  QComboBox* CompareObjectCombo() const { return FCompareObject; }
  QComboBox* ValueConditionCombo() const { return FValueCondition; }
  QLineEdit* LowEdit() const { return FLow; }
  QLineEdit* HighEdit() const { return FHigh; }
  QComboBox* TextConditionCombo() const { return FTextCondition; }
  QLineEdit* TextEdit() const { return FText; }

 protected:
  void LoadRule(TfcxCustomHighlight& ARule) override;

 private:
  QComboBox* FCompareObject;
  QStackedWidget* FPages;
  QComboBox* FValueCondition;
  QLineEdit* FLow;
  QWidget* FHighPart;
  QLineEdit* FHigh;
  QComboBox* FDateCondition;
  QDateEdit* FLowDate;
  QWidget* FHighDatePart;
  QDateEdit* FHighDate;
  QComboBox* FTextCondition;
  QLineEdit* FText;
  QCheckBox* FIgnoreCase;
};

class TfcxAverageHighlightFrame : public TfcxHighlightEditorFrame {
 public:
  explicit TfcxAverageHighlightFrame(QWidget* AParent = nullptr);
  QComboBox* ConditionCombo() const { return FCondition; }
  QDoubleSpinBox* StdDevSpin() const { return FStdDev; }

 protected:
  void LoadRule(TfcxCustomHighlight& ARule) override;

 private:
  QComboBox* FCondition;
  QDoubleSpinBox* FStdDev;
};

class TfcxTopHighlightFrame : public TfcxHighlightEditorFrame {
 public:
  explicit TfcxTopHighlightFrame(QWidget* AParent = nullptr);
  QComboBox* TopTypeCombo() const { return FTopType; }
  QSpinBox* TopCountSpin() const { return FTopCount; }
  QCheckBox* TopPercentCheck() const { return FTopPercent; }

 protected:
  void LoadRule(TfcxCustomHighlight& ARule) override;

 private:
  QComboBox* FTopType;
  QSpinBox* FTopCount;
  QCheckBox* FTopPercent;
};

class TfcxUniqueHighlightFrame : public TfcxHighlightEditorFrame {
 public:
  explicit TfcxUniqueHighlightFrame(QWidget* AParent = nullptr);
  QComboBox* ConditionCombo() const { return FCondition; }

 protected:
  void LoadRule(TfcxCustomHighlight& ARule) override;

 private:
  QComboBox* FCondition;
};

// The formula, written in the slice's script language, gets the cell value as its argument.
class TfcxExpressionHighlightFrame : public TfcxHighlightEditorFrame {
 public:
  explicit TfcxExpressionHighlightFrame(QWidget* AParent = nullptr);
  QPlainTextEdit* ExpressionEdit() const { return FExpression; }

 protected:
  void LoadRule(TfcxCustomHighlight& ARule) override;

 private:
  QPlainTextEdit* FExpression;
};
