// The registry of highlight rule classes: the XML reader and the rule editors of the views find
// classes by name here. One global instance, filled with the standard rule classes on first use
// (fcxRegisterStandardHighlights, in the order the rule editor offers them). An entry may carry
// the views' editor frame of its class, an opaque key the engine only stores.
#pragma once

#include <string_view>
#include <vector>

#include "slice_engine/highlight/fcxCustomHighlight.h"

using TfcxHighlightFrameClass = const void*;

struct TfcxRegisteredHighlight {
  TfcxHighlightClass ClassType = nullptr;
  TfcxHighlightFrameClass FrameType = nullptr;
};

class TfcxRegisteredHighlights {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises rtl::EListError outside 0..Count-1.
  const TfcxRegisteredHighlight& Items(int AIndex) const;
  // Appends an entry (also for a class already registered).
  void Add(TfcxHighlightClass AHighlightClass, TfcxHighlightFrameClass AFrameClass);
  // Raises rtl::EListError outside 0..Count-1.
  void Delete(int AIndex);
  // The entry of the class; nullptr when missing.
  const TfcxRegisteredHighlight* FindItem(TfcxHighlightClass AHighlightClass) const;
  // The entry or the class whose class name equals AClassName exactly; nullptr when missing.
  const TfcxRegisteredHighlight* FindByName(std::string_view AClassName) const;
  TfcxHighlightClass FindHighlightClass(std::string_view AClassName) const;
  // The editor frame of the class; nullptr when missing or unset.
  TfcxHighlightFrameClass FindEditorClass(TfcxHighlightClass AHighlightClass) const;
  // Adds the class without frame unless it is registered.
  void RegisterHighlightClass(TfcxHighlightClass AHighlightClass);
  // Sets the frame of a registered class, or adds the class with that frame.
  void RegisterHighlightEditor(TfcxHighlightClass AHighlightClass,
                               TfcxHighlightFrameClass AFrameClass);

 private:
  std::vector<TfcxRegisteredHighlight> FItems;
};

// The global registry.
TfcxRegisteredHighlights& fcxRegisteredHighlights();
// Registers the standard rule classes in the rule editor's order; the global registry calls it
// when it is made.
void fcxRegisterStandardHighlights(TfcxRegisteredHighlights& ARegistry);
