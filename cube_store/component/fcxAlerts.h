// Change alerts: what a cube, a filter manager or a slice tells its listeners after a change
// bracket closes, and the action that carries one alert to the listeners. The action owns its
// alert; an alert lives only while it is being sent, so listeners never keep it.
#pragma once

#include <memory>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlComponent.h"

class TfcxCubeField;

class TfcxChangeAlert {
 public:
  explicit TfcxChangeAlert(TfcxAlertType AAlertType) : FAlertType(AAlertType) {}
  TfcxChangeAlert(const TfcxChangeAlert&) = delete;
  TfcxChangeAlert& operator=(const TfcxChangeAlert&) = delete;
  virtual ~TfcxChangeAlert() = default;

  TfcxAlertType AlertType() const { return FAlertType; }

 private:
  TfcxAlertType FAlertType;
};

// at_Cube.
class TfcxCubeChangeAlert : public TfcxChangeAlert {
 public:
  // FieldIndex -1: the alert concerns no single field.
  TfcxCubeChangeAlert(TfcxCubeChangeType ACubeChangeType, TfcxChangesInCube AChangesInCube)
      : TfcxCubeChangeAlert(ACubeChangeType, -1, AChangesInCube) {}
  TfcxCubeChangeAlert(TfcxCubeChangeType ACubeChangeType, int AFieldIndex,
                      TfcxChangesInCube AChangesInCube)
      : TfcxChangeAlert(at_Cube),
        FCubeChangeType(ACubeChangeType),
        FChangesInCube(AChangesInCube),
        FFieldIndex(AFieldIndex) {}

  TfcxCubeChangeType CubeChangeType() const { return FCubeChangeType; }
  TfcxChangesInCube ChangesInCube() const { return FChangesInCube; }
  int FieldIndex() const { return FFieldIndex; }

 private:
  TfcxCubeChangeType FCubeChangeType;
  TfcxChangesInCube FChangesInCube;
  int FFieldIndex;
};

// at_Cube, for a change of the splits of one field.
class TfcxCubeSplitsChangeAlert : public TfcxCubeChangeAlert {
 public:
  // AMasterField (the field whose split changed) may be nullptr; it is not owned.
  TfcxCubeSplitsChangeAlert(TfcxCubeChangeType ACubeChangeType, int ASplitFieldIndex,
                            TfcxCubeField* AMasterField, int AFieldIndex,
                            TfcxChangesInCube AChangesInCube)
      : TfcxCubeChangeAlert(ACubeChangeType, AFieldIndex, AChangesInCube),
        FMasterField(AMasterField),
        FSplitFieldIndex(ASplitFieldIndex) {}

  TfcxCubeField* MasterField() const { return FMasterField; }
  int SplitFieldIndex() const { return FSplitFieldIndex; }

 private:
  TfcxCubeField* FMasterField;
  int FSplitFieldIndex;
};

// at_Filters.
class TfcxFiltersChangeAlert : public TfcxChangeAlert {
 public:
  // FilterIndex -1: the alert concerns no single filter.
  TfcxFiltersChangeAlert(TfcxFiltersChangeType AFiltersChangeType,
                         TfcxChangesInFilters AChangesInFilters)
      : TfcxFiltersChangeAlert(AFiltersChangeType, -1, AChangesInFilters) {}
  TfcxFiltersChangeAlert(TfcxFiltersChangeType AFiltersChangeType, int AFilterIndex,
                         TfcxChangesInFilters AChangesInFilters)
      : TfcxChangeAlert(at_Filters),
        FFiltersChangeType(AFiltersChangeType),
        FChangesInFilters(AChangesInFilters),
        FFilterIndex(AFilterIndex) {}

  TfcxFiltersChangeType FiltersChangeType() const { return FFiltersChangeType; }
  TfcxChangesInFilters ChangesInFilters() const { return FChangesInFilters; }
  int FilterIndex() const { return FFilterIndex; }

 private:
  TfcxFiltersChangeType FFiltersChangeType;
  TfcxChangesInFilters FChangesInFilters;
  int FFilterIndex;
};

// at_Slice.
class TfcxSliceChangeAlert : public TfcxChangeAlert {
 public:
  TfcxSliceChangeAlert(TfcxSliceChangeType ASliceChangeType, TfcxRegionsOfField ARegions,
                       TfcxChangesInSlice AChangesInSlice)
      : TfcxChangeAlert(at_Slice),
        FSliceChangeType(ASliceChangeType),
        FChangesInSlice(AChangesInSlice),
        FRegions(ARegions) {}

  TfcxSliceChangeType SliceChangeType() const { return FSliceChangeType; }
  TfcxChangesInSlice ChangesInSlice() const { return FChangesInSlice; }
  TfcxRegionsOfField Regions() const { return FRegions; }

 private:
  TfcxSliceChangeType FSliceChangeType;
  TfcxChangesInSlice FChangesInSlice;
  TfcxRegionsOfField FRegions;
};

// The action that carries one alert to the listeners; its owner is the component that sends it.
class TfcxAction : public rtl::TBasicAction {
 public:
  explicit TfcxAction(std::unique_ptr<TfcxChangeAlert> AChangeAlert = nullptr)
      : FChangeAlert(std::move(AChangeAlert)) {}

  // nullptr when the action carries none.
  TfcxChangeAlert* ChangeAlert() const { return FChangeAlert.get(); }
  // Frees the alert carried so far.
  void SetChangeAlert(std::unique_ptr<TfcxChangeAlert> AChangeAlert) {
    FChangeAlert = std::move(AChangeAlert);
  }

 private:
  std::unique_ptr<TfcxChangeAlert> FChangeAlert;
};

// The change type an alert carries for a set of changes. Each change type has a mask; the result is
// the type whose mask alone the set meets, and the "all" type (ordinal 0) when the set meets the
// mask of the all type, the masks of two or more types, or no mask. For filters, the mask of
// fcht_NeedRedraw counts only when neither fcht_EnabledItems nor fcht_DisabledItems applies.
TfcxCubeChangeType fcxCubeChangeTypeOf(TfcxChangesInCube AChanges);
TfcxFiltersChangeType fcxFiltersChangeTypeOf(TfcxChangesInFilters AChanges);
TfcxSliceChangeType fcxSliceChangeTypeOf(TfcxChangesInSlice AChanges);
