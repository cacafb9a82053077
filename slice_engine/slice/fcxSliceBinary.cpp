// The older binary form of a slice layout, versions 2 to 12, read only. The whole layout is read
// and checked before the slice changes, so that a cut or damaged stream leaves the slice as it
// was and a stream of several layouts is read exactly up to the end of this one.
#include <cstdint>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/filter/fcxCubeFieldFilter.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/highlight/fcxColor.h"
#include "slice_engine/highlight/fcxCustomHighlight.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// Region lists use this name for the measures field, which has no cube field behind it, so loading
// tests for it before any lookup by name.
constexpr const char* CMeasuresName = "#MEASURES";

// One field of a region. Page fields are stored with only a name and a caption, so the remaining
// members keep these defaults for them.
struct TBinaryField {
  std::string Name;
  std::string Caption;
  bool MakeTotal = true;
  int32_t SortOrder = -1;
  bool Expanded = true;
  rtl::TAlignment Alignment = rtl::taLeftJustify;
};

// One measure. The initial values stand in for whatever an older version does not store: a version
// 4 stream has no decimal places, so 2 is used, and below version 7 the alignment stays right.
struct TBinaryMeasure {
  bool Calculated = false;
  std::string SourceName;
  std::string Caption;
  int32_t DecimalPlaces = 2;
  TfcxAgrFunc AgrFunc = af_Sum;
  TfcxDisplayAs DisplayAs = da_Value;
  bool Visible = true;
  std::vector<TfcxLoadedRange> Ranges;
  rtl::TAlignment Alignment = rtl::taRightJustify;
  std::string Formula;
  int32_t CalculationOrder = 0;
  std::string FilterFormula;
};

// The values switched off in one field: by value index or, in versions 7 and below 6, by text.
struct TBinaryFilter {
  std::vector<int32_t> Indexes;
  std::vector<std::string> Texts;
};

// The whole layout in memory, with no tie to the slice. The Has flags tell a stored value from a
// default, so that a version without a selection leaves the slice's selection call out.
struct TBinaryLayout {
  int Version = 0;
  bool HasSelection = false;
  int32_t SelectedMeasure = 0;
  int32_t SelectedCol = 0;
  int32_t SelectedRow = 0;
  std::vector<TBinaryField> Page, X, Y;
  std::vector<TBinaryMeasure> Measures;
  std::vector<TBinaryFilter> Filters;
  bool HideColZeros = false;
  bool HideRowZeros = false;
  bool HasDefaultSorts = false;
  TfcxTypeSortAxis XSort = md_tsa_ByAxisValue;
  TfcxTypeSortAxis YSort = md_tsa_ByAxisValue;
};

// Never returns, and callers rely on that: Read has no return after it, and the checks let the
// code below them assume good values.
[[noreturn]] void RaiseDamaged(const std::string& AWhat) {
  fcxRaiseError(0, {"The binary slice layout is damaged: " + AWhat});
}

// Decodes one layout strictly in stream order. The caller supplies the version, which decides the
// members present and their sizes; a wrong branch would shift everything read after it. The stream
// is held by reference and must outlive the reader.
class TBinaryReader {
 public:
  TBinaryReader(rtl::TStream& AStream, int AVersion) : FStream(AStream), V(AVersion) {}

  // A short read is a damaged layout.
  TBinaryLayout Read() {
    try {
      return ReadLayout();
    } catch (const rtl::EStreamError&) {
      RaiseDamaged("cut off");
    }
  }

 private:
  TBinaryLayout ReadLayout() {
    TBinaryLayout L;
    L.Version = V;
    // This word and the next eight bytes are passed over only to reach the first stored value.
    fcxReadWord(FStream);
    Skip(8);
    if (V > 6) {
      L.HasSelection = true;
      L.SelectedMeasure = fcxReadInteger(FStream);
      L.SelectedCol = fcxReadInteger(FStream);
      L.SelectedRow = fcxReadInteger(FStream);
    }
    ReadFields(L.Page, false);
    ReadFields(L.X, true);
    ReadFields(L.Y, true);
    // A measure holds at least its two texts' counts, its three bytes and an aggregate byte.
    const int32_t LMeasures = Count(7, "measures");
    L.Measures.resize(LMeasures);
    for (TBinaryMeasure& LMeasure : L.Measures) ReadMeasure(LMeasure);
    const int32_t LFields = Count(4, "filtered fields");
    L.Filters.resize(LFields);
    // Versions 6, 8 and later store indexes; 2 to 5 and 7 store texts. One stream therefore fills
    // only one of the two lists.
    const bool LByIndex = V == 6 || V > 7;
    for (TBinaryFilter& LFilter : L.Filters) {
      // An index takes 4 bytes, a text at least its 2-byte count.
      const int32_t LValues = Count(LByIndex ? 4 : 2, "filtered values");
      for (int32_t I = 0; I < LValues; ++I)
        if (LByIndex)
          LFilter.Indexes.push_back(fcxReadInteger(FStream));
        else
          LFilter.Texts.push_back(fcxReadAnsiString(FStream));
    }
    L.HideColZeros = fcxReadBool(FStream);
    L.HideRowZeros = fcxReadBool(FStream);
    if (V > 1) {
      L.HasDefaultSorts = true;
      L.XSort = Enum<TfcxTypeSortAxis>("default sort");
      L.YSort = Enum<TfcxTypeSortAxis>("default sort");
    }
    return L;
  }

