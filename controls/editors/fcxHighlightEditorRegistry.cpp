// The frames of the standard rule classes, known to the engine's registry.
#include "controls/editors/fcxContinuousHighlightFrame.h"
#include "controls/editors/fcxHighlightEditorFrame.h"
#include "controls/editors/fcxStandardHighlightFrames.h"
#include "slice_engine/highlight/fcxHighlights.h"

// Pairs each standard rule class with the frame that edits it, for example TfcxTopHighlight with
// TfcxTopHighlightFrame. A new rule class needs its own pair, or fcxCreateHighlightEditor returns
// nullptr for it.
void fcxRegisterHighlightEditors() {
  TfcxRegisteredHighlights& LRegistry = fcxRegisteredHighlights();
  LRegistry.RegisterHighlightEditor(fcxHighlightClass<TfcxContinuousHighlight>(),
                                    fcxHighlightFrameClass<TfcxContinuousHighlightFrame>());
  LRegistry.RegisterHighlightEditor(fcxHighlightClass<TfcxRangeHighlight>(),
                                    fcxHighlightFrameClass<TfcxRangeHighlightFrame>());
  LRegistry.RegisterHighlightEditor(fcxHighlightClass<TfcxTopHighlight>(),
                                    fcxHighlightFrameClass<TfcxTopHighlightFrame>());
  LRegistry.RegisterHighlightEditor(fcxHighlightClass<TfcxAverageHighlight>(),
                                    fcxHighlightFrameClass<TfcxAverageHighlightFrame>());
  LRegistry.RegisterHighlightEditor(fcxHighlightClass<TfcxUniqueHighlight>(),
                                    fcxHighlightFrameClass<TfcxUniqueHighlightFrame>());
  LRegistry.RegisterHighlightEditor(fcxHighlightClass<TfcxExpressionHighlight>(),
                                    fcxHighlightFrameClass<TfcxExpressionHighlightFrame>());
}

std::unique_ptr<TfcxHighlightEditorFrame> fcxCreateHighlightEditor(TfcxHighlightClass AClass,
                                                                   QWidget* AParent) {
  // The cast relies on every registration taking its pointer from fcxHighlightFrameClass, which
  // returns the address of a static TfcxHighlightEditorFrameClass; the pointer therefore stays
  // valid after registration. A pointer to another type would compile here and fail at the call of
  // Create.
  const auto* LFrameClass = static_cast<const TfcxHighlightEditorFrameClass*>(
      fcxRegisteredHighlights().FindEditorClass(AClass));
  if (LFrameClass == nullptr) return nullptr;
  return LFrameClass->Create(AParent);
}
