// How a measure cell folds values: one stateless processor class per aggregate function. A
// processor is a singleton used through its class reference (TfcxMeasureProcessorClass); all state
// lives in the cell blocks it creates in a TfcxCellArena. Every block begins with the cell's value
// (TfcxCell); processors that need more state keep it after that value. A type error of the value
// arithmetic leaves the cell as it was before the step; nothing is reported. A computation folds
// processor cells only on the thread that asked for it (user code may be reached through them).
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/kernel/fcxCellArena.h"

class TfcxMeasureField;

// The leading part of every cell block.
struct TfcxCell {
  rtl::Variant Value;
};

// Which bit-mask cell of a measure has already taken which unique value in: a set of
// (cell id, unique index) pairs, open addressing over 64-bit keys. The measure field owns it for
// the length of a computation.
class TfcxCellUniqueSet {
 public:
  // A fresh id for a new bit-mask cell (ids start at 1).
  uint32_t NewCellId() { return FNextId++; }
  // Adds the pair; false when it was already there. Requires AUniqueIndex >= 0.
  bool Insert(uint32_t ACellId, int32_t AUniqueIndex);
  // Forgets every pair and id.
  void Clear();
  size_t Count() const { return FCount; }

 private:
  void Grow();

  std::vector<uint64_t> FSlots;  // 0 = free; keys are never 0 since ids start at 1
  size_t FCount = 0;
  uint32_t FNextId = 1;
};

class TfcxMeasureProcessor;
using TfcxMeasureProcessorClass = const TfcxMeasureProcessor*;

// af_None: cells keep their first (empty) value; AddValue and AddWeightedValue do nothing.
class TfcxMeasureProcessor {
 public:
  static const TfcxMeasureProcessor& Instance();
  virtual ~TfcxMeasureProcessor() = default;
  TfcxMeasureProcessor(const TfcxMeasureProcessor&) = delete;
  TfcxMeasureProcessor& operator=(const TfcxMeasureProcessor&) = delete;

  // The class name, e.g. "TfcxSumMeasureProcessor".
  virtual const char* ClassName() const;
  // Bytes of a cell block of this class.
  virtual int GetCellSize() const;
  // The cell's final value into AResult. The base copies the leading value.
  virtual void GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const;
  // A new cell in AArena with an empty value and the class's initial state. AMeasure may be
  // nullptr (cells then neither skip repeated unique values nor read a dictionary).
  virtual TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const;
  // Destroys the variants of the block (its memory stays with the arena). The block must not be
  // used afterwards.
  virtual void FreeCell(TfcxCell* ACell) const;
  // Folds AValue in. AUniqueIndex: the index of the record's value in the dictionary of the
  // measure's distinct field, -1 when there is none (values of lower cells). APassKind: 1 in the
  // first pass of a variance computation, 2 otherwise.
  virtual void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                        int AUniqueIndex, int APassKind) const;
  // Folds AValue with the weight AWeight in; only the weighted mean implements it.
  virtual void AddWeightedValue(TfcxCell* ACell, const rtl::Variant& AValue,
                                TfcxMeasureField* AMeasure, int AUniqueIndex, int APassKind,
                                const rtl::Variant& AWeight) const;
  // Between the two passes of a variance computation: the running sum becomes the mean (sum /
  // count) where it is not empty. Nothing for other classes.
  virtual void FinishFirstPass(TfcxCell* ACell) const;

  // A plain value cell (base class) in AArena holding GetValue(ACell); ACell is freed through
  // this class's FreeCell.
  TfcxCell* Restructure(TfcxCellArena& AArena, TfcxCell* ACell) const;

 protected:
  TfcxMeasureProcessor() = default;
};

class TfcxSumMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxSumMeasureProcessor& Instance();
  const char* ClassName() const override;
  // Empty cell: takes the value (even an empty one); a time stamp turns the sum into ""; else
  // cell + value for a non-empty value.
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// As the sum, with multiplication.
class TfcxMulMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxMulMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// An empty cell becomes the Integer 0; every non-empty value adds 1.
class TfcxCountMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxCountMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

class TfcxMinMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxMinMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

class TfcxMaxMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxMaxMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// The first non-empty value.
class TfcxFirstValueMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxFirstValueMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// The last non-empty value.
class TfcxLastValueMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxLastValueMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// Sum and count of the non-empty values; the value read is sum / count, or for texts the leading
// (length div count) characters of their concatenation; Empty when the division fails.
class TfcxAvgMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxAvgMeasureProcessor& Instance();
  const char* ClassName() const override;
  int GetCellSize() const override;
  void GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const override;
  TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// The value given replaces the cell's: how formula results are stored.
class TfcxFormulaMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxFormulaMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// As the formula, with a state slot for the detail script (nullptr at creation).
class TfcxFormulaDetailMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxFormulaDetailMeasureProcessor& Instance();
  const char* ClassName() const override;
  int GetCellSize() const override;
  TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
  // Requires a cell of this class.
  static void*& StateSlot(TfcxCell* ACell);
};

// Sum of value x weight and sum of weights of the pairs where both are non-empty; the value read
// is their quotient, Empty when either is a text, the weight sum is 0 or the division fails.
// AddValue does nothing.
class TfcxWeightedMeanMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxWeightedMeanMeasureProcessor& Instance();
  const char* ClassName() const override;
  int GetCellSize() const override;
  void GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const override;
  TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const override;
  void FreeCell(TfcxCell* ACell) const override;
  void AddWeightedValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                        int AUniqueIndex, int APassKind,
                        const rtl::Variant& AWeight) const override;
};

