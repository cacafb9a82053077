/*
 * Keeps a list that ties highlight classes to editor frame classes and answers lookups by class or
 * by name with a linear search. A class and its editor may be registered in either order: the
 * first call adds the entry and the later one finds it. The shared instance is filled with the
 * standard rules before it is first handed out.
 */
#include "slice_engine/highlight/fcxRegisteredHighlights.h"

#include <string>

#include "platform/base/rtlExceptions.h"

namespace {

void CheckIndex(int AIndex, int ACount) {
  if (AIndex < 0 || AIndex >= ACount)
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

}  // namespace

const TfcxRegisteredHighlight& TfcxRegisteredHighlights::Items(int AIndex) const {
  CheckIndex(AIndex, Count());
  return FItems[AIndex];
}

// Appends without looking for duplicates; lookups return the first match, so a second entry for a
// class stays hidden until the first is deleted.
void TfcxRegisteredHighlights::Add(TfcxHighlightClass AHighlightClass,
                                   TfcxHighlightFrameClass AFrameClass) {
  FItems.push_back({AHighlightClass, AFrameClass});
}

void TfcxRegisteredHighlights::Delete(int AIndex) {
  CheckIndex(AIndex, Count());
  FItems.erase(FItems.begin() + AIndex);
}

// The pointer leads into FItems and may dangle after a later Add, Delete or registration, so it
// should be used at once and not kept.
const TfcxRegisteredHighlight* TfcxRegisteredHighlights::FindItem(
    TfcxHighlightClass AHighlightClass) const {
  for (const TfcxRegisteredHighlight& LItem : FItems)
    if (LItem.ClassType == AHighlightClass) return &LItem;
  return nullptr;
}

const TfcxRegisteredHighlight* TfcxRegisteredHighlights::FindByName(
    std::string_view AClassName) const {
  for (const TfcxRegisteredHighlight& LItem : FItems)
    if (LItem.ClassType != nullptr && LItem.ClassType->Name == AClassName) return &LItem;
  return nullptr;
}

TfcxHighlightClass TfcxRegisteredHighlights::FindHighlightClass(std::string_view AClassName) const {
  const TfcxRegisteredHighlight* LItem = FindByName(AClassName);
  return LItem != nullptr ? LItem->ClassType : nullptr;
}

TfcxHighlightFrameClass TfcxRegisteredHighlights::FindEditorClass(
    TfcxHighlightClass AHighlightClass) const {
  const TfcxRegisteredHighlight* LItem = FindItem(AHighlightClass);
  return LItem != nullptr ? LItem->FrameType : nullptr;
}

void TfcxRegisteredHighlights::RegisterHighlightClass(TfcxHighlightClass AHighlightClass) {
  // A known class is left alone, which keeps an editor registered earlier.
  if (FindItem(AHighlightClass) == nullptr) Add(AHighlightClass, nullptr);
}

void TfcxRegisteredHighlights::RegisterHighlightEditor(TfcxHighlightClass AHighlightClass,
                                                       TfcxHighlightFrameClass AFrameClass) {
  for (TfcxRegisteredHighlight& LItem : FItems)
    if (LItem.ClassType == AHighlightClass) {
      LItem.FrameType = AFrameClass;
      return;
    }
  Add(AHighlightClass, AFrameClass);
}

TfcxRegisteredHighlights& fcxRegisteredHighlights() {
  // Filled on first use, so that every rule class is registered before anything reads a rule.
  static TfcxRegisteredHighlights LRegistry;
  // The fill receives LRegistry directly: calling fcxRegisteredHighlights() from within it would
  // re-enter the initialisation of LFilled, which is undefined behaviour. The language runs this
  // initialisation once, even with several threads.
  static const bool LFilled = (fcxRegisterStandardHighlights(LRegistry), true);
  (void)LFilled;
  return LRegistry;
}
