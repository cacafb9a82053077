/*
 * Describes the objects of formulas to the script engine as classes with named getters. A script
 * call arrives as an untyped instance and an argument list; the getter casts the instance back,
 * converts the arguments, calls the C++ object and stores the answer in the result value.
 * Collections answer with an object reference that carries the class of the item, which is why
 * each item class is added before its collection. Nothing is computed or cached here, so values
 * are read from the objects at the time of the call.
 */
#include "slice_engine/script/fcxFunctionsZezaVozi2.h"

#include "platform/script/rtlScript.h"
#include "slice_engine/script/fcxScriptDimensions.h"
#include "slice_engine/script/fcxScriptMeasures.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "slice_engine/slice/fcxSliceFields.h"

namespace {

using rtl::TScriptArgs;
using rtl::TScriptClass;
using rtl::TScriptValue;

// The cast is unchecked: the pointer must have become void* from exactly a T*. Ref keeps to this
// because the getters hand it the item pointer of the class they name.
template <class T>
T& Self(void* AInstance) {
  return *static_cast<T*>(AInstance);
}

// AIndex must be below the argument count the member was declared with; it is not checked here.
int IntArg(const TScriptArgs& AArgs, int AIndex) { return AArgs[AIndex].V.AsInteger(); }
// The text of argument AIndex; a text argument is read in place (formulas name items by text at
// every cell).
class TextArg {
 public:
  // Keeps a reference to the argument, so a TextArg must not outlive the argument list. The
  // getters use it as a temporary inside one call, which is short enough. Anything but text is
  // converted once, into FText.
  TextArg(const TScriptArgs& AArgs, int AIndex) : FValue(AArgs[AIndex].V) {
    if (FValue.VarType() != rtl::varString) FText = FValue.AsString();
  }
  // The reference points into the argument or into FText, so it is good only while this object
  // lives; a callee that needs the text later has to copy it.
  operator const std::string&() const {
    return FValue.VarType() == rtl::varString ? FValue.RawString() : FText;
  }

 private:
  const rtl::Variant& FValue;
  std::string FText;
};

// An object reference to AItem of AClass; nil for nullptr.
TScriptValue Ref(void* AItem, const TScriptClass& AClass) { return TScriptValue{AItem, &AClass}; }

// The published properties every region item has.
template <class T>
void DeclareItemProperties(TScriptClass& AClass) {
  // The getters are compiled once for each T, so a new item type needs FieldName, Caption,
  // CurrentValue and CurrentCaption under these exact names.
  AClass.AddProperty("FieldName", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(Self<T>(I).FieldName())};
  });
  AClass.AddProperty("Caption", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(Self<T>(I).Caption())};
  });
  AClass.AddProperty("CurrentValue", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{Self<T>(I).CurrentValue()};
  });
  // A second name for CurrentValue, with the same getter behind it; a change to one belongs in
  // both.
  AClass.AddProperty("Value", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{Self<T>(I).CurrentValue()};
  });
  AClass.AddProperty("CurrentCaption", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(Self<T>(I).CurrentCaption())};
  });
}

void DeclareDimensions(rtl::TScript& AEngine) {
  TScriptClass& LDimension = AEngine.AddClass("TDimension", "TPersistent");
  DeclareItemProperties<TDimension>(LDimension);
  // The braces reject a narrowing conversion at compile time, so the script gets a 32-bit integer
  // that has not been cut. A page dimension gives -1.
  LDimension.AddProperty("Level", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(int32_t{Self<TDimension>(I).Level()})};
  });
  TScriptClass& LDimensions = AEngine.AddClass("TDimensions", "TPersistent");
  // Turns a function that returns an item pointer into a script getter. The getter captures
  // LDimension by reference and runs long after this function has returned, so the class object
  // has to stay at its address while further classes are added. A lookup that finds nothing
  // returns nullptr, which the script sees as nil.
  auto Item = [&LDimension](auto AGet) {
    return [&LDimension, AGet](void* I, const TScriptArgs& A, TScriptValue& R) {
      R = Ref(AGet(Self<TDimensions>(I), A), LDimension);
    };
  };
  LDimensions.AddIndexedProperty(
      "ItemByName", 1, Item([](TDimensions& D, const TScriptArgs& A) { return D.ItemByName(TextArg(A, 0)); }),
      {}, true);
  LDimensions.AddIndexedProperty(
      "ItemByCaption", 1,
      Item([](TDimensions& D, const TScriptArgs& A) { return D.ItemByCaption(TextArg(A, 0)); }));
  // The index runs over page fields, then Y levels, then X levels; an index outside them gives nil
  // and raises nothing.
  LDimensions.AddIndexedProperty(
      "Items", 1, Item([](TDimensions& D, const TScriptArgs& A) { return D.Items(IntArg(A, 0)); }));
  // Here the index is a tree level of the axis, so 0 is the outermost X level and page fields are
  // not counted.
  LDimensions.AddIndexedProperty(
      "XAxisItems", 1,
      Item([](TDimensions& D, const TScriptArgs& A) { return D.XAxisItems(IntArg(A, 0)); }));
  LDimensions.AddIndexedProperty(
      "YAxisItems", 1,
      Item([](TDimensions& D, const TScriptArgs& A) { return D.YAxisItems(IntArg(A, 0)); }));
  LDimensions.AddProperty("Count", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(int32_t{Self<TDimensions>(I).Count()})};
  });
  // Column totals are read from the flag of the X axis, and row totals below from that of the Y
  // axis.
  LDimensions.AddProperty("IsTotalByCol", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(Self<TDimensions>(I).IsTotalByCol())};
  });
  LDimensions.AddProperty("IsTotalByRow", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(Self<TDimensions>(I).IsTotalByRow())};
  });
  // Reads a data member, so the script sees whatever was last stored there.
  LDimensions.AddProperty("DetailValue", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{Self<TDimensions>(I).DetailValue};
  });
}