// Two passes: kind 1 builds the running sum and count (as the average), FinishFirstPass turns the
// sum into the mean, kind 2 adds the squared deviations. The value read is the sum of squares over
// (count - 1); 0 below two values.
class TfcxVarianceMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxVarianceMeasureProcessor& Instance();
  const char* ClassName() const override;
  int GetCellSize() const override;
  void GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const override;
  TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const override;
  void FreeCell(TfcxCell* ACell) const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
  void FinishFirstPass(TfcxCell* ACell) const override;

 protected:
  // The result from the sum of squares and the count (>= 2).
  virtual void Finish(const rtl::Variant& ASquares, int ACount, rtl::Variant& AResult) const;
};

// Divisor count.
class TfcxVarianceSMeasureProcessor : public TfcxVarianceMeasureProcessor {
 public:
  static const TfcxVarianceSMeasureProcessor& Instance();
  const char* ClassName() const override;

 protected:
  void Finish(const rtl::Variant& ASquares, int ACount, rtl::Variant& AResult) const override;
};

// Square root, divisor count - 1.
class TfcxStdDevMeasureProcessor : public TfcxVarianceMeasureProcessor {
 public:
  static const TfcxStdDevMeasureProcessor& Instance();
  const char* ClassName() const override;

 protected:
  void Finish(const rtl::Variant& ASquares, int ACount, rtl::Variant& AResult) const override;
};

// Square root, divisor count.
class TfcxStdDevSMeasureProcessor : public TfcxVarianceMeasureProcessor {
 public:
  static const TfcxStdDevSMeasureProcessor& Instance();
  const char* ClassName() const override;

 protected:
  void Finish(const rtl::Variant& ASquares, int ACount, rtl::Variant& AResult) const override;
};

// Cells that take every unique value of the measure's distinct field in once: a non-empty value
// whose unique index (>= 0) the cell has already taken is skipped; the set of taken pairs is the
// measure's (TfcxMeasureComputation::UniqueCells). Empty values are skipped before their index is
// looked at. Values without a unique index (-1) are always taken.
class TfcxBitMaskMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxBitMaskMeasureProcessor& Instance();
  const char* ClassName() const override;
  int GetCellSize() const override;
  TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const override;
  // Only marks the value's unique index as taken; the family's members fold the value too.
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;

 protected:
  // False when the value must be skipped (empty, or its unique index already taken by the cell).
  static bool TakeIn(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                     int AUniqueIndex);
};

// The number of different values.
class TfcxCntUniMeasureProcessor : public TfcxBitMaskMeasureProcessor {
 public:
  static const TfcxCntUniMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// The texts of the different values joined with ", ", in the order they first arrive. The text
// grows in the arena (appending stays linear); the value is made when read.
class TfcxListOfUniqueProcessor : public TfcxBitMaskMeasureProcessor {
 public:
  static const TfcxListOfUniqueProcessor& Instance();
  const char* ClassName() const override;
  int GetCellSize() const override;
  void GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const override;
  TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// The sum of the different values.
class TfcxDistinctSumMeasureProcessor : public TfcxBitMaskMeasureProcessor {
 public:
  static const TfcxDistinctSumMeasureProcessor& Instance();
  const char* ClassName() const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// Cells that keep the unique indexes (>= 0) of their non-empty values, repeats included, in an
// array in the arena that grows geometrically; the value read is the leading value.
class TfcxValuesListMeasureProcessor : public TfcxMeasureProcessor {
 public:
  static const TfcxValuesListMeasureProcessor& Instance();
  const char* ClassName() const override;
  int GetCellSize() const override;
  TfcxCell* CreateCell(TfcxCellArena& AArena, TfcxMeasureField* AMeasure) const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;

 protected:
  // Appends the unique index of a non-empty value; false for an empty value.
  static bool Keep(TfcxCell* ACell, const rtl::Variant& AValue, int AUniqueIndex);
};

// The median of the values taken in so far, read from the dictionary of the measure's distinct
// field by the kept unique indexes (the middle one, or the mean of the two middle ones; when that
// mean fails, as for texts, the median before the last value). A cell without kept indexes shows
// its first non-empty value. Computed when read, in linear time.
class TfcxMedianMeasureProcessor : public TfcxValuesListMeasureProcessor {
 public:
  static const TfcxMedianMeasureProcessor& Instance();
  const char* ClassName() const override;
  void GetValue(const TfcxCell* ACell, rtl::Variant& AResult) const override;
  void AddValue(TfcxCell* ACell, const rtl::Variant& AValue, TfcxMeasureField* AMeasure,
                int AUniqueIndex, int APassKind) const override;
};

// The class of AAgrFunc; ADistinct selects the distinct row (sum and count differ there). Raises
// std::invalid_argument for a value outside the enumeration.
TfcxMeasureProcessorClass fcxMeasureProcessorClass(TfcxAgrFunc AAgrFunc, bool ADistinct);
// The functions a distinct flag applies to: sum, count, average, product, the variance family
// and the weighted mean.
bool fcxAgrFuncAdmitsDistinct(TfcxAgrFunc AAgrFunc);
// af_Variance, af_StdDev, af_VarianceS, af_StdDevS.
bool fcxIsVarianceAgrFunc(TfcxAgrFunc AAgrFunc);
