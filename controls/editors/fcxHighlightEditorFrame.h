// The editor frames of the highlight rules: one frame class per rule class, registered with the
// engine's registry (RegisterHighlightEditor) so that the rule editor finds the frame of any
// rule. A frame edits the rule it is given in place (the rule editor gives it a copy) and shows
// the rule's sample as it changes. The common part of every frame: the rule's caption, where it
// applies (cells, totals, grand totals), the direction its group is scanned in, the cell style
// of graphic rules and the preview.
#pragma once

#include <QWidget>
#include <memory>

#include "slice_engine/highlight/fcxRegisteredHighlights.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class TfcxCustomHighlight;
class TfcxHighlightPreview;
class TfcxThemeStyleEditor;

class TfcxHighlightEditorFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TfcxHighlightEditorFrame(QWidget* AParent = nullptr);

  // Shows ARule and edits it from now on. ARule must be of the frame's rule class and outlive the
  // frame, or the next Edit.
  void Edit(TfcxCustomHighlight& ARule);
  TfcxCustomHighlight* Rule() const { return FRule; }
  // The preview's sample of the rule at ASize.
  QImage PreviewImage(QSize ASize) const;

  QCheckBox* ApplyToCheck(TfcxHighlightApplyToEnum AWhere) const { return FApplyTo[AWhere]; }
  QComboBox* ScanDirectionCombo() const { return FScanDirection; }
  TfcxThemeStyleEditor* StyleEditor() const { return FStyleEditor; }

 signals:
  // After each change the user made to the rule.
  void RuleEdited();

 protected:
  // The rule's own settings into the frame's widgets; the frame ignores their signals meanwhile.
  virtual void LoadRule(TfcxCustomHighlight& ARule) = 0;
  // Whether the frame shows the cell style editor (graphic rules that colour cells with it).
  virtual bool EditsStyle() const { return true; }
  // The place of the rule's own widgets, between the caption and the common part.
  QVBoxLayout& Body() const { return *FBody; }
  bool Loading() const { return FLoading; }
  // Runs AChange (which writes the rule) unless the widgets are being loaded, then reloads the
  // frame, redraws the preview and signals RuleEdited.
  template <class F>
  void Change(F AChange) {
    if (FLoading || FRule == nullptr) return;
    AChange();
    Reload();
    emit RuleEdited();
  }
  void Reload();

 private:
  TfcxCustomHighlight* FRule = nullptr;
  bool FLoading = false;
  QLabel* FCaption;
  QVBoxLayout* FBody;
  TfcxThemeStyleEditor* FStyleEditor;
  QWidget* FStyleBox;
  QCheckBox* FApplyTo[3];
  QComboBox* FScanDirection;
  TfcxHighlightPreview* FPreview;
};

// What the registry keeps as a rule class's frame class: how to make the frame.
struct TfcxHighlightEditorFrameClass {
  std::unique_ptr<TfcxHighlightEditorFrame> (*Create)(QWidget* AParent);
};

template <class T>
TfcxHighlightFrameClass fcxHighlightFrameClass() {
  static const TfcxHighlightEditorFrameClass LClass{
      [](QWidget* AParent) -> std::unique_ptr<TfcxHighlightEditorFrame> {
        return std::make_unique<T>(AParent);
      }};
  return &LClass;
}

// Registers the frames of the standard rule classes with the global registry; the views call it
// at start-up, and again does no harm.
void fcxRegisterHighlightEditors();
// A new frame for rules of AClass, or nullptr when the class has no registered frame.
std::unique_ptr<TfcxHighlightEditorFrame> fcxCreateHighlightEditor(TfcxHighlightClass AClass,
                                                                   QWidget* AParent = nullptr);
