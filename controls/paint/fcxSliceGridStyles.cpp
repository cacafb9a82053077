/*
 * Holds one theme style per part of the grid, with their defaults, their comparison and copying,
 * and their XML form. While ParentFont is on, ApplyControlFont lays the control's font over every
 * style; a font changed by hand turns it off through StopUsingParentFont, which two flags hold
 * back during the class's own font changes and during loading. Changes arrive at Changed, and
 * inside BeginUpdate and EndUpdate they are gathered into a single OnChange.
 */
#include "controls/paint/fcxSliceGridStyles.h"

#include "platform/xml/rpXML.h"

namespace {

// Indexed by TfcxSliceGridStyleKind, so the order must follow that enum, as must
// CGridStyleDefaults. The strings are also written to XML, and a renamed one would no longer be
// found when older data is loaded.
constexpr std::array<std::string_view, fcxSliceGridStyleCount> CGridStyleNames = {
    "HeaderArea", "HeaderCells",     "FieldButtons", "CaptionArea",  "DataCells",
    "TotalCells", "GrandTotalCells", "ActiveCell",   "SelectedCells"};

struct TGridStyleDefault {
  TColor Fill;
  TColor Gradient;
  TfcxThemeGradientDirection Direction;
  TColor Text;
  bool Bold;
};

// A calm light theme: slate text, headers a shade darker than the data, totals tinted blue so
// that they read as one band, the selection in the usual light blue.
constexpr std::array<TGridStyleDefault, fcxSliceGridStyleCount> CGridStyleDefaults = {{
    {fcxRGB(241, 243, 246), clNone, tgdNone, fcxRGB(75, 85, 99), false},
    {fcxRGB(248, 249, 251), fcxRGB(231, 235, 241), tgdVertical, fcxRGB(31, 41, 55), false},
    {fcxRGB(255, 255, 255), fcxRGB(226, 232, 240), tgdVertical, fcxRGB(31, 41, 55), false},
    {fcxRGB(233, 239, 247), clNone, tgdNone, fcxRGB(30, 58, 95), true},
    {clWindow, clNone, tgdNone, clWindowText, false},
    {fcxRGB(243, 247, 252), clNone, tgdNone, fcxRGB(31, 41, 55), true},
    {fcxRGB(228, 237, 248), clNone, tgdNone, fcxRGB(17, 24, 39), true},
    {fcxRGB(187, 215, 246), clNone, tgdNone, fcxRGB(17, 24, 39), false},
    {fcxRGB(221, 235, 252), clNone, tgdNone, fcxRGB(17, 24, 39), false},
}};

}  // namespace

TfcxSliceGridStyles::TfcxSliceGridStyles() {
  for (int I = 0; I < fcxSliceGridStyleCount; ++I) {
    // All styles must exist before ResetToDefaults, which goes through every one of them.
    FStyles[I] = std::make_unique<TfcxCustomThemeStyle>(this);
    FStyles[I]->SetIndex(I);
  }
  ResetToDefaults();
}

TfcxSliceGridStyles::~TfcxSliceGridStyles() = default;

std::string_view TfcxSliceGridStyles::Name(TfcxSliceGridStyleKind AKind) {
  return CGridStyleNames[AKind];
}

// The match is exact, including case.
std::optional<TfcxSliceGridStyleKind> TfcxSliceGridStyles::FindKind(std::string_view AName) {
  for (int I = 0; I < fcxSliceGridStyleCount; ++I)
    if (CGridStyleNames[I] == AName) return static_cast<TfcxSliceGridStyleKind>(I);
  return std::nullopt;
}

void TfcxSliceGridStyles::ResetToDefaults() {
  BeginUpdate();
  struct TEnd {
    TfcxSliceGridStyles* Styles;
    // The guard closes the update even if a setter throws; otherwise the count would stay raised
    // and OnChange would never fire again.
    ~TEnd() { Styles->EndUpdate(); }
  } LEnd{this};
  // Setting the fonts ends ParentFont, as a change by hand does; the defaults have it on.
  const TfcxFont LDefaultFont;
  for (int I = 0; I < fcxSliceGridStyleCount; ++I) {
    TfcxCustomThemeStyle& LStyle = *FStyles[I];
    const TGridStyleDefault& LDefault = CGridStyleDefaults[I];
    LStyle.SetFillColor(LDefault.Fill);
    LStyle.SetGradientColor(LDefault.Gradient);
    LStyle.SetGradientDirection(LDefault.Direction);
    LStyle.SetTextColor(LDefault.Text);
    LStyle.SetFont(LDefaultFont);
    // Set after the font, because SetFont brings the default font's style along and would wipe out
    // the bold.
    LStyle.Font().SetStyle(LDefault.Bold ? TFontStyles{fsBold} : TFontStyles{});
  }
  FParentFont = true;
  ApplyControlFont();
  Changed();
}

