// The cell block layouts of the measure processors and the value steps they share; private to the
// processor units.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/kernel/fcxCellArena.h"

class TfcxSliceField;

namespace fcx_cells {

struct TAvgCell : TfcxCell {
  int32_t Count = -1;
};

struct TVarianceCell : TfcxCell {
  int32_t Count = 0;
  rtl::Variant Sum;  // the running sum, after the first pass the mean
};

struct TWeightedCell : TfcxCell {
  rtl::Variant Weights;
};

struct TFormulaDetailCell : TfcxCell {
  void* State = nullptr;
};

struct TBitMaskCell : TfcxCell {
  uint32_t CellId = 0;  // 0: no set to consult
};

struct TListCell : TBitMaskCell {
  TfcxCellArena* Arena = nullptr;
  char* Text = nullptr;
  uint32_t Length = 0;
  uint32_t Capacity = 0;
  bool HasText = false;
};

struct TValuesCell : TfcxCell {
  const TfcxSliceField* Field = nullptr;  // whose dictionary the kept indexes address
  TfcxCellArena* Arena = nullptr;
  int32_t* Indexes = nullptr;  // reordered by reads
  int32_t Count = 0;
  int32_t Capacity = 0;
  int32_t Last = -1;  // the index kept last
};

template <typename L>
TfcxCell* Make(TfcxCellArena& AArena) {
  return new (AArena.Allocate(sizeof(L), alignof(L))) L();
}

template <typename L>
L* As(TfcxCell* ACell) {
  return static_cast<L*>(ACell);
}

template <typename L>
const L* As(const TfcxCell* ACell) {
  return static_cast<const L*>(ACell);
}

// A time stamp of the database layer, which the sums and averages do not add.
inline bool IsTimeStamp(const rtl::Variant& AValue) {
  return AValue.VarType() == rtl::varSQLTimeStamp;
}

// A := A + B; false, leaving A as it was, when the operation fails. Doubles and Integers skip
// the general operator (an Integer sum that leaves the 32-bit range goes the general way and
// widens).
inline bool AddSwallowed(rtl::Variant& A, const rtl::Variant& B) {
  if (A.VarType() == rtl::varDouble && B.VarType() == rtl::varDouble) {
    A = rtl::Variant(A.RawDouble() + B.RawDouble());
    return true;
  }
  if (A.VarType() == rtl::varInteger && B.VarType() == rtl::varInteger) {
    const int64_t LSum = A.RawInt64() + B.RawInt64();
    if (LSum == static_cast<int32_t>(LSum)) {
      A = rtl::Variant(static_cast<int32_t>(LSum));
      return true;
    }
  }
  try {
    A = A + B;
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

inline void MulSwallowed(rtl::Variant& A, const rtl::Variant& B) {
  if (A.VarType() == rtl::varDouble && B.VarType() == rtl::varDouble) {
    A = rtl::Variant(A.RawDouble() * B.RawDouble());
    return;
  }
  try {
    A = A * B;
  } catch (const rtl::Exception&) {
  }
}

// A := A + 1 for a count.
inline void IncrementSwallowed(rtl::Variant& A) {
  if (A.VarType() == rtl::varInteger && A.RawInt64() < INT32_MAX) {
    A = rtl::Variant(static_cast<int32_t>(A.RawInt64() + 1));
    return;
  }
  AddSwallowed(A, rtl::Variant(int32_t(1)));
}

}  // namespace fcx_cells
