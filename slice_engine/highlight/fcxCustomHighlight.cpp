/*
 * Keeps the rules that decide how a measure's cells are highlighted, stores and restores them as
 * XML, and answers the questions they ask about a cell. A changed rule reports to its collection,
 * which passes the news to its OnChange handler; both levels count nested updates and stay silent
 * until the outermost one ends. For the group figures, a cell is first turned into a level and an
 * index on both axes, then the scan direction picks the axis, and the lookup goes to statistics
 * kept with the measure. A cell without a group is answered before that lookup.
 */
#include "slice_engine/highlight/fcxCustomHighlight.h"

#include <string>

#include "cube_store/base/fcxError.h"
#include "platform/base/rtlExceptions.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/highlight/fcxRegisteredHighlights.h"
#include "slice_engine/measure/fcxDisplayAs.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/script/fcxScriptDimensions.h"
#include "slice_engine/script/fcxScriptMeasures.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// The rule class both range loaders create by name; it has to be registered, or AddByName raises
// for the first range.
constexpr std::string_view CRangeClassName = "TfcxRangeHighlight";

// The texts written here are compared literally on loading, so a changed spelling would make
// stored rules fall back to hsdAuto.
const char* ScanDirectionName(TfcxHighlightScanDirection AValue) {
  switch (AValue) {
    case hsdRows: return "Rows";
    case hsdColumns: return "Columns";
    case hsdAuto: break;
  }
  return "Auto";
}

}  // namespace

// ---- TfcxCustomHighlight ----

TfcxCustomHighlight::TfcxCustomHighlight(TfcxCustomHighlights* ACollection)
    : FCollection(ACollection) {}

TfcxCustomHighlight::~TfcxCustomHighlight() = default;

void TfcxCustomHighlight::SetApplyTo(TfcxHighlightApplyTo AValue) { Store(FApplyTo, AValue); }

void TfcxCustomHighlight::SetScanDirection(TfcxHighlightScanDirection AValue) {
  Store(FScanDirection, AValue);
}

void TfcxCustomHighlight::BeginUpdate() { ++FUpdateCount; }

// An unmatched call is ignored, so the count cannot go negative. The outermost end reports a
// change even if no setting was altered in between.
void TfcxCustomHighlight::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

// While an update is open nothing is sent, neither to the collection nor to OnChange; EndUpdate
// comes back here once the count is 0. The collection hears of the change before the rule's own
// handler. A rule without a collection tells only its handler.
void TfcxCustomHighlight::Changed() {
  if (FUpdateCount > 0) return;
  if (FCollection != nullptr) FCollection->Update(this);
  if (OnChange) OnChange(this);
}

// Writes the fields directly instead of through the setters, so both settings together cause one
// report, even when they equal the old ones. OnChange and the owning collection are not copied.
void TfcxCustomHighlight::Assign(const TfcxCustomHighlight& ASource) {
  FApplyTo = ASource.FApplyTo;
  FScanDirection = ASource.FScanDirection;
  Changed();
}

TfcxString TfcxCustomHighlight::GetCaptionForEditor() const { return "<none>"; }

void TfcxCustomHighlight::GetExpressions(TfcxExpressions&) const {}

TfcxString TfcxCustomHighlight::AsString() const { return {}; }

// The base rule accepts no cell; a derived class has to override this to have any effect.
bool TfcxCustomHighlight::AcceptCell(const TfcxMeasureCell&) { return false; }

// The element name is the class name, by which the collection's LoadFromXML finds the class to
// create again.
void TfcxCustomHighlight::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName(std::string(ClassName()));
  AItem.SetPropAsInteger("ApplyTo", static_cast<int>(FApplyTo.Bits()));
  AItem.SetProp("scanDirection", ScanDirectionName(FScanDirection));
}

