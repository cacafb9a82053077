// The rule editor of a measure's highlights: the list of rules in the order they apply, rules
// added by their registered class, deleted and moved, and the frame of the selected rule. It
// works on a copy of the collection: OK (accept) hands the copy to the measure's collection in
// one change, Cancel (reject) leaves the collection as it was.
#pragma once

#include <QDialog>
#include <memory>
#include <string_view>

#include "slice_engine/highlight/fcxCustomHighlight.h"

class QLabel;
class QListWidget;
class QToolButton;
class QVBoxLayout;
class TfcxHighlightEditorFrame;

class TfcxHighlightsEditorDialog : public QDialog {
 public:
  // AHighlights must outlive the dialog. Registers the standard frames when they are not yet.
  explicit TfcxHighlightsEditorDialog(TfcxCustomHighlights& AHighlights,
                                      QWidget* AParent = nullptr);
  ~TfcxHighlightsEditorDialog() override;

  // The copy being edited.
  const TfcxCustomHighlights& Rules() const { return *FCopy; }
  int CurrentRule() const;
  void SetCurrentRule(int AIndex);
  // The frame of the current rule; nullptr without one.
  TfcxHighlightEditorFrame* Frame() const { return FFrame.get(); }

  // What the buttons do. AddRule appends a rule of the class registered as AClassName and makes
  // it current (raises EfcError for an unknown name); the others work on the current rule.
  void AddRule(std::string_view AClassName);
  void DeleteRule();
  void MoveRule(int ADelta);

  QListWidget* RuleList() const { return FList; }
  QToolButton* AddButton() const { return FAdd; }

  // Hands the copy to the collection, then closes.
  void accept() override;

 private:
  void FillList();
  void UpdateListItem(int AIndex);
  void ShowFrame();
  void UpdateButtons();

  TfcxCustomHighlights& FHighlights;
  std::unique_ptr<TfcxCustomHighlights> FCopy;
  std::unique_ptr<TfcxHighlightEditorFrame> FFrame;
  QListWidget* FList;
  QToolButton* FAdd;
  QToolButton* FDelete;
  QToolButton* FUp;
  QToolButton* FDown;
  QVBoxLayout* FFrameArea;
  QLabel* FNoRule;
};
