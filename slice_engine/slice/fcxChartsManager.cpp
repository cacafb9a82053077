/*
 * Looks up the chart views among the slice's listeners on each call, so no chart pointer is kept
 * here, and carries their settings to and from the "charts" element. Saving writes one child per
 * chart in listener order, and loading hands the children out in that same order, so settings
 * return to the chart at the same position. Loading can call the host through NeedChart, which may
 * change the count.
 */
#include "slice_engine/slice/fcxChartsManager.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/base/rtlFormatSettings.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// The name's first five characters are "chart", ASCII case ignored as for every element name.
bool StartsWithChart(const std::string& AName) {
  static constexpr char CChart[] = "chart";
  // Keeps the loop below inside the string: "Chart12" passes, "char" does not.
  if (AName.size() < 5) return false;
  for (int I = 0; I < 5; ++I)
    if (std::tolower(static_cast<unsigned char>(AName[I])) != CChart[I]) return false;
  return true;
}

}  // namespace

int TfcxChartsManager::Count() const {
  return FSlice->ListnersManager().GetListnerByInterfaceCount<IfcxSliceChart>();
}

IfcxSliceChart* TfcxChartsManager::GetChart(int AIndex) const {
  return FSlice->ListnersManager().GetListnerByInterface<IfcxSliceChart>(AIndex);
}

void TfcxChartsManager::NeedChart(int ACount) {
  if (OnNeedChart) OnNeedChart(this, ACount);
}

void TfcxChartsManager::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName("charts");
  rpStampHead(AItem, rtl::UserFormatSettings());
  for (int I = 0, LCount = Count(); I < LCount; ++I) GetChart(I)->SaveToXML(AItem.Add());
}

bool TfcxChartsManager::LoadFromXML(const TrpXMLItem& AItem) {
  if (!rpXMLSameName(AItem.Name(), "charts")) return false;
  const int LChildren = AItem.Count();
  if (AItem.GetPropAsInteger("version") == 2) {
    if (Count() < LChildren) NeedChart(LChildren);
    // Count is read again after the request: with 4 children and only 3 charts, three are loaded
    // and the fourth child is ignored.
    for (int I = 0, LCount = std::min(LChildren, Count()); I < LCount; ++I)
      GetChart(I)->LoadFromXML(AItem.Items(I));
    return true;
  }
  int LNext = 0;
  for (int I = 0; I < LChildren; ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    if (!StartsWithChart(LChild.Name())) continue;
    // LNext counts matching children only, so another element between two charts uses up no chart.
    if (LNext >= Count()) NeedChart(LNext + 1);
    IfcxSliceChart* LChart = GetChart(LNext);
    if (LChart == nullptr) break;
    LChart->LoadFromXML(LChild);
    ++LNext;
  }
  return true;
}