void TfcxCustomHighlight::LoadFromXML(const TrpXMLItem& AItem) {
  BeginUpdate();
  // Ends the update on leaving the scope, also when reading an attribute throws; otherwise the
  // count would stay raised and the rule would stay silent from then on.
  struct TEnd {
    TfcxCustomHighlight* Rule;
    ~TEnd() { Rule->EndUpdate(); }
  } LEnd{this};
  // A missing attribute keeps the present cell kinds, unlike a missing scan direction, which
  // resets to hsdAuto.
  const int LBits = AItem.GetPropAsInteger("ApplyTo", static_cast<int>(FApplyTo.Bits()));
  // The mask drops bits that stand for no member of the set. A stored -1 widens to 64 one bits and
  // so ends up as exactly the bits of Mask.
  SetApplyTo(TfcxHighlightApplyTo::FromBits(static_cast<uint64_t>(LBits) &
                                            TfcxHighlightApplyTo::Mask));
  const std::string LDirection = AItem.GetProp("scanDirection");
  SetScanDirection(LDirection == "Rows"      ? hsdRows
                   : LDirection == "Columns" ? hsdColumns
                                             : hsdAuto);
}

void TfcxCustomHighlight::LoadRange(const TfcxLoadedRange&) {}

void TfcxCustomHighlight::LoadRangeXML(const TrpXMLItem&) {}

// ---- TfcxCustomHighlights ----

TfcxCustomHighlights::TfcxCustomHighlights(TfcxMeasureField* AMeasure) : FMeasure(AMeasure) {}

TfcxCustomHighlights::~TfcxCustomHighlights() = default;

TfcxSlice* TfcxCustomHighlights::Slice() const {
  return FMeasure != nullptr ? FMeasure->Slice() : nullptr;
}

TfcxCustomHighlight& TfcxCustomHighlights::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  return *FItems[AIndex];
}

int TfcxCustomHighlights::IndexOf(const TfcxCustomHighlight* ARule) const {
  for (int I = 0; I < Count(); ++I)
    if (FItems[I].get() == ARule) return I;
  return -1;
}

// The returned reference stays valid when the list grows, because the list holds pointers to the
// rules and not the rules themselves. A null class raises before anything is added.
TfcxCustomHighlight& TfcxCustomHighlights::Add(TfcxHighlightClass AClass) {
  if (AClass == nullptr) fcxRaiseError(0, {"No highlight rule class given"});
  FItems.push_back(AClass->Create(this));
  TfcxCustomHighlight& LRule = *FItems.back();
  Update(nullptr);
  return LRule;
}

TfcxCustomHighlight& TfcxCustomHighlights::AddByName(std::string_view AClassName) {
  const TfcxHighlightClass LClass = fcxRegisteredHighlights().FindHighlightClass(AClassName);
  if (LClass == nullptr)
    fcxRaiseError(0, {"Highlight rule class " + std::string(AClassName) + " is not registered"});
  return Add(LClass);
}

// Items is called for its range check alone: a wrong index raises EListError here, before erase
// could be given an iterator outside the list.
void TfcxCustomHighlights::Delete(int AIndex) {
  Items(AIndex);
  FItems.erase(FItems.begin() + AIndex);
  Update(nullptr);
}

// An empty list returns early, so clearing it again reports no change.
void TfcxCustomHighlights::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  FItems.clear();
  EndUpdate();
}

// Rebuilds the list with new rules of the same classes and copies the settings into them, so no
// rule is shared. The self test is needed because clearing the list would destroy the source. The
// open update merges the reports of Add and of the rules' Assign into one.
void TfcxCustomHighlights::Assign(const TfcxCustomHighlights& ASource) {
  if (&ASource == this) return;
  BeginUpdate();
  struct TEnd {
    TfcxCustomHighlights* Rules;
    ~TEnd() { Rules->EndUpdate(); }
  } LEnd{this};
  FItems.clear();
  for (const auto& LRule : ASource.FItems) Add(LRule->ClassType()).Assign(*LRule);
}