void DeclareMeasures(rtl::TScript& AEngine) {
  TScriptClass& LMeasure = AEngine.AddClass("TMeasure", "TPersistent");
  DeclareItemProperties<TMeasure>(LMeasure);
  // The counterpart of Item for getters that answer with a plain value: the result goes into the
  // script value without a class. AGet is captured by value because the wrapper outlives this
  // function.
  auto Value = [](auto AGet) {
    return [AGet](void* I, const TScriptArgs& A, TScriptValue& R) {
      R = TScriptValue{AGet(Self<TMeasure>(I), A)};
    };
  };
  LMeasure.AddIndexedProperty(
      "ColOffsetValue", 1,
      Value([](TMeasure& M, const TScriptArgs& A) { return M.ColOffsetValue(IntArg(A, 0)); }));
  LMeasure.AddIndexedProperty(
      "RowOffsetValue", 1,
      Value([](TMeasure& M, const TScriptArgs& A) { return M.RowOffsetValue(IntArg(A, 0)); }));
  // The argument goes on as the variant it came in, without IntArg or TextArg, so the measure sees
  // the type the formula used.
  LMeasure.AddIndexedProperty("ColOffsetValueWithDimValue", 1,
                              Value([](TMeasure& M, const TScriptArgs& A) {
                                return M.ColOffsetValueWithDimValue(A[0].V);
                              }));
  LMeasure.AddIndexedProperty("RowOffsetValueWithDimValue", 1,
                              Value([](TMeasure& M, const TScriptArgs& A) {
                                return M.RowOffsetValueWithDimValue(A[0].V);
                              }));
  LMeasure.AddIndexedProperty(
      "TotalValueForDims", 1,
      Value([](TMeasure& M, const TScriptArgs& A) { return M.TotalValueForDims(TextArg(A, 0)); }));
  // The offset comes first and the text second, in the order of the C++ parameters; the declared
  // count of 2 has to cover the highest index read, which is 1.
  LMeasure.AddIndexedProperty("ColOffsetTotalValueForDims", 2,
                              Value([](TMeasure& M, const TScriptArgs& A) {
                                return M.ColOffsetTotalValueForDims(IntArg(A, 0), TextArg(A, 1));
                              }));
  LMeasure.AddIndexedProperty("RowOffsetTotalValueForDims", 2,
                              Value([](TMeasure& M, const TScriptArgs& A) {
                                return M.RowOffsetTotalValueForDims(IntArg(A, 0), TextArg(A, 1));
                              }));
  LMeasure.AddIndexedProperty("ColRowOffsetValue", 2,
                              Value([](TMeasure& M, const TScriptArgs& A) {
                                return M.ColRowOffsetValue(IntArg(A, 0), IntArg(A, 1));
                              }));
  // Four integers passed on in script order; swapping two of them would still compile, as they
  // share a type.
  LMeasure.AddIndexedProperty("ColRowOffsetValueWLevel", 4,
                              Value([](TMeasure& M, const TScriptArgs& A) {
                                return M.ColRowOffsetValueWLevel(IntArg(A, 0), IntArg(A, 1),
                                                                 IntArg(A, 2), IntArg(A, 3));
                              }));
  // Declared as a method, so a formula calls it, but it shares the Value wrapper with the indexed
  // properties because both kinds of getter have the same signature.
  LMeasure.AddMethod("GetValueWithRowDimValues", 1, 1,
                     Value([](TMeasure& M, const TScriptArgs& A) {
                       return M.GetValueWithRowDimValues(A[0].V);
                     }));
  LMeasure.AddMethod("GetValueWithColDimValues", 1, 1,
                     Value([](TMeasure& M, const TScriptArgs& A) {
                       return M.GetValueWithColDimValues(A[0].V);
                     }));

  TScriptClass& LMeasures = AEngine.AddClass("TMeasures", "TPersistent");
  // Same scheme as for dimensions, with LMeasure as the class of the returned item; the class
  // given here must match the pointer type that AGet returns, since Self later relies on it.
  auto Item = [&LMeasure](auto AGet) {
    return [&LMeasure, AGet](void* I, const TScriptArgs& A, TScriptValue& R) {
      R = Ref(AGet(Self<TMeasures>(I), A), LMeasure);
    };
  };
  LMeasures.AddIndexedProperty(
      "ItemByName", 1, Item([](TMeasures& M, const TScriptArgs& A) { return M.ItemByName(TextArg(A, 0)); }),
      {}, true);
  LMeasures.AddIndexedProperty(
      "ItemByCaption", 1,
      Item([](TMeasures& M, const TScriptArgs& A) { return M.ItemByCaption(TextArg(A, 0)); }));
  LMeasures.AddIndexedProperty(
      "Items", 1, Item([](TMeasures& M, const TScriptArgs& A) { return M.Items(IntArg(A, 0)); }));
  // Unlike the property of the same name on TDimensions, this one takes an integer and a text and
  // calls a function. It bypasses Item because the answer is a value and not a measure.
  LMeasures.AddIndexedProperty("DetailValue", 2, [](void* I, const TScriptArgs& A, TScriptValue& R) {
    R = TScriptValue{Self<TMeasures>(I).GetDetailValue(IntArg(A, 0), TextArg(A, 1))};
  });
  LMeasures.AddProperty("RecordCount", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(int32_t{Self<TMeasures>(I).RecordCount()})};
  });
  LMeasures.AddProperty("Count", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(int32_t{Self<TMeasures>(I).Count()})};
  });
  // Called for its effect alone; the result value is left as it came.
  LMeasures.AddMethod("PrepareDetailInfo", 0, 0,
                      [](void* I, const TScriptArgs&, TScriptValue&) {
                        Self<TMeasures>(I).PrepareDetailInfo();
                      });
}

