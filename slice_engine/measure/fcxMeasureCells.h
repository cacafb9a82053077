// The computed cells of one measure: per level pair its property block (function, processor,
// pass, how totals are formed) and its cells, plus the cells of the additional totals of both
// axes. Cells are indexed by the shared cell shape's slots (TfcxLevelPairs), or, for a pair that
// computes every cell, by base node x second node count + second node. Processor cells live in
// the measures container's arena (a null pointer: no cell); cells of a typed fold live in a block
// of their own, where the slots without a record hold no cell. Whoever drops the cells calls Free
// first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/script/fcxExpression.h"
#include "slice_engine/function/fcxMeasureProcessor.h"

// What a measure computes at one level pair.
struct TfcxMeasurePropInLevels {
  TfcxAgrFunc AgrFunc = af_None;
  bool Distinct = false;
  TfcxMeasureProcessorClass MeasureProcessorClass = nullptr;
  // Formula text, function and order (formula functions only).
  TfcxExpression Expression;
  TfcxString ScriptFunction;
  int ScriptOrder = 0;
  bool ScriptError = false;
  void* CachedFunction = nullptr;
  int Pass = 0;
  // Computed from the cells of the pair one level down (on the base axis when
  // UseTotalOfBaseAxis, else on the second axis) instead of from the records.
  bool UseTotalToCalc = false;
  bool UseTotalOfBaseAxis = false;
  bool Variance = false;
  bool FinalNeed = false;
  bool RestrucNeed = false;
  bool CreateAllCells = false;
};

// The cells of one measure (or of one additional total of it) at one pair: pointers to processor
// blocks, or one block of plain value cells, one per slot, of which those of present slots are
// the cells.
struct TfcxPairCells {
  // A row of plain cells in a block of its own from the system (huge pages for a large one).
  class TBlock {
   public:
    TBlock() = default;
    TBlock(TBlock&& AOther) noexcept { Swap(AOther); }
    TBlock& operator=(TBlock&& AOther) noexcept {
      TBlock(std::move(AOther)).Swap(*this);
      return *this;
    }
    ~TBlock() { Reset(); }
    // ACount empty cells; raises std::bad_alloc.
    void Allocate(int ACount);
    // Destroys the cells and gives the block back.
    void Reset();
    TfcxCell* get() const { return FData; }
    TfcxCell& operator[](size_t AIndex) const { return FData[AIndex]; }
    bool operator==(std::nullptr_t) const { return FData == nullptr; }
    int Count() const { return FCount; }

   private:
    void Swap(TBlock& AOther) noexcept {
      std::swap(FData, AOther.FData);
      std::swap(FCount, AOther.FCount);
    }
    TfcxCell* FData = nullptr;
    int FCount = 0;
  };

  std::vector<TfcxCell*> Cells;
  TBlock Block;
  // Indexed by base node x SecondNodes + second node rather than by slot.
  bool AllCells = false;
  int SecondNodes = 0;
  // The class of the blocks held now: the function's processor, the plain base class once the
  // cells hold final values only.
  TfcxMeasureProcessorClass Processor = nullptr;
  TfcxAgrFunc AgrFunc = af_None;
  // The record pass fills a block of cells by a typed fold; until then no cell is made.
  bool Fast = false;

  // Destroys every cell through Processor; the pointers are dropped.
  void Free();
};

struct TfcxMeasureCellsOf {
  std::vector<TfcxMeasurePropInLevels> Props;  // per pair
  std::vector<TfcxPairCells> Cells;            // per pair
  // Per pair: one entry per additional total function of the pair's base (second) level; none
  // at the last level of that axis.
  std::vector<std::vector<TfcxPairCells>> AdditionalBase;
  std::vector<std::vector<TfcxPairCells>> AdditionalSecond;

  void Free();
};

// The functions whose cells keep extra state until the end and are then replaced by plain value
// cells.
bool fcxAgrFuncNeedsRestructure(TfcxAgrFunc AAgrFunc);