void TfcxCustomHighlights::BeginUpdate() { ++FUpdateCount; }

void TfcxCustomHighlights::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Update(nullptr);
}

// The rule that changed is not passed on: handlers learn only that the collection changed.
void TfcxCustomHighlights::Update(TfcxCustomHighlight*) {
  if (FUpdateCount > 0) return;
  if (OnChange) OnChange(this);
}

// Replaces the content of AList with the expressions of the rules, in rule order. The helper list
// is emptied before a rule fills it, so a rule that appends does not repeat its predecessor's
// expressions.
void TfcxCustomHighlights::GetExpressions(TfcxExpressions& AList) const {
  AList.clear();
  TfcxExpressions LRuleExpressions;
  for (const auto& LRule : FItems) {
    LRuleExpressions.clear();
    LRule->GetExpressions(LRuleExpressions);
    AList.insert(AList.end(), LRuleExpressions.begin(), LRuleExpressions.end());
  }
}

void TfcxCustomHighlights::SaveToXML(TrpXMLItem& AItem) const {
  TrpXMLItem& LHighlights = AItem.Add("HIGHLIGHTS");
  for (const auto& LRule : FItems) LRule->SaveToXML(LHighlights.Add());
}

// Replaces the rules. The old ones are dropped before the name is tested, so an element of another
// name leaves the collection empty. Children whose class is not registered are skipped, where
// AddByName would raise.
void TfcxCustomHighlights::LoadFromXML(const TrpXMLItem& AItem) {
  BeginUpdate();
  struct TEnd {
    TfcxCustomHighlights* Rules;
    ~TEnd() { Rules->EndUpdate(); }
  } LEnd{this};
  FItems.clear();
  if (!rpXMLSameName(AItem.Name(), "HIGHLIGHTS")) return;
  const TfcxRegisteredHighlights& LRegistry = fcxRegisteredHighlights();
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    const TfcxHighlightClass LClass = LRegistry.FindHighlightClass(LChild.Name());
    if (LClass != nullptr) Add(LClass).LoadFromXML(LChild);
  }
}

// Adds to the rules already present instead of replacing them, one range rule per child element.
// Without children it returns before the update opens, so no change is reported.
void TfcxCustomHighlights::LoadRangeXML(const TrpXMLItem& AItem) {
  if (AItem.Count() == 0) return;
  BeginUpdate();
  struct TEnd {
    TfcxCustomHighlights* Rules;
    ~TEnd() { Rules->EndUpdate(); }
  } LEnd{this};
  for (int I = 0; I < AItem.Count(); ++I) AddByName(CRangeClassName).LoadRangeXML(AItem.Items(I));
}

void TfcxCustomHighlights::LoadRange(const std::vector<TfcxLoadedRange>& ARanges) {
  if (ARanges.empty()) return;
  BeginUpdate();
  struct TEnd {
    TfcxCustomHighlights* Rules;
    ~TEnd() { Rules->EndUpdate(); }
  } LEnd{this};
  for (const TfcxLoadedRange& LRange : ARanges) AddByName(CRangeClassName).LoadRange(LRange);
}

// ---- statistics ----

bool TfcxCustomHighlights::ScansBaseAxis(TfcxHighlightScanDirection ADirection) const {
  const TfcxSlice* LSlice = Slice();
  const bool LBaseIsX = LSlice == nullptr || LSlice->MeasuresContainer()->BaseAxisIsX();
  switch (ADirection) {
    case hsdRows: return !LBaseIsX;
    case hsdColumns: return LBaseIsX;
    case hsdAuto: break;
  }
  return false;
}

