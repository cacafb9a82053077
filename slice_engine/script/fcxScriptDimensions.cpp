/*
 * Finds the dimensions of a slice for formulas and reads their value at the current cell. A lookup
 * by index, level or caption first finds a field and then goes through ItemByName, which makes the
 * dimension on first use and caches it, so one name leads to one object. A value is read by
 * climbing the axis tree from the current cell to the level of the dimension and translating the
 * node found there. The position of the cell is shared state in the owning collection and must be
 * set before values are read.
 */
#include "slice_engine/script/fcxScriptDimensions.h"

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// The axis field shown at tree level ALevel; nullptr outside the levels.
const TfcxAxisField* FieldAtLevel(const TfcxAxisContainer& AAxis, int ALevel) {
  const TfcxAxisTreeLevel* LLevel = AAxis.AxisTree().Level(ALevel);
  // A level can exist without a field, so its field index is tested too. Two levels may give the
  // same field pointer, which SubGroup relies on.
  if (!LLevel || LLevel->RegionFieldIndex < 0 || LLevel->RegionFieldIndex >= AAxis.Fields().Count())
    return nullptr;
  return AAxis.Fields().GetItem(LLevel->RegionFieldIndex);
}

// The value or caption of a node, as the axis headers show it.
rtl::Variant NodeValue(const TfcxAxisContainer& AAxis, int ALevel, int AIndex, bool ACaption) {
  const TfcxAxisTreeNode* LNode = AAxis.AxisTree().Node(ALevel, AIndex);
  const TfcxAxisField* LField = FieldAtLevel(AAxis, ALevel);
  if (ALevel < 0 || !LNode || !LField || !AAxis.SourceTree().Filled()) return {};
  // What this number indexes depends on the node type below: a group of the axis field, or a
  // unique value of the slice field.
  const int LValue = AAxis.SourceTree().NodeIndex(ALevel, LNode->SSelfNode);
  switch (AAxis.SourceTree().NodeType(ALevel, LNode->SSelfNode)) {
    case fcATNT_EmptyValue: return {};
    case fcATNT_GroupValue: return rtl::Variant(LField->GetGroupCaption(LValue));
    case fcATNT_OtherValue: return rtl::Variant(fcxGetResources().Get("sOther"));
    default:
      if (!LField->SliceField()) return {};
      // ACaption matters only for ordinary values; a group or the "other" node gives the same text
      // either way.
      return ACaption ? rtl::Variant(LField->SliceField()->GetUVCaption(LValue))
                      : LField->SliceField()->GetUVValue(LValue);
  }
}

}  // namespace

// ---- TDimension ----

TDimension::TDimension(TfcxSlice* ASlice, const TfcxString& AName, TfcxRegionOfField ARegion,
                       int ALevel, TfcxAxisTreeLevelType ALevelType, TDimensions* AOwner)
    : TRegionFieldItem(ASlice, AName, AOwner),
      FRegion(ARegion),
      FLevel(ALevel),
      FLevelType(ALevelType) {}

const TfcxAxisContainer* TDimension::Axis() const {
  if (FRegion == rf_CapXAx) return Slice()->XAxisContainer();
  if (FRegion == rf_CapYAx) return Slice()->YAxisContainer();
  return nullptr;
}

// The caption is looked up at every call, so a renamed field shows its new caption. The exact
// comparison works because dimensions are created with the name of the field itself, not with the
// spelling a formula used.
TfcxString TDimension::GetCaption() const {
  const TfcxFieldsContainer* LContainer =
      Axis() ? static_cast<const TfcxFieldsContainer*>(Axis()) : Slice()->PageContainer();
  const TfcxAxisFields& LFields = LContainer->Fields();
  for (int i = 0; i < LFields.Count(); ++i)
    if (LFields.GetItem(i)->Name() == GetFieldName()) return LFields.GetItem(i)->Caption();
  return {};
}

// Climbs one level per step. For a cell at level 3, index 7, and a dimension at level 1, it asks
// for the parent of (3, 7), then for the parent of that node at level 2, and stops at level 1.
// AIndex is written even when the result is false, so callers must test the result first.
bool TDimension::Ancestor(int& AIndex) const {
  const TfcxAxisContainer* LAxis = Axis();
  const TScriptItems& s = *Owner();
  int LLevel = FRegion == rf_CapXAx ? s.XLevel : s.YLevel;
  AIndex = FRegion == rf_CapXAx ? s.IndexInXLevel : s.IndexInYLevel;
  if (!LAxis || LLevel < FLevel) return false;
  while (LLevel > FLevel && AIndex >= 0) AIndex = LAxis->NodeParent(LLevel--, AIndex);
  return AIndex >= 0;
}

rtl::Variant TDimension::GetCurrentValue() const {
  // Null marks a page dimension, while Empty below marks a total; formulas can tell the two apart.
  if (!Axis()) return rtl::Variant::Null();
  int LIndex;
  if (!Ancestor(LIndex)) return {};
  return NodeValue(*Axis(), FLevel, LIndex, false);
}

TfcxString TDimension::GetCurrentCaption() const {
  int LIndex;
  if (!Axis() || !Ancestor(LIndex)) return {};
  rtl::Variant v = NodeValue(*Axis(), FLevel, LIndex, true);
  // Empty and Null are caught before the conversion, so both become an empty caption.
  return v.IsEmptyOrNull() ? TfcxString() : v.AsString();
}

