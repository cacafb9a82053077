// The named cell styles the pivot grid paints with: one TfcxCustomThemeStyle per kind of cell,
// owned by the collection, which hears of every change of its styles. The styles may follow the
// grid's own font (ParentFont): they take its name and height and keep their own font styles
// (bold totals stay bold); changing a style's font by hand ends that. Stored as a "STYLES"
// element with one "STYLE" child per style.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "slice_engine/highlight/fcxCustomThemeStyle.h"

class TrpXMLItem;

enum TfcxSliceGridStyleKind : uint8_t {
  gsHeaderArea,       // behind the field areas and the empty corner
  gsHeaderCells,      // row and column header cells
  gsFieldButtons,     // the field buttons of the page, row, column and measure areas
  gsCaptionArea,      // the caption zone above the grid
  gsDataCells,        // measure cells
  gsTotalCells,       // measure and header cells of totals
  gsGrandTotalCells,  // measure and header cells of grand totals
  gsActiveCell,       // the focused cell
  gsSelectedCells,    // the selected cells around it
};
constexpr int fcxSliceGridStyleCount = gsSelectedCells + 1;

class TfcxSliceGridStyles : public TfcxThemeStyleOwner {
 public:
  // Every style at its default (ResetToDefaults), ParentFont on, no control font.
  TfcxSliceGridStyles();
  ~TfcxSliceGridStyles() override;
  TfcxSliceGridStyles(const TfcxSliceGridStyles&) = delete;
  TfcxSliceGridStyles& operator=(const TfcxSliceGridStyles&) = delete;

  // The name a kind has in XML and in the style editor ("HeaderArea", ...).
  static std::string_view Name(TfcxSliceGridStyleKind AKind);
  // The kind named AName exactly; none for another name.
  static std::optional<TfcxSliceGridStyleKind> FindKind(std::string_view AName);

  TfcxCustomThemeStyle& Items(TfcxSliceGridStyleKind AKind) { return *FStyles[AKind]; }
  const TfcxCustomThemeStyle& Items(TfcxSliceGridStyleKind AKind) const { return *FStyles[AKind]; }
  TfcxCustomThemeStyle& HeaderArea() { return Items(gsHeaderArea); }
  const TfcxCustomThemeStyle& HeaderArea() const { return Items(gsHeaderArea); }
  TfcxCustomThemeStyle& HeaderCells() { return Items(gsHeaderCells); }
  const TfcxCustomThemeStyle& HeaderCells() const { return Items(gsHeaderCells); }
  TfcxCustomThemeStyle& FieldButtons() { return Items(gsFieldButtons); }
  const TfcxCustomThemeStyle& FieldButtons() const { return Items(gsFieldButtons); }
  TfcxCustomThemeStyle& CaptionArea() { return Items(gsCaptionArea); }
  const TfcxCustomThemeStyle& CaptionArea() const { return Items(gsCaptionArea); }
  TfcxCustomThemeStyle& DataCells() { return Items(gsDataCells); }
  const TfcxCustomThemeStyle& DataCells() const { return Items(gsDataCells); }
  TfcxCustomThemeStyle& TotalCells() { return Items(gsTotalCells); }
  const TfcxCustomThemeStyle& TotalCells() const { return Items(gsTotalCells); }
  TfcxCustomThemeStyle& GrandTotalCells() { return Items(gsGrandTotalCells); }
  const TfcxCustomThemeStyle& GrandTotalCells() const { return Items(gsGrandTotalCells); }
  TfcxCustomThemeStyle& ActiveCell() { return Items(gsActiveCell); }
  const TfcxCustomThemeStyle& ActiveCell() const { return Items(gsActiveCell); }
  TfcxCustomThemeStyle& SelectedCells() { return Items(gsSelectedCells); }
  const TfcxCustomThemeStyle& SelectedCells() const { return Items(gsSelectedCells); }

  // The default look: light grey headers with a soft vertical gradient, window-coloured data
  // cells, tinted and bold totals, a blue selection. One change.
  void ResetToDefaults();
  // Every style and ParentFont from ASource, in one change (none when nothing differed). The
  // control font stays this collection's.
  void Assign(const TfcxSliceGridStyles& ASource);
  // Equal styles (TfcxCustomThemeStyle::IsEqual, and the same font colours) and the same
  // ParentFont.
  bool IsEqual(const TfcxSliceGridStyles& AOther) const;

  bool ParentFont() const { return FParentFont; }
  // Switching it on gives the styles the control font at once.
  void SetParentFont(bool AValue);
  // The grid's font (not owned; nullptr for none). With ParentFont the styles take it now and
  // whenever it is set again.
  void SetControlFont(const TfcxFont* AFont);

  // Updates nest; closing the outermost one fires OnChange once when something changed inside.
  void BeginUpdate();
  void EndUpdate();

  // AItem is renamed "STYLES" with the attribute "ParentFont" and one "STYLE" child per style
  // (TfcxCustomThemeStyle::SaveToXML) carrying its "Name".
  void SaveToXML(TrpXMLItem& AItem) const;
  // Nothing unless AItem is named "STYLES" (any case). Each "STYLE" child with a known "Name"
  // loads its style; other children are skipped and styles without a child keep their values.
  // A missing "ParentFont" keeps the value. One change; never changes AItem.
  void LoadFromXML(const TrpXMLItem& AItem);

  // After any change of a style or of ParentFont, outside an update.
  std::function<void(TfcxSliceGridStyles* Sender)> OnChange;

  // ---- TfcxThemeStyleOwner ----
  void StyleChanged(TfcxCustomThemeStyle* AStyle) override;
  void StopUsingParentFont() override;
  bool OwnerLoading() const override { return FLoading; }
  const TfcxFont* ControlFont() const override { return FControlFont; }

 private:
  void Changed();
  // The control font's name and height on every style, when ParentFont and a control font.
  void ApplyControlFont();

  std::array<std::unique_ptr<TfcxCustomThemeStyle>, fcxSliceGridStyleCount> FStyles;
  const TfcxFont* FControlFont = nullptr;
  bool FParentFont = true;
  bool FLoading = false;
  // Set while the collection gives its styles the control font, which is no hand change.
  bool FApplyingFont = false;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};
