// The slice's XML form: the "slice" document and its stream and file forms.
#include <cstdint>
#include <string>
#include <string_view>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/xml/rpXML.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/highlight/fcxCustomHighlight.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxChartsManager.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"

namespace {

// Writes the layout of a slice to an XML document and reads it back, in the current form and in
// the version-1 form. Loading checks the root name and the version first, then clears the slice
// and applies the children in document order, so the order in which SaveToXML adds them is also
// the order of loading. Version-1 documents go through the LoadVersion1 functions, which translate
// old properties into calls on the regions, measures and script. The stream and file forms wrap
// the XML form, and LoadFromStream also passes binary layouts on to their own reader. A loading
// flag on the slice stays set during a load and is reset when the load ends or throws.
void SaveSortSelection(TrpXMLItem& AItem, const char* AAxis, const TfcxAxisContainer& AContainer) {
  const std::string LAxis(AAxis);
  AItem.SetPropAsInteger(LAxis + "levelindex", AContainer.SelectedLevelIndex());
  AItem.SetPropAsInteger(LAxis + "indexinlevel", AContainer.SelectedIndexInLevel());
  AItem.SetPropAsInteger(LAxis + "measureindex", AContainer.SelectedMeasureIndex());
  AItem.SetPropAsInteger(LAxis + "additionaltotalindex", AContainer.SelectedAdditionalTotalIndex());
}

// Reads the names that SaveSortSelection writes: the axis prefix joined to a fixed ending, as in
// "xlevelindex". Prefix and endings have to match on both sides. The four values are handed over
// in one call, so the axis does not see a half-set selection.
void LoadSortSelection(const TrpXMLItem& AItem, const char* AAxis, TfcxAxisContainer& AContainer) {
  const std::string LAxis(AAxis);
  AContainer.SetSortSelection(AItem.GetPropAsInteger(LAxis + "levelindex"),
                              AItem.GetPropAsInteger(LAxis + "indexinlevel"),
                              AItem.GetPropAsInteger(LAxis + "measureindex"),
                              AItem.GetPropAsInteger(LAxis + "additionaltotalindex"));
}

// Loading stays on exactly as long as the load runs, also when it fails.
class TLoadingScope {
 public:
  explicit TLoadingScope(TfcxSlice& ASlice) : FSlice(ASlice) { FSlice.SetLoading(true); }
  // The flag is switched off, not put back to an earlier state. A scope opened inside another
  // would end the loading of the outer one too early, so the scopes must not be nested.
  ~TLoadingScope() { FSlice.SetLoading(false); }
  // A copy would switch loading off a second time, when it is destroyed.
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