  void Skip(int ABytes) {
    // Tested before the seek, so that a short stream is reported here and not at some later read.
    if (FStream.Remaining() < ABytes) RaiseDamaged("cut off");
    FStream.Seek(ABytes, rtl::TSeekOrigin::soCurrent);
  }

  // A count read before its items; each item takes at least AMinSize bytes.
  int32_t Count(int AMinSize, const char* AWhat) {
    const int32_t LCount = fcxReadInteger(FStream);
    // Checked before any list is resized, so a damaged count cannot cause a huge allocation.
    // Dividing avoids the overflow a multiplication could have: with 100 bytes left and 4 bytes an
    // item, 25 passes and 26 raises.
    if (LCount < 0 || LCount > FStream.Remaining() / AMinSize)
      RaiseDamaged(std::string("bad count of ") + AWhat + " (" + std::to_string(LCount) + ")");
    return LCount;
  }

  template <class E>
  E Enum(const char* AWhat) {
    const uint8_t LOrdinal = fcxReadByte(FStream);
    E LValue{};
    // An ordinal without a matching enum value stops the load here, so the later code only meets
    // known values.
    if (!TfcxEnumNames<E>::TryFromOrdinal(LOrdinal, LValue))
      RaiseDamaged(std::string("unknown ") + AWhat + " " + std::to_string(LOrdinal));
    return LValue;
  }

  void ReadFields(std::vector<TBinaryField>& AFields, bool AAxis) {
    // The minimum for an axis field is two text counts (2 + 2), two flags (1 + 1) and the sort
    // order (4), which makes 10. The alignment byte of version 7 and later is left out because the
    // bound must hold for older streams too.
    const int32_t LCount = Count(AAxis ? 10 : 4, "region fields");
    AFields.resize(LCount);
    for (TBinaryField& LField : AFields) {
      LField.Name = fcxReadAnsiString(FStream);
      LField.Caption = fcxReadAnsiString(FStream);
      if (!AAxis) continue;
      LField.MakeTotal = fcxReadBool(FStream);
      LField.SortOrder = fcxReadInteger(FStream);
      LField.Expanded = fcxReadBool(FStream);
      LField.Alignment = V >= 7 ? Enum<rtl::TAlignment>("alignment") : rtl::taLeftJustify;
    }
  }

  void ReadMeasure(TBinaryMeasure& M) {
    // Below version 9 this stays false, which also keeps the formula and its order from being read
    // further down.
    if (V >= 9) M.Calculated = fcxReadBool(FStream);
    M.SourceName = fcxReadAnsiString(FStream);
    M.Caption = fcxReadAnsiString(FStream);
    // Versions 3 and 4 hold one more text here. It is read and dropped to keep the stream position
    // right.
    if (V == 3 || V == 4) fcxReadAnsiString(FStream);
    if (V > 4) M.DecimalPlaces = fcxReadInteger(FStream);
    M.AgrFunc = Enum<TfcxAgrFunc>("aggregate");
    M.DisplayAs = Enum<TfcxDisplayAs>("display-as");
    M.Visible = fcxReadBool(FStream);
    if (V > 3) {
      // Two doubles and a text colour take 8 + 8 + 4 = 20 bytes; from version 10 a fill colour
      // adds 4. Older ranges get clNone as their fill.
      const int LRangeSize = V > 9 ? 24 : 20;
      M.Ranges.resize(Count(LRangeSize, "ranges"));
      for (TfcxLoadedRange& R : M.Ranges) {
        R.Low = fcxReadDouble(FStream);
        R.High = fcxReadDouble(FStream);
        R.TextColor = fcxReadInteger(FStream);
        R.FillColor = V > 9 ? fcxReadInteger(FStream) : clNone;
      }
    }
    if (V >= 7) M.Alignment = Enum<rtl::TAlignment>("alignment");
    if (V >= 9 && M.Calculated) {
      M.Formula = fcxReadAnsiString(FStream);
      M.CalculationOrder = fcxReadInteger(FStream);
    }
    if (V >= 12) M.FilterFormula = fcxReadAnsiString(FStream);
  }