TDimension* TDimension::SubGroup() {
  if (FSubGroup) return FSubGroup.get();
  const TfcxAxisContainer* LAxis = Axis();
  if (!LAxis || FLevelType != fcATLT_HasGroup || FLevel + 1 >= LAxis->LevelCount()) return nullptr;
  // The next level may belong to the next field, and then there is no sub-group.
  if (FieldAtLevel(*LAxis, FLevel + 1) != FieldAtLevel(*LAxis, FLevel)) return nullptr;
  const TfcxAxisTreeLevel* LNext = LAxis->AxisTree().Level(FLevel + 1);
  // Owned by this dimension and not entered in the cache, so ItemByName keeps returning the upper
  // level for this name.
  FSubGroup = std::make_unique<TDimension>(Slice(), GetFieldName(), FRegion, FLevel + 1,
                                           LNext->LevelType, static_cast<TDimensions*>(Owner()));
  return FSubGroup.get();
}

// ---- TDimensions ----

int TDimensions::GetCount() const {
  return Slice()->PageContainer()->Fields().Count() + YAxisLevelsCount() + XAxisLevelsCount();
}

int TDimensions::XAxisLevelsCount() const { return Slice()->XAxisContainer()->LevelCount(); }
int TDimensions::YAxisLevelsCount() const { return Slice()->YAxisContainer()->LevelCount(); }

// AIndex is reduced by each part it passes. With 2 page fields, 3 Y levels and 2 X levels, index 4
// becomes Y level 2, index 5 becomes X level 0, and index 7 runs past the end.
TDimension* TDimensions::Items(int AIndex) {
  const TfcxAxisFields& LPage = Slice()->PageContainer()->Fields();
  if (AIndex < 0) return nullptr;
  if (AIndex < LPage.Count()) return ItemByName(LPage.GetItem(AIndex)->Name());
  AIndex -= LPage.Count();
  for (const TfcxAxisContainer* LAxis : {Slice()->YAxisContainer(), Slice()->XAxisContainer()}) {
    if (AIndex < LAxis->LevelCount()) {
      const TfcxAxisField* f = FieldAtLevel(*LAxis, AIndex);
      // Going by name means that a level repeating a field gives the dimension of its first level;
      // AxisItem is the way to the sub-group.
      return f ? ItemByName(f->Name()) : nullptr;
    }
    AIndex -= LAxis->LevelCount();
  }
  return nullptr;
}

// The cache key is the spelling asked for, while the dimension takes the field's own name. A name
// that is not found is not cached, so it is searched again next time.
TDimension* TDimensions::ItemByName(const TfcxString& AName) {
  int i = IndexOf(AName);
  if (i >= 0) return static_cast<TDimension*>(CachedItem(i));
  const TfcxAxisFields& LPage = Slice()->PageContainer()->Fields();
  for (int k = 0; k < LPage.Count(); ++k)
    if (fcxCompareText(LPage.GetItem(k)->Name(), AName) == 0)
      return static_cast<TDimension*>(Cache(
          AName, std::make_unique<TDimension>(Slice(), LPage.GetItem(k)->Name(), rf_Page, -1,
                                              fcATLT_Simple, this)));
  for (const TfcxAxisContainer* LAxis : {Slice()->YAxisContainer(), Slice()->XAxisContainer()})
    for (int L = 0; L < LAxis->LevelCount(); ++L) {
      const TfcxAxisField* f = FieldAtLevel(*LAxis, L);
      if (f && fcxCompareText(f->Name(), AName) == 0)
        return static_cast<TDimension*>(Cache(
            AName, std::make_unique<TDimension>(Slice(), f->Name(), LAxis->Region(), L,
                                                LAxis->AxisTree().Level(L)->LevelType, this)));
    }
  return nullptr;
}

// Only translates the caption to a name. When fields share a caption, the first one in page, Y, X
// order wins.
TDimension* TDimensions::ItemByCaption(const TfcxString& ACaption) {
  const TfcxAxisFields& LPage = Slice()->PageContainer()->Fields();
  for (int k = 0; k < LPage.Count(); ++k)
    if (fcxCompareText(LPage.GetItem(k)->Caption(), ACaption) == 0)
      return ItemByName(LPage.GetItem(k)->Name());
  for (const TfcxAxisContainer* LAxis : {Slice()->YAxisContainer(), Slice()->XAxisContainer()})
    for (int L = 0; L < LAxis->LevelCount(); ++L) {
      const TfcxAxisField* f = FieldAtLevel(*LAxis, L);
      if (f && fcxCompareText(f->Caption(), ACaption) == 0) return ItemByName(f->Name());
    }
  return nullptr;
}

TDimension* TDimensions::AxisItem(const TfcxAxisContainer& AAxis, int AIndex) {
  const TfcxAxisField* f = FieldAtLevel(AAxis, AIndex);
  if (!f) return nullptr;
  TDimension* d = ItemByName(f->Name());
  // A field found at an upper level shows its sub-group at this one.
  if (d && d->Region() == AAxis.Region() && d->Level() != AIndex) return d->SubGroup();
  return d;
}

TDimension* TDimensions::XAxisItems(int AIndex) { return AxisItem(*Slice()->XAxisContainer(), AIndex); }
TDimension* TDimensions::YAxisItems(int AIndex) { return AxisItem(*Slice()->YAxisContainer(), AIndex); }

// The caller owns the collection, and ASlice must outlive it because lookups go back to the slice.
std::unique_ptr<TDimensions> fcxCreateDimensions(TfcxSlice* ASlice) {
  return std::make_unique<TDimensions>(ASlice);
}