 private:
  TfcxSlice& FSlice;
};


// Reads an enum by its stored name. The callers use AValue only after a true result, so a missing
// or unknown name leaves the setting as it was.
template <class E>
bool ByName(const TrpXMLItem& AItem, std::string_view AProp, E& AValue) {
  return TfcxEnumNames<E>::TryParse(AItem.GetProp(AProp), AValue);
}

// What the version-1 reader cannot apply yet: it is refused before the layout changes.
void CheckVersion1(const TrpXMLItem& ARoot) {
  // The value filters sit as children below the entries of the "fields" list, so two levels are
  // walked and the third is only counted. Entries without children pass.
  for (int I = 0; I < ARoot.Count(); ++I) {
    const TrpXMLItem& LChild = ARoot.Items(I);
    for (int J = 0; J < LChild.Count(); ++J) {
      const TrpXMLItem& LItem = LChild.Items(J);
      if (rpXMLSameName(LChild.Name(), "fields") && LItem.Count() > 0)
        fcxRaiseError(0, {"Value filters of slice layouts of XML version 1 cannot be read yet"});
    }
  }
}

// A version-1 field list of a region: fields by name at the end, "#MEASURES" where it stands.
void LoadVersion1Region(TfcxSlice& ASlice, TfcxFieldsContainer& AContainer,
                        const TrpXMLItem& AList, bool AAxis) {
  for (int I = 0; I < AList.Count(); ++I) {
    const TrpXMLItem& LItem = AList.Items(I);
    const std::string LName = LItem.GetProp("field_name");
    rtl::TAlignment LAlignment = rtl::taLeftJustify;
    // The alignment is parsed before the entry is told apart, because both the measures field and
    // ordinary fields can carry one.
    const bool LWithAlignment = ByName(LItem, "alignment", LAlignment);
    if (LName == "#MEASURES") {
      // The current count is the insert position, so the measures field lands behind the fields
      // read so far and before those that follow.
      AContainer.InsertMeasuresField(AContainer.Fields().Count());
      if (LWithAlignment) ASlice.MeasuresContainer()->SetAlignment(LAlignment);
      continue;
    }
    TfcxSliceField* LField = ASlice.GetSliceFieldByName(LName);
    // A field that the slice does not have is skipped, so a layout can still be loaded after the
    // cube has lost a field.
    if (LField == nullptr) continue;
    const std::string LCaption = LItem.GetProp("caption");
    std::string LRegionName = LItem.GetProp("rfname");
    // The region field needs a name, and the caption stands in when none is stored.
    if (LRegionName.empty()) LRegionName = LCaption;
    if (!AContainer.AddSliceFieldToRegion(LField, AContainer.Fields().Count(), true, LCaption,
                                          LRegionName))
      continue;
    // Page fields end here: the sort direction, total position and the rest are read for the axes
    // only.
    if (!AAxis) continue;
    // The new field was added at the end, so it is the last one. The count has to be read again,
    // since it grew with the insertion.
    TfcxAxisField& LAdded = *AContainer.Fields().GetItem(AContainer.Fields().Count() - 1);
    LAdded.SetSortDirection(LItem.GetPropAsInteger("order") == 1 ? fcsd_Asc : fcsd_Desc);
    LAdded.SetTotalPosition(LItem.GetPropAsBoolean("make_total") ? fctp_After : fctp_Hide);
    // The old property says expanded and the field stores collapsed, hence the negation. It is set
    // on the slice field, not on the axis field added above.
    LField->SetCollapsed(!LItem.GetPropAsBoolean("expanded"));
    if (LWithAlignment) LAdded.SetAlignment(LAlignment);
  }
  // The axis type and the grand total functions are set for axis containers only. Any other
  // container gives null here and is left as it is.
  if (auto* LAxis = dynamic_cast<TfcxAxisContainer*>(&AContainer)) {
    LAxis->SetAxisType(at_Standard);
    LAxis->SetAdditionalGrandTotalFunctions({});
  }
}

// Adds one measure and then sets its properties. Without a readable aggregate, with a source field
// that is not found or with a refused addition, the measure is left out and the load goes on.
void LoadVersion1Measure(TfcxSlice& ASlice, const TrpXMLItem& AItem) {
  TfcxAgrFunc LAggregate = af_Sum;
  if (!ByName(AItem, "aggregate", LAggregate)) return;
  const std::string LFieldName = AItem.GetProp("field_name");
  TfcxSliceField* LSource = nullptr;
  // An empty field name is allowed and gives a measure without a source, while a name that is
  // given has to be found.
  if (!LFieldName.empty()) {
    LSource = ASlice.GetSliceFieldByName(LFieldName);
    if (LSource == nullptr) return;
  }
  const std::string LCaption = AItem.GetProp("caption");
  std::string LName = AItem.GetProp("rfname");
  if (LName.empty()) LName = LCaption;
  const bool LCalculated = AItem.GetPropAsBoolean("calculated");
  TfcxMeasuresContainer& LMeasures = *ASlice.MeasuresContainer();
  // A calculated measure is added as a formula whatever aggregate is stored. That aggregate is not
  // lost: it is used for the totals further down.
  const int LIndex =
      LMeasures.AddMeasure(LSource, LName, LCaption, LCalculated ? af_Formula : LAggregate);
  if (LIndex < 0) return;
  TfcxMeasureField& LMeasure = *LMeasures.GetMeasure(LIndex);
  TfcxScriptStringList& LScript = *ASlice.Script();
  if (LCalculated) {
    // The index makes the function names unique: measure 2 gets "func_2" for its formula and
    // "func_f2" for its filter, so the two cannot collide.
    const std::string LFunction = "func_" + std::to_string(LIndex);
    LMeasure.SetScriptFunction(LFunction);
    LMeasure.SetScriptOrder(AItem.GetPropAsInteger("calculation_order"));
    // A calculated measure whose stored aggregate is not a formula computes its cells by script
    // and its totals with that aggregate.
    if (LAggregate != af_Formula) {
      LMeasure.SetUseDifferentAggForTotals(true);
      LMeasure.SetAgrFuncForTotals(LAggregate);
    }
    // Inserting at 0 puts each new function before the script text already there. A filter
    // function added later for the same measure thus stands before its formula function.
    LScript.Insert(0, ASlice.BuildScriptFunction(LFunction, AItem.GetProp("formula")));
  }
  const std::string LFilter = AItem.GetProp("filter");
  if (!LFilter.empty()) {
    const std::string LFunction = "func_f" + std::to_string(LIndex);
    LMeasure.SetFilterScriptFunction(LFunction);
    LScript.Insert(0, ASlice.BuildScriptFunction(LFunction, LFilter));
  }
  TfcxDisplayAs LDisplayAs = da_Value;
  if (ByName(AItem, "display", LDisplayAs)) LMeasure.SetDisplayAs(LDisplayAs);
  LMeasure.SetVisible(AItem.GetPropAsBoolean("visible", true));
  rtl::TAlignment LAlignment = rtl::taRightJustify;
  if (ByName(AItem, "alignment", LAlignment)) LMeasure.SetAlignment(LAlignment);
  if (const TrpXMLItem* LFormatItem = AItem.FindChild("display_format")) {
    TfcxFormat LFormat;
    // The format starts as a copy of the present one, because the XML is applied to its type part
    // only. Without the copy the other settings would fall back to those of a fresh TfcxFormat.
    if (LMeasure.DisplayFormat() != nullptr) LFormat.Assign(*LMeasure.DisplayFormat());
    LFormat.TypeFormat().FromXML(*LFormatItem);
    LMeasure.SetDisplayFormat(LFormat);
  }
  if (const TrpXMLItem* LRanges = AItem.FindChild("ranges"))
    LMeasure.Highlights().LoadRangeXML(*LRanges);
}

void LoadVersion1Fields(TfcxSlice& ASlice, const TrpXMLItem& AList) {
  for (int I = 0; I < AList.Count(); ++I) {
    const TrpXMLItem& LItem = AList.Items(I);
    if (!rpXMLSameName(LItem.Name(), "field")) continue;
    TfcxSliceField* LField = ASlice.GetSliceFieldByName(LItem.GetProp("name"));
    if (LField == nullptr) continue;
    LField->SetCaption(LItem.GetProp("caption"));
    // The sizes and the popup option are set only if they are stored, since a default from a
    // missing property would overwrite the present value. The caption is set in every case.
    if (LItem.PropExists("Width")) LField->SetWidth(LItem.GetPropAsInteger("Width"));
    if (LItem.PropExists("Height")) LField->SetHeight(LItem.GetPropAsInteger("Height"));
    if (LItem.PropExists("PopupWidth")) LField->SetPopupWidth(LItem.GetPropAsInteger("PopupWidth"));
    if (LItem.PropExists("PopupShowAvailable"))
      LField->SetPopupShowAvailable(LItem.GetPropAsBoolean("PopupShowAvailable"));
  }
}

// The version-1 children, each by name in document order.
void LoadVersion1(TfcxSlice& ASlice, const TrpXMLItem& ARoot) {
  for (int I = 0; I < ARoot.Count(); ++I) {
    const TrpXMLItem& LChild = ARoot.Items(I);
    const std::string& LName = LChild.Name();
    if (rpXMLSameName(LName, "selection")) {
      // Version 1 stores no additional totals for the selection, so both are passed as -1. The
      // measure comes first in this call, before the column and row.
      ASlice.InternalSetSelected(LChild.GetPropAsInteger("measure"), LChild.GetPropAsInteger("col"),
                          LChild.GetPropAsInteger("row"), -1, -1);
    } else if (rpXMLSameName(LName, "page_fields")) {
      LoadVersion1Region(ASlice, *ASlice.PageContainer(), LChild, false);
    } else if (rpXMLSameName(LName, "xaxis_fields")) {
      LoadVersion1Region(ASlice, *ASlice.XAxisContainer(), LChild, true);
    } else if (rpXMLSameName(LName, "yaxis_fields")) {
      LoadVersion1Region(ASlice, *ASlice.YAxisContainer(), LChild, true);
    } else if (rpXMLSameName(LName, "measure_fields")) {
      for (int J = 0; J < LChild.Count(); ++J) LoadVersion1Measure(ASlice, LChild.Items(J));
    } else if (rpXMLSameName(LName, "fields")) {
      LoadVersion1Fields(ASlice, LChild);
    } else if (rpXMLSameName(LName, "charts")) {
      ASlice.ChartsManager()->LoadFromXML(LChild);
    } else if (rpXMLSameName(LName, "options")) {
      TfcxTypeSortAxis LSort = md_tsa_ByAxisValue;
      // The two directions are tested separately, so a missing "sort_y" does not take over the
      // order read for X.
      if (ByName(LChild, "sort_x", LSort)) ASlice.XAxisContainer()->SetDefaultTypeSort(LSort);
      if (ByName(LChild, "sort_y", LSort)) ASlice.YAxisContainer()->SetDefaultTypeSort(LSort);
      ASlice.SetHideColZeros(LChild.GetPropAsBoolean("hide_col_zeros"));
      ASlice.SetHideRowZeros(LChild.GetPropAsBoolean("hide_row_zeros"));
    }
  }
}

}  // namespace

