// The slice's XML form: the "slice" document and its stream and file forms.
#include <cstdint>
#include <string>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"

namespace {

void SaveSortSelection(TrpXMLItem& AItem, const char* AAxis, const TfcxAxisContainer& AContainer) {
  const std::string LAxis(AAxis);
  AItem.SetPropAsInteger(LAxis + "levelindex", AContainer.SelectedLevelIndex());
  AItem.SetPropAsInteger(LAxis + "indexinlevel", AContainer.SelectedIndexInLevel());
  AItem.SetPropAsInteger(LAxis + "measureindex", AContainer.SelectedMeasureIndex());
  AItem.SetPropAsInteger(LAxis + "additionaltotalindex", AContainer.SelectedAdditionalTotalIndex());
}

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
  ~TLoadingScope() { FSlice.SetLoading(false); }
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

 private:
  TfcxSlice& FSlice;
};

}  // namespace

void TfcxSlice::SaveToXML(TrpXMLDocument& ADocument, TfcxItemsForStoreWithSlice AStoreItems) {
  TrpXMLItem& LRoot = ADocument.Root();
  LRoot.Clear();
  LRoot.SetName("slice");
  rpStampHead(LRoot, rtl::UserFormatSettings());
  TrpXMLItem& LScript = LRoot.Add("Script");
  LScript.SetProp("ScriptLanguage", ScriptLanguage());
  LScript.SetProp("Code", FInterpreter->GetScript().Text());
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
  if (AStoreItems.Contains(fcxiss_Groups) && FCube != nullptr)
    FCube->SaveGroupsToXMLItem(LRoot.Add(), false);
  if (AStoreItems.Contains(fcxiss_Filters)) FFilterManager->SaveToXMLItem(LRoot.Add());
}

bool TfcxSlice::LoadFromXML(const TrpXMLDocument& ADocument) {
  const TrpXMLItem& LRoot = ADocument.Root();
  if (!rpXMLSameName(LRoot.Name(), "slice")) return false;
  // Refused before anything changes, so that the layout shown stays.
  if (LRoot.GetPropAsInteger("version") < 2)
    fcxRaiseError(0, {"Slice layouts of XML version 1 cannot be read yet"});
  TLoadingScope LLoading(*this);
  FSortSelectionLoaded = false;
  InBracket({chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load}, [&] {
    Clear();
    for (int I = 0; I < LRoot.Count(); ++I) {
      const TrpXMLItem& LChild = LRoot.Items(I);
      const std::string& LName = LChild.Name();
      if (rpXMLSameName(LName, "selection")) {
        FSelectedCol = LChild.GetPropAsInteger("col");
        FSelectedRow = LChild.GetPropAsInteger("row");
        FSelectedMeasure = LChild.GetPropAsInteger("measure");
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
        if (FInterpreter->SupportsScriptLanguage(LLanguage)) {
          SetScriptLanguage(LLanguage);
          FInterpreter->GetScript().SetText(LChild.GetProp("Code"));
        }
      } else if (rpXMLSameName(LName, "groups")) {
        if (FCube != nullptr) FCube->LoadGroupsFromXMLItem(LChild, true);
      } else if (rpXMLSameName(LName, "filters")) {
        FFilterManager->LoadFromXMLItem(LChild);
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

bool TfcxSlice::LoadFromStream(rtl::TStream& ASliceStream) {
  uint8_t LHead[2] = {0, 0};
  const size_t LRead = ASliceStream.Read(LHead, 2);
  if (LRead > 0) ASliceStream.Seek(-static_cast<int64_t>(LRead), rtl::TSeekOrigin::soCurrent);
  if (LRead < 2) return false;
  if (LHead[0] != '<' || LHead[1] != '?')
    fcxRaiseError(0, {"Slice layouts of the binary form (version " +
                      std::to_string(LHead[0] | LHead[1] << 8) + ") cannot be read yet"});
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

bool TfcxSlice::LoadFromFile(const TfcxString& AFileName) {
  rtl::TFileStream LStream(AFileName, rtl::TFileMode::fmOpenRead);
  return LoadFromStream(LStream);
}