// Translates the cell's axis indexes into a level and an index within that level. Returns false
// without a slice, with a cleared container or when either index has no place in its level; the
// levels are then not filled in, so AAddress must not be used.
bool TfcxCustomHighlights::CellAddress(const TfcxMeasureCell& ACell,
                                       TfcxHighlightCellAddress& AAddress) const {
  const TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr || LSlice->MeasuresContainer()->IsCleared()) return false;
  const bool LBaseIsX = LSlice->MeasuresContainer()->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *LSlice->XAxisContainer() : *LSlice->YAxisContainer();
  const TfcxAxisContainer& LSecond =
      LBaseIsX ? *LSlice->YAxisContainer() : *LSlice->XAxisContainer();
  AAddress.BaseIndexInLevel = LBase.GetIndexInLevel(ACell.BaseIndex);
  AAddress.SecondIndexInLevel = LSecond.GetIndexInLevel(ACell.SecondIndex);
  if (AAddress.BaseIndexInLevel < 0 || AAddress.SecondIndexInLevel < 0) return false;
  AAddress.BaseLevel = LBase.GetLevelOf(ACell.BaseIndex);
  AAddress.SecondLevel = LSecond.GetLevelOf(ACell.SecondIndex);
  return true;
}

// A value that cannot be converted to a number counts as 0 instead of stopping the caller.
double TfcxCustomHighlights::RequestValue(const TfcxMeasureCell& ACell) {
  try {
    return fcxCellValueAsReal(ACell.Value);
  } catch (const rtl::Exception&) {
    return 0;
  }
}

// Creates the statistics on first use and stores them in the measure's computation, so later
// requests of all its rules share them. Returns nullptr without a measure or while the container
// is missing or cleared, which the callers turn into 0 or false.
TfcxHighlightStatistics* TfcxCustomHighlights::Statistics() {
  if (FMeasure == nullptr) return nullptr;
  const TfcxMeasuresContainer* LContainer = FMeasure->MeasuresContainer();
  if (LContainer == nullptr || LContainer->IsCleared()) return nullptr;
  std::unique_ptr<TfcxHighlightStatistics>& LStatistics =
      FMeasure->Computation().HighlightStatistics;
  if (!LStatistics) LStatistics = fcxCreateHighlightStatistics(*LContainer, FMeasure->Index());
  return LStatistics.get();
}

// True also when the cell has no address at all, so callers may use AAddress only after a false
// result. A negative level on the scanned axis marks its grand total.
bool TfcxCustomHighlights::OnScannedGrandTotal(const TfcxMeasureCell& ACell,
                                               TfcxHighlightScanDirection ADirection,
                                               TfcxHighlightCellAddress& AAddress) const {
  if (!CellAddress(ACell, AAddress)) return true;
  return (ScansBaseAxis(ADirection) ? AAddress.BaseLevel : AAddress.SecondLevel) < 0;
}

double TfcxCustomHighlights::RequestAggregate(const TfcxMeasureCell& ACell,
                                              TfcxHighlightAggregate AAggregate,
                                              TfcxHighlightScanDirection ADirection) {
  TfcxHighlightCellAddress LAddress;
  // A cell with no group (the grand total of the scanned axis) is its own group.
  if (OnScannedGrandTotal(ACell, ADirection, LAddress)) return RequestValue(ACell);
  TfcxHighlightStatistics* LStatistics = Statistics();
  return LStatistics != nullptr
             ? LStatistics->Aggregate(LAddress, ScansBaseAxis(ADirection), AAggregate)
             : 0;
}

// Interpolates between the group's minimum and maximum: with 20 and 60, 25 percent gives 20 + 40 x
// 25 / 100 = 30. For a grand total of 120 both bounds are the cell's own 120, so any percentage
// gives 120.
double TfcxCustomHighlights::RequestPercent(const TfcxMeasureCell& ACell,
                                            TfcxHighlightScanDirection ADirection,
                                            double APercent) {
  const double LMin = RequestAggregate(ACell, haMin, ADirection);
  const double LMax = RequestAggregate(ACell, haMax, ADirection);
  return LMin + (LMax - LMin) * APercent / 100;
}