void TfcxSlice::SaveToXML(TrpXMLDocument& ADocument, TfcxItemsForStoreWithSlice AStoreItems) {
  TrpXMLItem& LRoot = ADocument.Root();
  // The document may have been used before, so its old children are removed before the new ones
  // are added.
  LRoot.Clear();
  LRoot.SetName("slice");
  rpStampHead(LRoot, rtl::UserFormatSettings());
  TrpXMLItem& LScript = LRoot.Add("Script");
  LScript.SetProp("ScriptLanguage", ScriptLanguage());
  LScript.SetProp("Code", FInterpreter->GetScript().Text());
  // The slice fields are written before the regions and measures that are built from them, and the
  // reader follows this order. A new part belongs after everything it refers to.
  FSliceFields->SaveToXML(LRoot.Add());
  FPageContainer->SaveToXML(LRoot.Add());
  FXAxisContainer->SaveToXML(LRoot.Add());
  FYAxisContainer->SaveToXML(LRoot.Add());
  FMeasuresContainer->SaveToXML(LRoot.Add());
  TrpXMLItem& LSelection = LRoot.Add("selection");
  LSelection.SetPropAsInteger("col", FSelectedCol);
  LSelection.SetPropAsInteger("row", FSelectedRow);
  LSelection.SetPropAsInteger("measure", FSelectedMeasure);
  TrpXMLItem& LSortSelection = LRoot.Add("sortselection");
  SaveSortSelection(LSortSelection, "x", *FXAxisContainer);
  SaveSortSelection(LSortSelection, "y", *FYAxisContainer);
  TrpXMLItem& LOptions = LRoot.Add("options");
  LOptions.SetPropAsBoolean("HideColZeros", FHideColZeros);
  LOptions.SetPropAsBoolean("HideRowZeros", FHideRowZeros);
  // After the axes and measures, whose names the rules refer to.
  if (FTopNs->ActiveCount() > 0) FTopNs->SaveToXML(LRoot.Add("topn"));
  // Groups belong to the cube, so without one they are left out even when they are asked for.
  if (AStoreItems.Contains(fcxiss_Groups) && FCube != nullptr)
    FCube->SaveGroupsToXMLItem(LRoot.Add(), false);
  if (AStoreItems.Contains(fcxiss_Filters)) FFilterManager->SaveToXMLItem(LRoot.Add());
  if (AStoreItems.Contains(fcxiss_Charts)) FChartsManager->SaveToXML(LRoot.Add());
}