void TfcxSliceGridStyles::Assign(const TfcxSliceGridStyles& ASource) {
  // Equal styles return before any update begins, so OnChange is not raised for nothing.
  if (&ASource == this || IsEqual(ASource)) return;
  BeginUpdate();
  struct TEnd {
    TfcxSliceGridStyles* Styles;
    ~TEnd() { Styles->EndUpdate(); }
  } LEnd{this};
  for (int I = 0; I < fcxSliceGridStyleCount; ++I) FStyles[I]->Assign(*ASource.FStyles[I]);
  // Copied after the styles, since assigning their fonts may clear the flag. The control font
  // stays this object's own: with ParentFont on, the next call lays it over the copied fonts.
  FParentFont = ASource.FParentFont;
  ApplyControlFont();
  Changed();
}

// Assign relies on this test, so a property left out here would not be copied when it is the only
// difference.
bool TfcxSliceGridStyles::IsEqual(const TfcxSliceGridStyles& AOther) const {
  if (FParentFont != AOther.FParentFont) return false;
  for (int I = 0; I < fcxSliceGridStyleCount; ++I)
    if (!FStyles[I]->IsEqual(*AOther.FStyles[I]) ||
        FStyles[I]->Font().Color() != AOther.FStyles[I]->Font().Color())
      return false;
  return true;
}

void TfcxSliceGridStyles::SetParentFont(bool AValue) {
  if (FParentFont == AValue) return;
  FParentFont = AValue;
  BeginUpdate();
  // Does nothing when the flag has just been turned off, so the styles then keep the fonts they
  // last had.
  ApplyControlFont();
  Changed();
  EndUpdate();
}

void TfcxSliceGridStyles::SetControlFont(const TfcxFont* AFont) {
  // Only the pointer is kept, so the font must live as long as it is set here. The same pointer is
  // not filtered out, which lets a caller apply a font again after changing it in place.
  FControlFont = AFont;
  BeginUpdate();
  ApplyControlFont();
  EndUpdate();
}

void TfcxSliceGridStyles::ApplyControlFont() {
  if (!FParentFont || FControlFont == nullptr) return;
  FApplyingFont = true;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } LEnd{FApplyingFont};
  for (const std::unique_ptr<TfcxCustomThemeStyle>& LStyle : FStyles) {
    TfcxFont LFont;
    LFont.Assign(*FControlFont);
    // The style's own font style and colour survive: a bold caption takes the control's font name
    // and height but stays bold.
    LFont.SetStyle(LStyle->Font().Style());
    LFont.SetColor(LStyle->Font().Color());
    LStyle->SetFont(LFont);
  }
}

void TfcxSliceGridStyles::BeginUpdate() { ++FUpdateCount; }

void TfcxSliceGridStyles::EndUpdate() {
  // Updates nest: with a count of 2 the first call only lowers it to 1, and the second raises
  // OnChange if something changed. A call without a matching BeginUpdate is ignored.
  if (FUpdateCount == 0 || --FUpdateCount > 0 || !FChangedInUpdate) return;
  // Cleared before the handler runs, so that an update made inside the handler starts without an
  // old mark.
  FChangedInUpdate = false;
  if (OnChange) OnChange(this);
}

void TfcxSliceGridStyles::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TfcxSliceGridStyles::StyleChanged(TfcxCustomThemeStyle*) { Changed(); }

void TfcxSliceGridStyles::StopUsingParentFont() {
  if (FApplyingFont || FLoading) return;
  FParentFont = false;
}

void TfcxSliceGridStyles::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName("STYLES");
  AItem.SetPropAsBoolean("ParentFont", FParentFont);
  for (int I = 0; I < fcxSliceGridStyleCount; ++I) {
    TrpXMLItem& LChild = AItem.Add();
    FStyles[I]->SaveToXML(LChild);
    // Loading finds a style by this name, not by its position among the items.
    LChild.SetProp("Name", CGridStyleNames[I]);
  }
}

void TfcxSliceGridStyles::LoadFromXML(const TrpXMLItem& AItem) {
  if (!rpXMLSameName(AItem.Name(), "STYLES")) return;
  BeginUpdate();
  // Keeps the loaded fonts from turning ParentFont off before its stored value is read below.
  FLoading = true;
  struct TEnd {
    TfcxSliceGridStyles* Styles;
    ~TEnd() {
      Styles->FLoading = false;
      Styles->EndUpdate();
    }
  } LEnd{this};
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    const std::optional<TfcxSliceGridStyleKind> LKind = FindKind(LChild.GetProp("Name"));
    // Unknown names are skipped, and a style with no item keeps its present values.
    if (LKind) FStyles[*LKind]->LoadFromXML(LChild);
  }
  const bool LParentFont = AItem.GetPropAsBoolean("ParentFont", FParentFont);
  if (LParentFont != FParentFont) {
    FParentFont = LParentFont;
    Changed();
  }
  FLoading = false;
  // With ParentFont on, the control's font replaces the loaded names and heights, while loaded
  // font styles and colours remain.
  ApplyControlFont();
}