  rtl::TStream& FStream;
  const int V;
};

// "%2." and the decimal places and "f"; places outside what a float format can show give the
// default of two.
std::string DecimalFormat(int32_t APlaces) {
  // For example, 3 gives "%2.3f", while -1 and 25 both give "%2.2f".
  return "%2." + std::to_string(APlaces >= 0 && APlaces <= 18 ? APlaces : 2) + "f";
}

}  // namespace

// The layout is applied only after it has been read in full (see the top of the file).
bool TfcxSlice::LoadFromBinaryStream(int AVersion, rtl::TStream& AStream) {
  if (AVersion < 2 || AVersion > 12)
    fcxRaiseError(0, {"Binary slice layouts of version " + std::to_string(AVersion) +
                      " cannot be read (versions 2 to 12 can)"});
  const TBinaryLayout L = TBinaryReader(AStream, AVersion).Read();
  // This format has no sort selection of its own. With the flag down, ApplyLoadedSelection derives
  // it from the selected row, column and measure.
  FSortSelectionLoaded = false;
  // These changes steer the recomputation that follows the outermost bracket: both axes are filled
  // anew in the filter pass, and chs_Load keeps the loaded sorts from being reset and has the
  // loaded selection applied.
  InBracket({chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load}, [&] {
    Clear();
    // The stream lists only switched-off values, so the filters must start from a reset state.
    FFilterManager->ResetAllFilters();
    // The axes are still empty here, so the indexes cannot be checked yet. ApplyLoadedSelection
    // later lowers those beyond the last cell or measure.
    if (L.HasSelection)
      InternalSetSelected(L.SelectedMeasure, L.SelectedCol, L.SelectedRow, -1, -1);
    const auto LRegion = [&](TfcxFieldsContainer& AContainer,
                             const std::vector<TBinaryField>& AFields, bool AAxis) {
      for (const TBinaryField& F : AFields) {
        if (FCube == nullptr || F.Name.empty()) continue;
        if (F.Name == CMeasuresName) {
          AContainer.InsertMeasuresField(AContainer.Fields().Count());
          continue;
        }
        TfcxSliceField* LField = GetSliceFieldByName(F.Name);
        // A field the cube does not have, or the region refuses, is skipped and the rest of the
        // layout still loads.
        if (LField == nullptr ||
            !AContainer.AddSliceFieldToRegion(LField, AContainer.Fields().Count(), true, F.Caption,
                                              F.Name))
          continue;
        if (!AAxis) continue;
        // The field just added is the last one. The cast holds only for the X and Y containers,
        // which is why page fields have left the loop body by now.
        TfcxAxisField& LAdded = *static_cast<TfcxAxisField*>(
            AContainer.Fields().GetItem(AContainer.Fields().Count() - 1));
        LAdded.SetTotalPosition(F.MakeTotal ? fctp_After : fctp_Hide);
        LAdded.SetAlignment(F.Alignment);
        // Only 1 means ascending; any other number, including the default -1, gives descending.
        LAdded.SetSortDirection(F.SortOrder == 1 ? fcsd_Asc : fcsd_Desc);
        LField->SetCollapsed(!F.Expanded);
        // Works on a copy of the current format, so that only its kind changes to text.
        if (const TfcxFormat* LCurrent = LAdded.DisplayFormat()) {
          TfcxFormat LFormat;
          LFormat.Assign(*LCurrent);
          LFormat.TypeFormat().SetKind(fkText);
          LAdded.SetDisplayFormat(LFormat);
        }
      }
    };
    LRegion(*FPageContainer, L.Page, false);
    LRegion(*FXAxisContainer, L.X, true);
    LRegion(*FYAxisContainer, L.Y, true);

    TfcxMeasuresContainer& LMeasures = *FMeasuresContainer;
    TfcxScriptStringList& LScript = *Script();
    for (const TBinaryMeasure& M : L.Measures) {
      int LIndex = -1;
      if (M.Calculated) {
        // A calculated measure needs no source field, so it is added even without a cube.
        LIndex = LMeasures.AddMeasure(nullptr, M.Caption, M.Caption, af_Formula);
        if (LIndex >= 0) {
          TfcxMeasureField& LMeasure = *LMeasures.GetMeasure(LIndex);
          // The index keeps the names apart: measure 3 gets "func_3" for its formula and "func_f3"
          // for its filter, so it can have both.
          const std::string LFunction = "func_" + std::to_string(LIndex);
          LMeasure.SetScriptFunction(LFunction);
          LMeasure.SetScriptOrder(M.CalculationOrder);
          // The measure itself computes by formula, so a different stored aggregate is kept for
          // the totals alone.
          if (M.AgrFunc != af_Formula) {
            LMeasure.SetUseDifferentAggForTotals(true);
            LMeasure.SetAgrFuncForTotals(M.AgrFunc);
          }
          // Inserting at the top places the functions of later measures before those of earlier
          // ones.
          LScript.Insert(0, BuildScriptFunction(LFunction, M.Formula));
        }
      } else if (FCube != nullptr && M.SourceName.empty()) {
        // An empty source name means counting, whatever aggregate the stream holds.
        LIndex = LMeasures.AddMeasure(nullptr, M.Caption, M.Caption, af_Count);
      } else if (FCube != nullptr) {
        if (TfcxSliceField* LSource = GetSliceFieldByName(M.SourceName))
          LIndex = LMeasures.AddMeasure(LSource, M.Caption, M.Caption, M.AgrFunc);
      }
      // Still -1 when the source field is not found, the measure is refused, or a plain measure
      // meets a slice without a cube.
      if (LIndex < 0) continue;
      TfcxMeasureField& LMeasure = *LMeasures.GetMeasure(LIndex);
      if (!M.FilterFormula.empty()) {
        const std::string LFunction = "func_f" + std::to_string(LIndex);
        LMeasure.SetFilterScriptFunction(LFunction);
        LScript.Insert(0, BuildScriptFunction(LFunction, M.FilterFormula));
      }
      if (FCube == nullptr) continue;
      LMeasure.SetCaption(M.Caption);
      LMeasure.SetDisplayAs(M.DisplayAs);
      LMeasure.SetVisible(M.Visible);
      LMeasure.SetAlignment(M.Alignment);
      // A new measure has no rules yet: the ranges are its only ones.
      LMeasure.Highlights().LoadRange(M.Ranges);
      TfcxFormat LFormat;
      if (LMeasure.DisplayFormat() != nullptr) LFormat.Assign(*LMeasure.DisplayFormat());
      LFormat.TypeFormat().SetKind(fkNumeric);
      LFormat.TypeFormat().SetFormatStr(DecimalFormat(M.DecimalPlaces));
      LMeasure.SetDisplayFormat(LFormat);
    }

    // Old streams kept the cube's fields in this order; while old split fields are not turned
    // into parts, that is the order of the cube's top-level fields, which the value filter
    // follows.
    TfcxCubeFieldFilters& LFieldFilters = FFilterManager->UVFilter()->CubeFieldFilters();
    for (size_t K = 0; FCube != nullptr && K < L.Filters.size(); ++K) {
      // Filters are matched by position alone, so entries beyond the cube's last field have no
      // counterpart and are ignored.
      if (static_cast<int>(K) >= LFieldFilters.Count()) break;
      const TBinaryFilter& LFilter = L.Filters[K];
      if (LFilter.Indexes.empty() && LFilter.Texts.empty()) continue;
      TfcxCubeFieldFilter& LField = *LFieldFilters.GetItem(static_cast<int>(K));
      // The field's changes are grouped: either all of them are taken over at the end, or an error
      // rolls them back and is passed on.
      LField.BeginUpdateField();
      try {
        // Indexes the cube no longer has are ignored: with 5 values, 0 to 4 are switched off and
        // -1 or 5 is passed over.
        for (const int32_t LIndex : LFilter.Indexes)
          if (LIndex >= 0 && LIndex < LField.UVCount()) LField.SetFilter(LIndex, false);
        for (const std::string& LText : LFilter.Texts)
          LField.SetFilterByValue(rtl::Variant(LText), false);
      } catch (...) {
        LField.RollBackField();
        throw;
      }
      LField.EndUpdateField();
    }

    SetHideColZeros(L.HideColZeros);
    SetHideRowZeros(L.HideRowZeros);
    if (L.HasDefaultSorts) {
      FXAxisContainer->SetDefaultTypeSort(L.XSort);
      FYAxisContainer->SetDefaultTypeSort(L.YSort);
    }
    // The binary form stores none of these three settings, so they are set to fixed values and do
    // not carry over from the slice's previous layout.
    for (TfcxAxisContainer* LAxis : {FXAxisContainer.get(), FYAxisContainer.get()}) {
      LAxis->SetAxisType(at_Standard);
      LAxis->SetGrandTotalPosition(fctp_After);
      LAxis->SetAdditionalGrandTotalFunctions({});
    }
  });
  return true;
}