bool TfcxSlice::LoadFromXML(const TrpXMLDocument& ADocument) {
  const TrpXMLItem& LRoot = ADocument.Root();
  // A document with another root is turned down before anything is changed, so the caller keeps
  // the present layout.
  if (!rpXMLSameName(LRoot.Name(), "slice")) return false;
  // A root without a version counts as version 1.
  const bool LVersion1 = LRoot.GetPropAsInteger("version", 1) <= 1;
  // This check has to stay ahead of Clear: it can raise an error, and the present layout must
  // survive that.
  if (LVersion1) CheckVersion1(LRoot);
  // The scope encloses the whole bracket call, so loading is still on while the bracket closes.
  TLoadingScope LLoading(*this);
  // Cleared first, so that true means that this document brought a sort selection and not an
  // earlier one.
  FSortSelectionLoaded = false;
  InBracket({chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load}, [&] {
    Clear();
    if (LVersion1) {
      LoadVersion1(*this, LRoot);
      // Leaves only the lambda. The method goes on after the bracket and returns true for version
      // 1 as well.
      return;
    }
    for (int I = 0; I < LRoot.Count(); ++I) {
      const TrpXMLItem& LChild = LRoot.Items(I);
      const std::string& LName = LChild.Name();
      if (rpXMLSameName(LName, "selection")) {
        FSelectedCol = LChild.GetPropAsInteger("col");
        FSelectedRow = LChild.GetPropAsInteger("row");
        FSelectedMeasure = LChild.GetPropAsInteger("measure");
        // SaveToXML writes no additional totals for the selection, so values left from before are
        // reset to -1.
        FSelectedColAdditionalTotal = -1;
        FSelectedRowAdditionalTotal = -1;
      } else if (rpXMLSameName(LName, "sortselection")) {
        LoadSortSelection(LChild, "x", *FXAxisContainer);
        LoadSortSelection(LChild, "y", *FYAxisContainer);
        FSortSelectionLoaded = true;
      } else if (rpXMLSameName(LName, "page_fields")) {
        FPageContainer->LoadFromXML(LChild);
      } else if (rpXMLSameName(LName, "xaxis_fields")) {
        FXAxisContainer->LoadFromXML(LChild);
      } else if (rpXMLSameName(LName, "yaxis_fields")) {
        FYAxisContainer->LoadFromXML(LChild);
      } else if (rpXMLSameName(LName, "measure_fields")) {
        FMeasuresContainer->LoadFromXML(LChild);
      } else if (rpXMLSameName(LName, "fields")) {
        FSliceFields->LoadFromXML(LChild);
      } else if (rpXMLSameName(LName, "options")) {
        SetHideColZeros(LChild.GetPropAsBoolean("HideColZeros"));
        SetHideRowZeros(LChild.GetPropAsBoolean("HideRowZeros"));
      } else if (rpXMLSameName(LName, "Script")) {
        const std::string LLanguage = LChild.GetProp("ScriptLanguage");
        // Language and code are taken together or not at all. With an unsupported language the
        // code is skipped too, so it is not run as another language.
        if (FInterpreter->SupportsScriptLanguage(LLanguage)) {
          SetScriptLanguage(LLanguage);
          FInterpreter->GetScript().SetText(LChild.GetProp("Code"));
        }
      } else if (rpXMLSameName(LName, "topn")) {
        FTopNs->LoadFromXML(LChild);
      } else if (rpXMLSameName(LName, "groups")) {
        if (FCube != nullptr) FCube->LoadGroupsFromXMLItem(LChild, true);
      } else if (rpXMLSameName(LName, "filters")) {
        FFilterManager->LoadFromXMLItem(LChild);
      } else if (rpXMLSameName(LName, "charts")) {
        FChartsManager->LoadFromXML(LChild);
      }
    }
  });
  return true;
}

