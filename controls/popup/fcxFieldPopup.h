// The popup of a field button of the pivot grid: the field's value list with check boxes (search,
// select all / none / invert over the rows shown, a condition that checks the values meeting it,
// "n of m selected", unavailable values greyed), and for a field on the column or row axis its
// sorting (by value, ascending or descending, or by a measure: its grand total or the selected
// line of the other axis) and its Top N rule. A page field may instead let one single value (or
// one group) through. Nothing reaches the slice before OK: OK applies the check states in one
// field filter transaction, together with the sorting and Top N, inside one slice update, so that
// the slice recomputes once. Cancel, Escape and a click outside change nothing. No nested dialog
// is opened.
//
// The popup works on a region field (TfcxAxisField: the fields of the page, X and Y regions all
// are one), because sorting and Top N belong to the field's place on an axis, not to the slice
// field; the value filter is that of its slice field. A slice field standing in no region gets
// the value list alone. The caller owns the popup (set Qt::WA_DeleteOnClose on a popup made with
// new to have it freed when it closes). The popup listens to its slice: a change made elsewhere
// while it is open, or the slice's destruction, closes it unapplied and it touches the slice no
// more, since the field it shows may be gone.
//
// Child widgets carry object names, for tests and style sheets: "search" (QLineEdit), "values"
// (QListView), "condition" (QComboBox: a comparison for a field of numbers, a text test for a
// field of texts; absent for other fields), "conditionValue", "conditionValue2" (QLineEdit: the
// operand, the upper bound of a range), "applyCondition" (QToolButton: checks exactly the values
// that meet the condition), "selectAll", "selectNone", "invert" (QToolButton), "count" (QLabel),
// "onlyAvailable" (QCheckBox), "singleValue" (QCheckBox, page fields), "sortAscending",
// "sortDescending" (QRadioButton), "sortBy" (QComboBox: field values, then one entry per
// measure), "sortLine" (QComboBox: grand total, selected line), "topN" (checkable QGroupBox),
// "topCount" (QSpinBox), "topMeasure" (QComboBox), "topBottom" (QCheckBox: the smallest instead of
// the largest), "topOthers" (QCheckBox: gather the rest into an "Other" node instead of removing
// it), "error" (QLabel), "ok", "cancel" (QPushButton). OK is disabled while no value is checked.
// Keys: Return applies (in a condition box: checks the values meeting the condition), Escape
// cancels, Down goes from the search box into the list, Space flips the current row; a click
// anywhere on a row flips it.
#pragma once

#include <QFrame>
#include <QPoint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TfcxAxisContainer;
class TfcxAxisField;
class TfcxFieldPopupListener;
class TfcxFieldValuesModel;
class TfcxSlice;
class TfcxSliceField;

class TfcxFieldPopup : public QFrame {
  Q_OBJECT

 public:
  // The popup of a region field of ASlice (page, X or Y). Requires AField to be bound to a slice
  // field (raises std::invalid_argument otherwise).
  TfcxFieldPopup(TfcxSlice& ASlice, TfcxAxisField& AField, QWidget* AParent = nullptr);
  // The value list alone, for a slice field in no region (or where only filtering is wanted).
  TfcxFieldPopup(TfcxSlice& ASlice, TfcxSliceField& AField, QWidget* AParent = nullptr);
  ~TfcxFieldPopup() override;

  // Shows the popup with its top left corner at AGlobalPos, moved to stay on the screen, with the
  // focus in the search box. Returns at once.
  void Popup(const QPoint& AGlobalPos);

  // The value list the popup edits.
  TfcxFieldValuesModel& ValuesModel() const { return *FModel; }

 public slots:
  // Applies the popup's state to the slice (see above) and closes; an error from the engine is
  // shown in the popup, which then stays open with the field's filter as it was. Nothing while
  // no value is checked.
  void Accept();
  // Closes without a change.
  void Reject();

 signals:
  // OK changed the slice (the filter, sorting or Top N).
  void Applied();

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  TfcxFieldPopup(TfcxSlice& ASlice, TfcxSliceField& ASliceField, TfcxAxisField* AAxisField,
                 QWidget* AParent);
  void BuildValueList();
  void BuildSorting();
  void BuildTopN();
  // The condition row, for fields of numbers or texts.
  void BuildCondition();
  // Checks the values that meet the condition row's condition.
  void ApplyCondition();
  void UpdateCondition();
  void UpdateCount();
  void UpdateSortLine();
  // The axis (X or Y) the field stands on; nullptr elsewhere.
  TfcxAxisContainer* Axis() const { return FAxis; }
  TfcxAxisContainer* OtherAxis() const;
  // The caption of the other axis's line the sort would use: the stored sort selection when the
  // axis already sorts by it, else the slice's selected row (column); empty when there is none.
  QString SelectedLineCaption() const;
  // Each returns whether it changed something.
  bool ApplySorting();
  bool ApplyTopN();
  // The slice changed elsewhere or is being destroyed: closes, leaving the slice alone.
  void Detach();

  TfcxSlice& FSlice;
  TfcxSliceField& FSliceField;
  TfcxAxisField* FAxisField;
  TfcxAxisContainer* FAxis = nullptr;
  bool FIsPageField = false;
  TfcxFieldValuesModel* FModel = nullptr;
  QLineEdit* FSearch = nullptr;
  QListView* FList = nullptr;
  QLabel* FCount = nullptr;
  QLabel* FError = nullptr;
  QCheckBox* FOnlyAvailable = nullptr;
  QCheckBox* FSingleValue = nullptr;
  QRadioButton* FAscending = nullptr;
  QRadioButton* FDescending = nullptr;
  QComboBox* FSortBy = nullptr;
  QComboBox* FSortLine = nullptr;
  QGroupBox* FTopN = nullptr;
  QSpinBox* FTopCount = nullptr;
  QComboBox* FTopMeasure = nullptr;
  QCheckBox* FTopBottom = nullptr;
  QCheckBox* FTopOthers = nullptr;
  QPushButton* FOk = nullptr;
  QComboBox* FCondition = nullptr;
  QLineEdit* FConditionValue = nullptr;
  QLineEdit* FConditionValue2 = nullptr;
  QToolButton* FApplyCondition = nullptr;
  // The width the popup was shown with; -1 before Popup.
  int FShownWidth = -1;
  std::unique_ptr<TfcxFieldPopupListener> FListener;
  // Accept is changing the slice: its own alerts do not detach the popup.
  bool FApplying = false;
  // The slice changed elsewhere or went: nothing of it is touched any more.
  bool FDetached = false;
};