double TfcxCustomHighlights::RequestPercentile(const TfcxMeasureCell& ACell,
                                               TfcxHighlightScanDirection ADirection,
                                               double APercentile) {
  TfcxHighlightCellAddress LAddress;
  if (OnScannedGrandTotal(ACell, ADirection, LAddress)) return RequestValue(ACell);
  TfcxHighlightStatistics* LStatistics = Statistics();
  return LStatistics != nullptr
             ? LStatistics->Percentile(LAddress, ScansBaseAxis(ADirection), APercentile)
             : 0;
}

// Ranks come from the measures container, not from the statistics. A cell without a group gets 0.
// Past that test the measure is known to exist, since an address requires its slice.
int TfcxCustomHighlights::RequestRank(const TfcxMeasureCell& ACell,
                                      TfcxHighlightScanDirection ADirection) {
  TfcxHighlightCellAddress LAddress;
  if (OnScannedGrandTotal(ACell, ADirection, LAddress)) return 0;
  const TfcxMeasuresContainer* LContainer = FMeasure->MeasuresContainer();
  const bool LBase = ScansBaseAxis(ADirection);
  // The container names the rank tables by X or Y.
  const bool LXAxis = LBase == LContainer->BaseAxisIsX();
  return LContainer->GetCellRanks(LAddress.BaseLevel, LAddress.SecondLevel,
                                  LAddress.BaseIndexInLevel, LAddress.SecondIndexInLevel,
                                  FMeasure->Index(), LXAxis);
}

bool TfcxCustomHighlights::RequestIsRepeatable(const TfcxMeasureCell& ACell,
                                               TfcxHighlightScanDirection ADirection) {
  TfcxHighlightCellAddress LAddress;
  if (OnScannedGrandTotal(ACell, ADirection, LAddress)) return false;
  TfcxHighlightStatistics* LStatistics = Statistics();
  return LStatistics != nullptr && LStatistics->IsRepeatable(LAddress, ScansBaseAxis(ADirection));
}

// Evaluates a rule formula for one cell, with the cell value as its single argument. Without a
// slice, an address or a compiled function for the expression the result is an empty variant.
// Grand totals are evaluated too, since only the address is required here.
rtl::Variant TfcxCustomHighlights::RequestExpression(const TfcxMeasureCell& ACell,
                                                     const TfcxExpression& AExpression) {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return {};
  TfcxHighlightCellAddress LAddress;
  if (!CellAddress(ACell, LAddress)) return {};
  IfcInterpreter& LInterpreter = LSlice->Interpreter();
  // A changed rule formula only marks the script: the cells are not computed again for it.
  if (FCompilePending) {
    // Lowered before compiling, so if Compile throws, the following cells do not start the same
    // compilation again.
    FCompilePending = false;
    if (!LInterpreter.GetCompiled()) LInterpreter.Compile();
  }
  const TfcxFunctionHandle LFunction = LInterpreter.GetExpressionPointer(AExpression);
  if (LFunction == nullptr) return {};
  const TfcxMeasuresContainer& LContainer = *LSlice->MeasuresContainer();
  // A formula may read measures as well as dimensions, so both script objects are pointed at this
  // cell before the call; otherwise one would still describe the cell handled before.
  for (TCommonScriptItems* LItems : {static_cast<TCommonScriptItems*>(&LSlice->ScriptMeasures()),
                                     static_cast<TCommonScriptItems*>(&LSlice->ScriptDimensions())}) {
    LItems->Init(LContainer, LAddress.BaseLevel, LAddress.SecondIndexInLevel,
                 LAddress.BaseIndexInLevel, LAddress.SecondLevel);
    LItems->CurrentMeasureIndex = FMeasure->Index();
    LItems->Row = ACell.Row;
    LItems->Col = ACell.Col;
  }
  rtl::Variant LParams[1] = {ACell.Value};
  rtl::Variant LResult;
  LInterpreter.CallFunction(LFunction, LParams, LResult);
  return LResult;
}