void TfcxSlice::SaveToStream(rtl::TStream& ASliceStream, TfcxItemsForStoreWithSlice AStoreItems) {
  TrpXMLDocument LDocument;
  LDocument.SetAutoIndent(true);
  SaveToXML(LDocument, AStoreItems);
  LDocument.SaveToStream(ASliceStream);
}

// Tells the two forms apart by the first two bytes. XML has to begin with "<?", without blanks or
// a byte order mark before it; anything else goes to the binary reader.
bool TfcxSlice::LoadFromStream(rtl::TStream& ASliceStream) {
  uint8_t LHead[2] = {0, 0};
  const size_t LRead = ASliceStream.Read(LHead, 2);
  // Steps back by the number of bytes really read, so that either reader starts where the caller
  // left the stream. This needs a stream that can seek. The position is restored for a stream that
  // is too short as well.
  if (LRead > 0) ASliceStream.Seek(-static_cast<int64_t>(LRead), rtl::TSeekOrigin::soCurrent);
  if (LRead < 2) return false;
  if (LHead[0] != '<' || LHead[1] != '?') {
    // The binary reader gets its loading scope here, while LoadFromXML opens its own. Opening one
    // before the branch would nest them.
    TLoadingScope LLoading(*this);
    // The two bytes form a number with the low byte first: 0x34 and 0x12 give 0x1234. The stream
    // still stands before them.
    return LoadFromBinaryStream(LHead[0] | LHead[1] << 8, ASliceStream);
  }
  TrpXMLDocument LDocument;
  LDocument.LoadFromStream(ASliceStream);
  return LoadFromXML(LDocument);
}

void TfcxSlice::SaveToFile(const TfcxString& AFileName, TfcxItemsForStoreWithSlice AStoreItems) {
  // Built in memory first, so that a failure leaves no half-written file.
  rtl::TMemoryStream LStream;
  SaveToStream(LStream, AStoreItems);
  LStream.SaveToFile(AFileName);
}

// The form is detected from the content, so the file extension plays no part. The stream is local
// and closes the file on every way out.
bool TfcxSlice::LoadFromFile(const TfcxString& AFileName) {
  rtl::TFileStream LStream(AFileName, rtl::TFileMode::fmOpenRead);
  return LoadFromStream(LStream);
}
