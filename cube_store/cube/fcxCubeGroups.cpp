// The cube's side of the groups XML: the "groups" item and its framing in streams and files; each
// dictionary writes and reads its own groups (IfcxGroupsXML).
#include "cube_store/cube/fcxCube.h"

#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/xml/rpXML.h"

namespace {

TfcxBaseUniqueValues* TopValues(const TfcxMasterFields& AFields, int AIndex) {
  return static_cast<TfcxCommonUVField*>(AFields.GetItem(AIndex))->UniqueValues();
}

}  // namespace

void TfcxCube::SaveGroupsToXMLItem(TrpXMLItem& AItem, bool AOnlyForNotSavedFields) {
  AItem.SetName("groups");
  rpStampHead(AItem, rtl::UserFormatSettings());
  // A saved field may have parts and attributes that are not: each dictionary applies the flag.
  for (TfcxCommonField* LField : *FFields) {
    const auto* LGroups =
        dynamic_cast<const IfcxGroupsXML*>(static_cast<TfcxCommonUVField*>(LField)->UniqueValues());
    if (LGroups != nullptr) LGroups->SaveGroupsToXML(AItem, AOnlyForNotSavedFields);
  }
}

bool TfcxCube::LoadGroupsFromXMLItem(const TrpXMLItem& AItem, bool AClearGroups) {
  // The name is matched exactly: an item named "Groups" is not a groups item.
  if (AItem.Name() != "groups") return false;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({}); });
  if (AClearGroups) ClearGroups();
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    const int LIndex = FieldIndex(LChild.GetProp("name"));
    if (LIndex < 0) continue;
    auto* LGroups = dynamic_cast<IfcxGroupsXML*>(TopValues(*FFields, LIndex));
    if (LGroups != nullptr) LGroups->LoadGroupsFromXML(LChild);
  }
  return true;
}

void TfcxCube::SaveGroupsToXML(TrpXMLDocument& ADocument) {
  SaveGroupsToXMLItem(ADocument.Root(), false);
}

bool TfcxCube::LoadGroupsFromXML(const TrpXMLDocument& ADocument) {
  return LoadGroupsFromXMLItem(ADocument.Root(), true);
}

void TfcxCube::SaveGroupsToStream(rtl::TStream& AStream) {
  TrpXMLDocument LDocument;
  LDocument.SetAutoIndent(true);
  SaveGroupsToXML(LDocument);
  LDocument.SaveToStream(AStream);
}

bool TfcxCube::LoadGroupsFromStream(rtl::TStream& AStream) {
  uint8_t LHead[2] = {0, 0};
  if (AStream.Read(LHead, 2) < 2 || LHead[0] != 0x3C || LHead[1] != 0x3F) return false;
  AStream.Seek(-2, rtl::TSeekOrigin::soCurrent);
  TrpXMLDocument LDocument;
  LDocument.LoadFromStream(AStream);
  return LoadGroupsFromXML(LDocument);
}

void TfcxCube::SaveGroupsToFile(const TfcxString& AFileName) {
  rtl::TMemoryStream LStream;
  SaveGroupsToStream(LStream);
  LStream.SaveToFile(AFileName);
}

bool TfcxCube::LoadGroupsFromFile(const TfcxString& AFileName) {
  rtl::TFileStream LFile(AFileName, rtl::TFileMode::fmOpenRead);
  return LoadGroupsFromStream(LFile);
}

void TfcxCube::ClearGroups() {
  for (int I = 0; I < FFields->Count(); ++I)
    if (TfcxBaseUniqueValues* LValues = TopValues(*FFields, I))
      LValues->ClearGroups();
}