void DeclareSliceFields(rtl::TScript& AEngine) {
  TScriptClass& LField = AEngine.AddClass("TfcxSliceField", "TPersistent");
  DeclareItemProperties<TfcxSliceField>(LField);
  LField.AddProperty("FilterCount", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(int32_t{Self<TfcxSliceField>(I).UVFilteredValuesCount()})};
  });
  // Derived from the same count as FilterCount, so the two cannot disagree: 0 gives False, 3 gives
  // True.
  LField.AddProperty("IsFiltered", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(Self<TfcxSliceField>(I).UVFilteredValuesCount() != 0)};
  });
  TScriptClass& LFields = AEngine.AddClass("TfcxSliceFields", "TPersistent");
  auto Item = [&LField](auto AGet) {
    return [&LField, AGet](void* I, const TScriptArgs& A, TScriptValue& R) {
      R = Ref(AGet(Self<TfcxSliceFields>(I), A), LField);
    };
  };
  LFields.AddIndexedProperty("ItemByName", 1,
                             Item([](TfcxSliceFields& F, const TScriptArgs& A) {
                               return F.GetItemByName(TextArg(A, 0));
                             }),
                             {}, true);
  LFields.AddIndexedProperty("ItemByCaption", 1,
                             Item([](TfcxSliceFields& F, const TScriptArgs& A) {
                               return F.GetItemByCaption(TextArg(A, 0));
                             }));
  // The range is tested before GetItem is called, so with 3 fields both -1 and 3 give nil.
  LFields.AddIndexedProperty("Items", 1, Item([](TfcxSliceFields& F, const TScriptArgs& A) {
                               const int LIndex = IntArg(A, 0);
                               return LIndex >= 0 && LIndex < F.Count() ? F.GetItem(LIndex) : nullptr;
                             }));
  LFields.AddProperty("Count", [](void* I, const TScriptArgs&, TScriptValue& R) {
    R = TScriptValue{rtl::Variant(int32_t{Self<TfcxSliceFields>(I).Count()})};
  });
}

void DeclareCustomObject(rtl::TScript& AEngine) {
  TScriptClass& LObject = AEngine.AddClass("TfcxCustomObject", "TPersistent");
  // The only property here with a setter. Its second function converts the assigned value with
  // AsInt64, so what a script reads back is the integer and not necessarily what it wrote.
  LObject.AddProperty(
      "Value",
      [](void* I, const TScriptArgs&, TScriptValue& R) {
        R = TScriptValue{rtl::Variant(Self<TfcxCustomObject>(I).Value)};
      },
      [](void* I, const TScriptArgs&, const TScriptValue& AValue) {
        Self<TfcxCustomObject>(I).Value = AValue.V.AsInt64();
      });
}

}  // namespace

void TfcxFunctionsZezaVozi2::Declare(rtl::TScript& AEngine) {
  DeclareDimensions(AEngine);
  // Nothing ties this text to the C++ enumeration of the same name, so a region added there has to
  // be added here by hand.
  AEngine.AddEnum("TfcxRegionOfField", "rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts, rf_None");
  DeclareMeasures(AEngine);
  DeclareSliceFields(AEngine);
  DeclareCustomObject(AEngine);
}
