// Every cell of every level pair of small random slices against the records folded directly
// with the aggregate rules, written here independently of the container's passes; the records
// behind every cell likewise. Each slice is computed with 1, 2 and 7 workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/base/rtlExceptions.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/kernel/fcxLevelPairs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

using rtl::Variant;

// Dimensions a, b, c (c with nulls), filter field f, values vi (with nulls), vd (with nulls),
// vs (texts), vb (integers near the 32-bit limit), the weight w (with nulls and zeros), and the
// positive vp (whose sums leave 32 bits) and vq (Int64, whose sums leave it), both with nulls, and
// the Smallint vw of one sign with nulls (a cell of one value keeps its type).
class TRandomCube : public TfcxMemTestCube {
 public:
  TRandomCube(unsigned ASeed, int ARows)
      : TfcxMemTestCube([&](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("a", rtl::ftString, 10);
          AData.AddFieldDef("b", rtl::ftInteger);
          AData.AddFieldDef("c", rtl::ftString, 10);
          AData.AddFieldDef("f", rtl::ftInteger);
          AData.AddFieldDef("vi", rtl::ftInteger);
          AData.AddFieldDef("vd", rtl::ftFloat);
          AData.AddFieldDef("vs", rtl::ftString, 10);
          AData.AddFieldDef("vb", rtl::ftInteger);
          AData.AddFieldDef("w", rtl::ftFloat);
          AData.AddFieldDef("vp", rtl::ftInteger);
          AData.AddFieldDef("vq", rtl::ftLargeint);
          AData.AddFieldDef("vw", rtl::ftSmallint);
          AData.CreateDataSet();
          std::mt19937 LRandom(ASeed);
          auto Pick = [&](int N) { return static_cast<int>(LRandom() % N); };
          const char* LTexts[] = {"p", "q", "r", "s", "t"};
          for (int R = 0; R < ARows; ++R) {
            AData.Append();
            AData.SetValue(0, Variant(LTexts[Pick(3)]));
            AData.SetValue(1, Variant(int32_t(Pick(4))));
            if (Pick(5) == 0)
              AData.SetNull(2);
            else
              AData.SetValue(2, Variant(LTexts[Pick(5)]));
            AData.SetValue(3, Variant(int32_t(Pick(4))));
            if (Pick(6) == 0)
              AData.SetNull(4);
            else
              AData.SetValue(4, Variant(int32_t(Pick(19) - 6)));
            if (Pick(6) == 0)
              AData.SetNull(5);
            else
              AData.SetValue(5, Variant(Pick(1000) / 7.0 - 40.0));
            AData.SetValue(6, Variant(LTexts[Pick(5)]));
            AData.SetValue(7, Variant(int32_t(Pick(2) == 0 ? 2000000000 - Pick(9)
                                                           : -1900000000 + Pick(9))));
            if (Pick(5) == 0)
              AData.SetNull(8);
            else
              AData.SetValue(8, Variant(double(Pick(4))));
            if (Pick(6) == 0)
              AData.SetNull(9);
            else
              AData.SetValue(9, Variant(int32_t(1000000000 + Pick(9))));
            if (Pick(6) == 0)
              AData.SetNull(10);
            else
              AData.SetValue(10, Variant((int64_t{1} << 61) + Pick(1000)));
            if (Pick(6) == 0)
              AData.SetNull(11);
            else
              AData.SetValue(11, Variant(int16_t(Pick(200))));
            AData.Post();
          }
        }) {}
};

// Rejects the records whose f is 1.
class TRejectF1 : public TfcxFilter {
 public:
  TRejectF1(TfcxFilterManager* AManager, TfcxSliceField* AField)
      : TfcxFilter(AManager, ft_ByEvent, "f1", "f1"), FField(AField) {}
  bool RecordPasses(int ARecIndex) override {
    return FField->GetUVValueFromRec(ARecIndex) != Variant(int32_t(1));
  }
  void ResetFilter() override {}
  void SaveToXML(TrpXMLItem&) override {}
  void LoadFromXML(const TrpXMLItem&) override {}

 private:
  TfcxSliceField* FField;
};

// ---- the aggregate rules, folded directly ----

struct TIn {
  Variant Value;
  int Unique = -1;
  Variant Weight;
};

bool Empty(const Variant& A) { return A.IsEmptyOrNull(); }

template <typename TOp>
void Swallow(TOp&& AOp) {
  try {
    AOp();
  } catch (const rtl::EVariantError&) {
  } catch (const rtl::EConvertError&) {
  }
}

Variant Fold(TfcxAgrFunc AFunc, bool ADistinct, const std::vector<TIn>& AIn,
             const std::map<int, Variant>& ADictionary) {
  Variant A;
  switch (AFunc) {
    case af_Sum:
    case af_Mul:
      if (ADistinct && AFunc == af_Sum) {
        std::vector<int> LTaken;
        for (const TIn& I : AIn) {
          // A null has no key to take; it is folded as the sum folds it.
          if (!Empty(I.Value) && I.Unique >= 0) {
            if (std::find(LTaken.begin(), LTaken.end(), I.Unique) != LTaken.end()) continue;
            LTaken.push_back(I.Unique);
          }
          if (Empty(A))
            A = I.Value;
          else if (!Empty(I.Value))
            Swallow([&] { A = A + I.Value; });
        }
        return A;
      }
      for (const TIn& I : AIn) {
        if (Empty(A))
          A = I.Value;
        else if (!Empty(I.Value))
          Swallow([&] { A = AFunc == af_Sum ? A + I.Value : A * I.Value; });
      }
      return A;
    case af_Count:
      if (ADistinct) return Fold(af_CountOfUnique, false, AIn, ADictionary);
      for (const TIn& I : AIn) {
        if (Empty(A)) A = Variant(int32_t(0));
        if (!Empty(I.Value)) A = A + Variant(int32_t(1));
      }
      return A;
    case af_CountOfUnique:
    case af_ListOfUnique: {
      std::vector<int> LTaken;
      for (const TIn& I : AIn) {
        if (Empty(I.Value)) continue;
        if (I.Unique >= 0) {
          if (std::find(LTaken.begin(), LTaken.end(), I.Unique) != LTaken.end()) continue;
          LTaken.push_back(I.Unique);
        }
        if (AFunc == af_CountOfUnique)
          A = Empty(A) ? Variant(int32_t(1)) : A + Variant(int32_t(1));
        else
          A = Empty(A) ? Variant(I.Value.AsString())
                       : Variant(A.AsString() + ", " + I.Value.AsString());
      }
      return A;
    }
    case af_Min:
    case af_Max:
      for (const TIn& I : AIn) {
        if (Empty(I.Value)) continue;
        if (Empty(A))
          A = I.Value;
        else
          Swallow([&] {
            if (AFunc == af_Min ? A > I.Value : A < I.Value) A = I.Value;
          });
      }
      return A;
    case af_FirstValue:
      for (const TIn& I : AIn)
        if (Empty(A) && !Empty(I.Value)) A = I.Value;
      return A;
    case af_LastValue:
      for (const TIn& I : AIn)
        if (!Empty(I.Value)) A = I.Value;
      return A;
    case af_Avg: {
      int C = -1;
      for (const TIn& I : AIn) {
        if (Empty(I.Value)) continue;
        if (Empty(A)) {
          A = I.Value;
          C = 1;
        } else {
          Swallow([&] {
            A = A + I.Value;
            ++C;
          });
        }
      }
      if (C <= 1) return A;
      if (A.IsStr()) return Variant(A.AsString().substr(0, A.AsString().size() / C));
      Variant R;
      Swallow([&] { R = A / Variant(uint32_t(C)); });
      return R;
    }
    case af_Variance:
    case af_StdDev:
    case af_VarianceS:
    case af_StdDevS: {
      Variant S;
      int C = 0;
      for (const TIn& I : AIn) {
        if (Empty(I.Value)) continue;
        if (Empty(S)) {
          S = I.Value;
          C = 1;
        } else {
          Swallow([&] {
            S = S + I.Value;
            ++C;
          });
        }
      }
      if (!Empty(S)) Swallow([&] { S = S / Variant(uint32_t(C)); });
      Variant M;
      // A text's difference is taken once per value: most texts raise, and a raise costs far
      // more than the fold itself.
      std::map<int, std::optional<double>> LTextSquares;
      for (const TIn& I : AIn) {
        if (Empty(I.Value)) continue;
        std::optional<double> LSquare;
        const bool LText = I.Value.IsStr() && I.Unique >= 0;
        const auto LKnown = LText ? LTextSquares.find(I.Unique) : LTextSquares.end();
        if (LKnown != LTextSquares.end()) {
          LSquare = LKnown->second;
        } else {
          Swallow([&] {
            const double D = (I.Value - S).AsDouble();
            LSquare = D * D;
          });
          if (LText) LTextSquares[I.Unique] = LSquare;
        }
        if (LSquare) M = Empty(M) ? Variant(*LSquare) : M + Variant(*LSquare);
      }
      if (C < 2) return Variant(int32_t(0));
      const bool LSample = AFunc == af_VarianceS || AFunc == af_StdDevS;
      Variant R;
      Swallow([&] {
        R = M / Variant(int32_t(LSample ? C : C - 1));
        if (AFunc == af_StdDev || AFunc == af_StdDevS) R = Variant(std::sqrt(R.AsDouble()));
      });
      return R;
    }
    case af_Median: {
      std::vector<int> LKept;
      for (const TIn& I : AIn)
        if (!Empty(I.Value) && I.Unique >= 0) LKept.push_back(I.Unique);
      if (LKept.empty()) return A;
      std::sort(LKept.begin(), LKept.end());
      const size_t N = LKept.size();
      if (N % 2 == 1) return ADictionary.at(LKept[N / 2]);
      return (ADictionary.at(LKept[N / 2 - 1]) + ADictionary.at(LKept[N / 2])) / Variant(int32_t(2));
    }
    case af_WeightedMean: {
      Variant P, W;
      for (const TIn& I : AIn) {
        if (Empty(I.Value) || Empty(I.Weight)) continue;
        Swallow([&] {
          const Variant LProduct = I.Value * I.Weight;
          P = Empty(P) ? LProduct : P + LProduct;
          W = Empty(W) ? I.Weight : W + I.Weight;
        });
      }
      if (Empty(P) || Empty(W) || P.IsStr() || W.IsStr() || W.AsDouble() == 0) return Variant();
      return P / W;
    }
    default:
      return A;
  }
}

// ALoose: a float sum folded in ranges side by side, equal within its last digits.
bool Same(const Variant& A, const Variant& B, bool ALoose = false) {
  if (A.VarType() != B.VarType()) return false;
  if (A.IsEmptyOrNull()) return true;
  if (A.VarType() == rtl::varDouble)
    return A.RawDouble() == B.RawDouble() ||
           (std::isnan(A.RawDouble()) && std::isnan(B.RawDouble())) ||
           (ALoose && std::abs(A.RawDouble() - B.RawDouble()) <=
                          1e-9 * std::max(1.0, std::abs(B.RawDouble())));
  return A == B;
}

// The float sums of the record pass may be cut into ranges.
bool LooseWith(int AWorkers, TfcxAgrFunc AFunc) {
  return AWorkers > 1 && (AFunc == af_Sum || AFunc == af_Avg);
}

// Sets the engine's worker count for the life of the object.
class TWorkers {
 public:
  explicit TWorkers(int ACount) : FBefore(TfcxWorkerTeam::WorkerCount()) {
    TfcxWorkerTeam::SetWorkerCount(ACount);
  }
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;
  ~TWorkers() { TfcxWorkerTeam::SetWorkerCount(FBefore); }

 private:
  int FBefore;
};

std::string Show(const Variant& A) {
  if (A.IsEmpty()) return "Empty";
  if (A.IsNull()) return "Null";
  char LBuffer[64];
  if (A.VarType() == rtl::varDouble) {
    std::snprintf(LBuffer, sizeof LBuffer, "%.17g", A.RawDouble());
    return std::string(rtl::VarTypeName(A.VarType())) + " " + LBuffer;
  }
  return std::string(rtl::VarTypeName(A.VarType())) + " " + A.AsString();
}

// ---- the slices ----

struct TMeasureDef {
  TfcxAgrFunc Func;
  const char* Field;  // nullptr: no source field
  bool Distinct;
  const char* Extra = nullptr;
};

struct TShape {
  std::vector<const char*> X;
  std::vector<const char*> Y;
  TfcxRegionOfField MeasuresIn;
  bool Filter;
  int Rows;
};

std::vector<TMeasureDef> AllMeasures() {
  std::vector<TMeasureDef> LDefs;
  const TfcxAgrFunc LNumeric[] = {af_Sum,       af_Count,    af_Min,       af_Max,
                                  af_Avg,       af_Mul,      af_Variance,  af_StdDev,
                                  af_VarianceS, af_StdDevS,  af_CountOfUnique, af_FirstValue,
                                  af_ListOfUnique, af_LastValue, af_Median, af_WeightedMean};
  for (const char* LField : {"vi", "vd", "vb"})
    for (const TfcxAgrFunc LFunc : LNumeric)
      for (const bool LDistinct : {false, true}) LDefs.push_back({LFunc, LField, LDistinct});
  for (const TfcxAgrFunc LFunc : {af_Sum, af_Count, af_Min, af_Max, af_FirstValue, af_LastValue,
                                  af_CountOfUnique, af_ListOfUnique, af_Avg})
    for (const bool LDistinct : {false, true}) LDefs.push_back({LFunc, "vs", LDistinct});
  // Texts with nulls.
  for (const TfcxAgrFunc LFunc :
       {af_Count, af_Min, af_CountOfUnique, af_FirstValue, af_ListOfUnique})
    for (const bool LDistinct : {false, true}) LDefs.push_back({LFunc, "c", LDistinct});
  for (const TfcxAgrFunc LFunc : {af_Count, af_Sum, af_Avg, af_Max})
    LDefs.push_back({LFunc, nullptr, false});
  // Totals told from the cells below: sums of one sign that widen, that leave Int64, and that
  // start from a Smallint.
  for (const char* LField : {"vp", "vq", "vw"})
    for (const TfcxAgrFunc LFunc : {af_Sum, af_Avg, af_Count, af_Min, af_Max})
      LDefs.push_back({LFunc, LField, false});
  LDefs.push_back({af_WeightedMean, "vd", false, "w"});
  LDefs.push_back({af_WeightedMean, "vi", false, "w"});
  return LDefs;
}

// (shape, workers)
class fcxMeasuresOracleTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Per axis: the node of each level that every record lies under (-1: filtered out).
struct TAxisMap {
  int Levels = 0;
  // [level + 1][record] -> node index
  std::vector<std::vector<int>> NodeOf;
};

TAxisMap MapAxis(TfcxSlice& ASlice, TfcxAxisContainer& AAxis, const std::vector<int>& ARecords,
                 int ARecordCount) {
  TAxisMap LMap;
  const TfcxAxisTree& LTree = AAxis.AxisTree();
  LMap.Levels = AAxis.NoFields() ? 0 : LTree.LevelCount();
  LMap.NodeOf.assign(LMap.Levels + 1, std::vector<int>(ARecordCount, -1));
  // The value path of every node, from the source tree's values.
  std::vector<std::map<std::vector<int>, int>> LNodes(LMap.Levels + 1);
  std::vector<std::vector<std::vector<int>>> LPaths(LMap.Levels + 1);
  LPaths[0] = {{}};
  LNodes[0][{}] = 0;
  for (int L = 0; L < LMap.Levels; ++L) {
    for (int N = 0; N < LTree.NodeCount(L); ++N) {
      const TfcxAxisTreeNode* LNode = LTree.Node(L, N);
      std::vector<int> LPath = LPaths[L][LNode->IndParent];
      LPath.push_back(AAxis.SourceTree().NodeIndex(L, LNode->SSelfNode));
      LNodes[L + 1][LPath] = N;
      LPaths[L + 1].push_back(LPath);
    }
  }
  for (const int R : ARecords) {
    std::vector<int> LPath;
    LMap.NodeOf[0][R] = 0;
    for (int L = 0; L < LMap.Levels; ++L) {
      const TfcxSliceField* LField = AAxis.Fields()[L]->SliceField();
      LPath.push_back(LField->GetUVIndexFromRec(R));
      auto LAt = LNodes[L + 1].find(LPath);
      LMap.NodeOf[L + 1][R] = LAt == LNodes[L + 1].end() ? -2 : LAt->second;
    }
  }
  (void)ASlice;
  return LMap;
}

TEST_P(fcxMeasuresOracleTest, EveryCellEqualsTheRecordsFolded) {
  const auto [LParam, LWorkerCount] = GetParam();
  const TWorkers LWorkers(LWorkerCount);
  const TShape LShapes[] = {
      {{}, {}, rf_Page, false, 25},           {{"a"}, {}, rf_CapXAx, false, 40},
      {{}, {"b"}, rf_CapYAx, true, 40},       {{"a"}, {"b", "c"}, rf_Page, true, 60},
      {{"a", "b", "c"}, {}, rf_CapYAx, false, 50}, {{"c", "a"}, {"b"}, rf_CapXAx, true, 70},
      {{"b", "c", "a"}, {"f"}, rf_Page, false, 90}, {{"a"}, {"c"}, rf_CapYAx, false, 0},
      // More records than one block of the record pass.
      {{"a", "b"}, {"c"}, rf_Page, true, 5000},
      // One level on each axis, read from the record store: null keys, filtered records.
      {{"c"}, {"a"}, rf_CapXAx, true, 80},
  };
  const TShape& LShape = LShapes[LParam % std::size(LShapes)];
  TRandomCube LCube(1234u + LParam, LShape.Rows);
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  const std::vector<TMeasureDef> LDefs = AllMeasures();
  LSlice.BeginUpdate();
  for (const char* LName : LShape.X)
    ASSERT_GE(LSlice.XAxisContainer()->AddDimension(LSlice.GetSliceFieldByName(LName)), 0);
  for (const char* LName : LShape.Y)
    ASSERT_GE(LSlice.YAxisContainer()->AddDimension(LSlice.GetSliceFieldByName(LName)), 0);
  // Additional totals on the first X level and on the Y grand total.
  if (!LShape.X.empty() && LParam % 2 == 1)
    LSlice.XAxisContainer()->Fields()[0]->SetAdditionalTotalFunctions(
        {af_Count, af_Min, af_Avg, af_Variance});
  if (LParam % 2 == 1) LSlice.YAxisContainer()->SetAdditionalGrandTotalFunctions({af_Sum, af_StdDevS});
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  for (size_t K = 0; K < LDefs.size(); ++K) {
    const TMeasureDef& D = LDefs[K];
    TfcxSliceField* LField = D.Field ? LSlice.GetSliceFieldByName(D.Field) : nullptr;
    TfcxSliceField* LExtra = D.Extra ? LSlice.GetSliceFieldByName(D.Extra) : LField;
    const int LIndex =
        LMeasures.AddMeasure(LField, LField, LExtra, "m" + std::to_string(K), "", D.Func);
    ASSERT_EQ(LIndex, static_cast<int>(K));
    LMeasures.GetMeasure(LIndex)->SetDistinct(D.Distinct);
  }
  if (LShape.MeasuresIn != rf_Page)
    LMeasures.MoveToContainer(LSlice.GetContainerOfRegion(LShape.MeasuresIn));
  if (LShape.Filter && LParam >= static_cast<int>(std::size(LShapes))) {
    // The same records rejected through the field filter of f.
    TfcxCommonField* LF =
        static_cast<TfcxCommonSliceCubeField*>(LSlice.GetSliceFieldByName("f"))->CubeField();
    LSlice.FilterManager()->UVFilter()->GetCubeFieldFilter(LF)->SetFilterByValue(
        Variant(int32_t(1)), false);
  } else if (LShape.Filter) {
    LSlice.FilterManager()->AddFilter(
        std::make_unique<TRejectF1>(LSlice.FilterManager(), LSlice.GetSliceFieldByName("f")));
  }
  LSlice.EndUpdate();
  ASSERT_FALSE(LMeasures.IsCleared());

  const TfcxFilterManager& LFilter = *LSlice.FilterManager();
  const int LRecordCount = LCube.Cube().SourceHolder().RecordsCount();
  std::vector<int> LRecords;
  for (int R = 0; R < LRecordCount; ++R)
    if (!LFilter.GetRecFilter(R)) LRecords.push_back(R);
  if (LShape.Filter && LRecordCount > 0) {
    ASSERT_LT(LRecords.size(), static_cast<size_t>(LRecordCount));
  }
  ASSERT_EQ(LMeasures.SaveGoodRecCount(), static_cast<int>(LRecords.size()));

  const bool LBaseIsX = LMeasures.BaseAxisIsX();
  TfcxAxisContainer& LBase = LBaseIsX ? *LSlice.XAxisContainer() : *LSlice.YAxisContainer();
  TfcxAxisContainer& LSecond = LBaseIsX ? *LSlice.YAxisContainer() : *LSlice.XAxisContainer();
  const TAxisMap LB = MapAxis(LSlice, LBase, LRecords, LRecordCount);
  const TAxisMap LS = MapAxis(LSlice, LSecond, LRecords, LRecordCount);

  // Per measure and record: value, unique index, weight; the dictionary of the distinct field.
  std::vector<std::vector<TIn>> LInputs(LDefs.size(), std::vector<TIn>(LRecordCount));
  std::vector<std::map<int, Variant>> LDictionaries(LDefs.size());
  for (size_t K = 0; K < LDefs.size(); ++K) {
    const TfcxMeasureField& LMeasure = *LMeasures.GetMeasure(static_cast<int>(K));
    for (const int R : LRecords) {
      TIn& I = LInputs[K][R];
      if (LMeasure.SliceField() == nullptr) {
        I.Value = Variant(int32_t(1));
        I.Weight = Variant(int32_t(0));
        continue;
      }
      I.Unique = LMeasure.SliceField()->GetUVIndexAndVariantFromRec(R, I.Value);
      Variant LWeight;
      LMeasure.SliceFieldExtra()->GetUVIndexAndVariantFromRec(R, LWeight);
      I.Weight = LWeight;
      if (I.Unique >= 0) LDictionaries[K][I.Unique] = I.Value;
    }
  }

  int LChecked = 0;
  for (int I = -1; I < LB.Levels; ++I) {
    for (int J = -1; J < LS.Levels; ++J) {
      // The records of each cell of the pair, in record order.
      std::map<std::pair<int, int>, std::vector<int>> LCells;
      for (const int R : LRecords) LCells[{LB.NodeOf[I + 1][R], LS.NodeOf[J + 1][R]}].push_back(R);
      const int LBaseNodes = I < 0 ? 1 : LBase.AxisTree().NodeCount(I);
      const int LSecondNodes = J < 0 ? 1 : LSecond.AxisTree().NodeCount(J);
      for (int BN = 0; BN < LBaseNodes; ++BN) {
        for (int SN = 0; SN < LSecondNodes; ++SN) {
          auto LAt = LCells.find({BN, SN});
          const std::vector<int>* LCellRecords = LAt == LCells.end() ? nullptr : &LAt->second;
          // Detail records: count, and the order of the list the cell reads from.
          const int LCount = LCellRecords ? static_cast<int>(LCellRecords->size()) : 0;
          ASSERT_EQ(LMeasures.GetDetailRecordsCount(I, J, BN, SN), LCount)
              << "pair " << I << "," << J << " node " << BN << "," << SN;
          if (LCellRecords != nullptr) {
            std::vector<int> LExpected = *LCellRecords;
            const int LLastBase = LB.Levels - 1, LLastSecond = LS.Levels - 1;
            auto Key = [&](int R) -> std::vector<int> {
              const int LBaseLast = LB.NodeOf[LLastBase + 1][R];
              const int LSecondLast = LS.NodeOf[LLastSecond + 1][R];
              if (I == LLastBase) return {LSecondLast, R};
              if (J == LLastSecond) return {LBaseLast, R};
              if (LS.Levels - J < LB.Levels - I) return {LSecondLast, LBaseLast, R};
              return {LBaseLast, LSecondLast, R};
            };
            std::stable_sort(LExpected.begin(), LExpected.end(),
                             [&](int A, int B) { return Key(A) < Key(B); });
            for (int K = 0; K < LCount; ++K)
              ASSERT_EQ(LMeasures.GetDetailRecords(I, J, BN, SN, K), LExpected[K])
                  << "pair " << I << "," << J << " record " << K;
            ASSERT_EQ(LMeasures.GetDetailRecords(I, J, BN, SN, LCount), -1);
          }
          for (size_t K = 0; K < LDefs.size(); ++K) {
            const TfcxCell* LCell = LMeasures.GetCells(I, J, BN, SN, static_cast<int>(K));
            if (LCellRecords == nullptr) {
              ASSERT_EQ(LCell, nullptr) << "measure " << K << " pair " << I << "," << J;
              continue;
            }
            ASSERT_NE(LCell, nullptr) << "measure " << K << " pair " << I << "," << J;
            std::vector<TIn> LIn;
            for (const int R : *LCellRecords) LIn.push_back(LInputs[K][R]);
            const Variant LWant = Fold(LDefs[K].Func, LDefs[K].Distinct, LIn, LDictionaries[K]);
            ASSERT_TRUE(Same(LCell->Value, LWant, LooseWith(LWorkerCount, LDefs[K].Func)))
                << "measure " << K << " (" << TfcxEnumNames<TfcxAgrFunc>::Names[LDefs[K].Func]
                << (LDefs[K].Distinct ? " distinct" : "") << " of "
                << (LDefs[K].Field ? LDefs[K].Field : "records") << ") pair " << I << "," << J
                << " node " << BN << "," << SN << ": got " << Show(LCell->Value) << ", want "
                << Show(LWant);
            ++LChecked;
            // The additional totals of both levels fold the same values with their functions.
            for (const bool LOnBase : {true, false}) {
              TfcxAxisContainer& LAxis = LOnBase ? LBase : LSecond;
              const int LLevel = LOnBase ? I : J;
              const bool LLast = LOnBase ? I == LB.Levels - 1 : J == LS.Levels - 1;
              const int LTotals = LAxis.GetCountAdditionalTotalFunctionsInLevel(LLevel);
              for (int T = 0; T <= LTotals; ++T) {
                const TfcxCell* LTotal =
                    LOnBase ? LMeasures.GetBaseAdditionalTotalCells(I, J, BN, SN, int(K), T)
                            : LMeasures.GetSecondAdditionalTotalCells(I, J, BN, SN, int(K), T);
                if (LLast || T == LTotals) {
                  ASSERT_EQ(LTotal, nullptr);
                  continue;
                }
                ASSERT_NE(LTotal, nullptr) << "additional total " << T << " pair " << I << "," << J;
                const TfcxAgrFunc LFunc = LAxis.GetAdditionalTotalFunctionInLevel(LLevel, T);
                const Variant LTotalWant = Fold(LFunc, false, LIn, LDictionaries[K]);
                ASSERT_TRUE(Same(LTotal->Value, LTotalWant, LooseWith(LWorkerCount, LFunc)))
                    << "measure " << K << " additional " << TfcxEnumNames<TfcxAgrFunc>::Names[LFunc]
                    << " pair " << I << "," << J << ": got " << Show(LTotal->Value) << ", want "
                    << Show(LTotalWant);
              }
            }
          }
        }
      }
    }
  }
  if (!LRecords.empty()) {
    EXPECT_GT(LChecked, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, fcxMeasuresOracleTest,
                         ::testing::Combine(::testing::Range(0, 20), ::testing::Values(1)));
// The shapes with more records than a block of the record pass, folded in ranges side by side.
INSTANTIATE_TEST_SUITE_P(Workers, fcxMeasuresOracleTest,
                         ::testing::Combine(::testing::Values(8, 18), ::testing::Values(2, 7)));

// ---- ranges side by side ----

// Dimensions a, b, c and the values of TRandomCube's kinds, with vl: Int64 values whose sums leave
// Int64 after a few records, and vp: positive Integer values whose sums leave 32 bits after two.
class TRangeCube : public TfcxMemTestCube {
 public:
  explicit TRangeCube(int ARows)
      : TfcxMemTestCube([&](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("a", rtl::ftInteger);
          AData.AddFieldDef("b", rtl::ftInteger);
          AData.AddFieldDef("c", rtl::ftInteger);
          AData.AddFieldDef("vi", rtl::ftInteger);
          AData.AddFieldDef("vd", rtl::ftFloat);
          AData.AddFieldDef("vb", rtl::ftInteger);
          AData.AddFieldDef("vl", rtl::ftLargeint);
          AData.AddFieldDef("vp", rtl::ftInteger);
          AData.CreateDataSet();
          std::mt19937 LRandom(77);
          auto Pick = [&](int N) { return static_cast<int>(LRandom() % N); };
          for (int R = 0; R < ARows; ++R) {
            AData.Append();
            AData.SetValue(0, Variant(int32_t(Pick(3))));
            AData.SetValue(1, Variant(int32_t(Pick(40))));
            AData.SetValue(2, Variant(int32_t(Pick(300))));
            if (Pick(7) == 0)
              AData.SetNull(3);
            else
              AData.SetValue(3, Variant(int32_t(Pick(19) - 6)));
            if (Pick(7) == 0)
              AData.SetNull(4);
            else
              AData.SetValue(4, Variant(Pick(1000000) / 7.0 - 400.0));
            AData.SetValue(5, Variant(int32_t(Pick(2) == 0 ? 2000000000 - Pick(9)
                                                           : -1900000000 + Pick(9))));
            const int64_t LLarge = (int64_t{1} << 61) + Pick(1000);
            AData.SetValue(6, Variant(Pick(3) == 0 ? -LLarge : LLarge));
            AData.SetValue(7, Variant(int32_t(1200000000 + Pick(1000))));
            AData.Post();
          }
        }) {}
};

// A slice of ACube with its field "a" on the Y axis and the measures AAddMeasures adds,
// computed.
void ComputeOverA(TfcxSlice& ASlice, TfcxCube& ACube,
                  const std::function<void(TfcxMeasuresContainer&)>& AAddMeasures) {
  ASlice.SetCube(&ACube);
  ASlice.BeginUpdate();
  ASlice.YAxisContainer()->AddDimension(ASlice.GetSliceFieldByName("a"));
  AAddMeasures(*ASlice.MeasuresContainer());
  ASlice.EndUpdate();
}

// The cell of measure AMeasure at node ANode of the one level on the Y axis (0: the grand total,
// k + 1: node k), whichever axis the cells are based on.
const TfcxCell* CellOverA(const TfcxMeasuresContainer& AMeasures, int ANode, int AMeasure) {
  const int LLevel = ANode == 0 ? -1 : 0, LIndex = ANode == 0 ? 0 : ANode - 1;
  return AMeasures.BaseAxisIsX() ? AMeasures.GetCells(-1, LLevel, 0, LIndex, AMeasure)
                                 : AMeasures.GetCells(LLevel, -1, LIndex, 0, AMeasure);
}

struct TRangeMeasure {
  TfcxAgrFunc Func;
  const char* Field;
  bool Distinct;
};

const TRangeMeasure kRangeMeasures[] = {
    {af_Sum, "vi", false},   {af_Sum, "vb", false},         {af_Sum, "vl", false},
    {af_Sum, "vd", false},   {af_Avg, "vd", false},         {af_Avg, "vb", false},
    {af_Avg, "vl", false},   {af_Count, nullptr, false},    {af_Count, "vi", false},
    {af_Count, "vi", true},  {af_Min, "vd", false},         {af_Max, "vi", false},
    {af_Median, "vd", false}, {af_CountOfUnique, "vb", false}, {af_FirstValue, "vd", false},
    {af_LastValue, "vi", false}, {af_Variance, "vd", false}, {af_Sum, "vp", false},
    {af_Avg, "vp", false},   {af_CountOfUnique, "c", false},
};

// Every cell of a slice over ACube (X: a, Y: b, c, or b alone without AWithC; additional totals
// on a) computed with the engine's worker count at AWorkers, pair by pair, node by node, measure
// by measure.
std::vector<Variant> RangeCells(TfcxCube& ACube, int AWorkers, bool AWithC = true) {
  const TWorkers LWorkers(AWorkers);
  TfcxSlice LSlice;
  LSlice.SetCube(&ACube);
  LSlice.BeginUpdate();
  LSlice.XAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("a"));
  LSlice.YAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("b"));
  if (AWithC) LSlice.YAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("c"));
  LSlice.XAxisContainer()->Fields()[0]->SetAdditionalTotalFunctions({af_Count, af_Sum, af_Max});
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  for (const TRangeMeasure& D : kRangeMeasures) {
    TfcxSliceField* LField = D.Field ? LSlice.GetSliceFieldByName(D.Field) : nullptr;
    const int LIndex = LMeasures.AddMeasure(LField, "m", "", D.Func);
    LMeasures.GetMeasure(LIndex)->SetDistinct(D.Distinct);
  }
  LSlice.EndUpdate();
  std::vector<Variant> LCells;
  const TfcxLevelPairs& LPairs = LMeasures.LevelPairs();
  for (int P = 0; P < LPairs.PairCount(); ++P) {
    const int I = LPairs.BaseLevelOfPair(P), J = LPairs.SecondLevelOfPair(P);
    for (int B = 0; B < LPairs.BaseNodeCount(P); ++B)
      for (int S = 0; S < LPairs.SecondNodeCount(P); ++S)
        for (int M = 0; M < LMeasures.Count(); ++M) {
          const TfcxCell* LCell = LMeasures.GetCells(I, J, B, S, M);
          LCells.push_back(LCell == nullptr ? Variant::Null() : LCell->Value);
          for (int T = 0; T < 3; ++T) {
            const TfcxCell* LTotal = LMeasures.GetSecondAdditionalTotalCells(I, J, B, S, M, T);
            const TfcxCell* LBaseTotal = LMeasures.GetBaseAdditionalTotalCells(I, J, B, S, M, T);
            for (const TfcxCell* LAdditional : {LTotal, LBaseTotal})
              if (LAdditional != nullptr) LCells.push_back(LAdditional->Value);
          }
        }
  }
  return LCells;
}

// Record counts around the bounds of the ranges that workers fold side by side: the cells equal
// the one-worker cells, the integer sums that widen to Int64 and those that leave it included;
// only float sums and averages may differ, in their last digits.
TEST(fcxMeasuresOracleRanges, RangesSideBySideGiveTheOneWorkerCells) {
  constexpr int B = TfcxLevelPairs::kBlockSize;
  struct TCase {
    int Rows;
    int Workers;
  };
  const TCase LCases[] = {{0, 2},         {1, 2},     {B - 1, 2},     {B, 2},
                          {B + 1, 2},     {2 * B - 1, 7}, {2 * B + 1, 7}, {7 * B - 1, 7},
                          {7 * B, 7},     {7 * B + 1, 7}, {7 * B + 1, 3}};
  for (const TCase& LCase : LCases) {
    TRangeCube LCube(LCase.Rows);
    const std::vector<Variant> LOne = RangeCells(LCube.Cube(), 1);
    const std::vector<Variant> LMany = RangeCells(LCube.Cube(), LCase.Workers);
    ASSERT_EQ(LOne.size(), LMany.size()) << LCase.Rows;
    for (size_t K = 0; K < LOne.size(); ++K)
      ASSERT_TRUE(Same(LMany[K], LOne[K], LOne[K].VarType() == rtl::varDouble))
          << LCase.Rows << " records, " << LCase.Workers << " workers, value " << K << ": got "
          << Show(LMany[K]) << ", want " << Show(LOne[K]);
    if (LCase.Rows > 0) {
      EXPECT_GT(LOne.size(), 0u);
    }
  }
}

// Cells far fewer than the records (a x b): every measure's deepest cells are folded in ranges
// side by side, the integer sums of one sign (vp, which widen to Int64) among them, and merged
// into the one-worker cells.
TEST(fcxMeasuresOracleRanges, FewCellsFoldedInRangesGiveTheOneWorkerCells) {
  constexpr int B = TfcxLevelPairs::kBlockSize;
  const std::pair<int, int> LCases[] = {{3 * B, 2}, {7 * B + 1, 7}, {20 * B + 5, 7}};
  for (const auto& [LRows, LWorkerCount] : LCases) {
    TRangeCube LCube(LRows);
    const std::vector<Variant> LOne = RangeCells(LCube.Cube(), 1, false);
    const std::vector<Variant> LMany = RangeCells(LCube.Cube(), LWorkerCount, false);
    ASSERT_EQ(LOne.size(), LMany.size()) << LRows;
    ASSERT_GT(LOne.size(), 0u);
    for (size_t K = 0; K < LOne.size(); ++K)
      ASSERT_TRUE(Same(LMany[K], LOne[K], LOne[K].VarType() == rtl::varDouble))
          << LRows << " records, " << LWorkerCount << " workers, value " << K << ": got "
          << Show(LMany[K]) << ", want " << Show(LOne[K]);
  }
}

// A double field with values only where a is 2 (AValues) or nowhere: the sum of a cell whose
// records hold nulls only is Null, its average Empty, in the cells of a and in the grand total
// that folds beside them.
TEST(fcxMeasuresOracleRanges, SumsOfNullsOnlyAreNull) {
  for (const bool AValues : {false, true}) {
    TfcxMemTestCube LCube([&](rtl::TMemDataSet& AData) {
      AData.AddFieldDef("a", rtl::ftInteger);
      AData.AddFieldDef("v", rtl::ftFloat);
      AData.CreateDataSet();
      for (int R = 0; R < 60; ++R) {
        AData.Append();
        AData.SetValue(0, Variant(int32_t(R % 3)));
        if (AValues && R % 3 == 2)
          AData.SetValue(1, Variant(R / 4.0));
        else
          AData.SetNull(1);
        AData.Post();
      }
    });
    const TWorkers LWorkers(1);
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    LSlice.BeginUpdate();
    LSlice.XAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("a"));
    TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
    LMeasures.AddMeasure(LSlice.GetSliceFieldByName("v"), "s", "", af_Sum);
    LMeasures.AddMeasure(LSlice.GetSliceFieldByName("v"), "m", "", af_Avg);
    LSlice.EndUpdate();
    double LTotal = 0;
    for (int R = 2; R < 60; R += 3) LTotal += R / 4.0;
    for (int N = -1; N < 3; ++N) {
      const bool LHasValues = AValues && (N == -1 || N == 2);
      const int LLevel = N < 0 ? -1 : 0, LNode = std::max(N, 0);
      const TfcxCell* LSum = LMeasures.BaseAxisIsX()
                                 ? LMeasures.GetCells(LLevel, -1, LNode, 0, 0)
                                 : LMeasures.GetCells(-1, LLevel, 0, LNode, 0);
      const TfcxCell* LAvg = LMeasures.BaseAxisIsX()
                                 ? LMeasures.GetCells(LLevel, -1, LNode, 0, 1)
                                 : LMeasures.GetCells(-1, LLevel, 0, LNode, 1);
      ASSERT_NE(LSum, nullptr) << N;
      ASSERT_NE(LAvg, nullptr) << N;
      if (!LHasValues) {
        EXPECT_TRUE(LSum->Value.IsNull()) << AValues << " " << N << ": " << Show(LSum->Value);
        EXPECT_TRUE(LAvg->Value.IsEmpty()) << AValues << " " << N << ": " << Show(LAvg->Value);
      } else {
        EXPECT_TRUE(Same(LSum->Value, Variant(LTotal))) << N << ": " << Show(LSum->Value);
        EXPECT_TRUE(Same(LAvg->Value, Variant(LTotal / 20))) << N << ": " << Show(LAvg->Value);
      }
    }
  }
}

// A nearly unique value field (vd, with nulls) is read in record order: its sums and averages per
// node of a equal the records' values summed here, and its minimum and count (which read the
// column by unique index) the records' too.
TEST(fcxMeasuresOracleRanges, NearlyUniqueValuesGiveTheRecordsSums) {
  TRangeCube LCube(90000);
  TfcxSliceField* LField = nullptr;
  for (const int LWorkerCount : {1, 7}) {
    const TWorkers LWorkers(LWorkerCount);
    TfcxSlice LSlice;
    ComputeOverA(LSlice, LCube.Cube(), [&](TfcxMeasuresContainer& AMeasures) {
      LField = LSlice.GetSliceFieldByName("vd");
      AMeasures.AddMeasure(LField, "s", "", af_Sum);
      AMeasures.AddMeasure(LField, "m", "", af_Avg);
      AMeasures.AddMeasure(LField, "l", "", af_Min);
      AMeasures.AddMeasure(LField, "c", "", af_Count);
    });
    const TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
    std::vector<double> LSums(4, 0.0), LLowest(4, 1e300);
    std::vector<int> LCounts(4, 0);
    TfcxSliceField& LA = *LSlice.GetSliceFieldByName("a");
    for (int R = 0; R < LCube.Cube().SourceHolder().RecordsCount(); ++R) {
      const Variant LValue = LField->GetUVValueFromRec(R);
      if (LValue.IsEmptyOrNull()) continue;
      for (const int LNode : {0, 1 + LA.GetUVIndexFromRec(R)}) {
        LSums[LNode] += LValue.AsDouble();
        LLowest[LNode] = std::min(LLowest[LNode], LValue.AsDouble());
        ++LCounts[LNode];
      }
    }
    for (int N = 0; N < 4; ++N) {
      const TfcxCell* LSum = CellOverA(LMeasures, N, 0);
      const TfcxCell* LAvg = CellOverA(LMeasures, N, 1);
      ASSERT_NE(LSum, nullptr);
      ASSERT_NE(LAvg, nullptr);
      EXPECT_TRUE(Same(LSum->Value, Variant(LSums[N]), true)) << N << ": " << Show(LSum->Value);
      EXPECT_TRUE(Same(LAvg->Value, Variant(LSums[N] / LCounts[N]), true))
          << N << ": " << Show(LAvg->Value);
      const TfcxCell* LMin = CellOverA(LMeasures, N, 2);
      const TfcxCell* LCount = CellOverA(LMeasures, N, 3);
      ASSERT_NE(LMin, nullptr);
      ASSERT_NE(LCount, nullptr);
      EXPECT_TRUE(Same(LMin->Value, Variant(LLowest[N]), false)) << N << ": " << Show(LMin->Value);
      EXPECT_EQ(LCount->Value, Variant(int32_t{LCounts[N]})) << N;
    }
  }
}

// Cells of more than a million values find their medians on the workers: each equals the middle
// of the sorted values (the mean of the two middle ones for an even count), with one worker and
// with several.
TEST(fcxMeasuresOracleRanges, MediansOfVeryManyValuesAreTheMiddleOnes) {
  constexpr int kRows = (1 << 21) + 3;
  std::vector<std::vector<double>> LOf(3);
  TfcxMemTestCube LCube([&](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("a", rtl::ftInteger);
    AData.AddFieldDef("v", rtl::ftFloat);
    AData.CreateDataSet();
    std::mt19937 LRandom(5);
    for (int R = 0; R < kRows; ++R) {
      // Node 0 takes an even count of values, node 1 an odd one.
      const int32_t LNode = R < (1 << 20) + 2 ? 0 : 1;
      const double LValue = static_cast<double>(LRandom() % 3000000) / 8.0;
      AData.Append();
      AData.SetValue(0, Variant(LNode));
      AData.SetValue(1, Variant(LValue));
      AData.Post();
      LOf[0].push_back(LValue);
      LOf[1 + LNode].push_back(LValue);
    }
  });
  std::vector<double> LExpected;
  for (std::vector<double>& LValues : LOf) {
    std::sort(LValues.begin(), LValues.end());
    const size_t N = LValues.size();
    LExpected.push_back(N % 2 == 1 ? LValues[N / 2] : (LValues[N / 2 - 1] + LValues[N / 2]) / 2);
  }
  for (const int LWorkerCount : {1, 7}) {
    const TWorkers LWorkers(LWorkerCount);
    TfcxSlice LSlice;
    ComputeOverA(LSlice, LCube.Cube(), [&](TfcxMeasuresContainer& AMeasures) {
      AMeasures.AddMeasure(LSlice.GetSliceFieldByName("v"), "m", "", af_Median);
    });
    for (int N = 0; N < 3; ++N) {
      const TfcxCell* LCell = CellOverA(*LSlice.MeasuresContainer(), N, 0);
      ASSERT_NE(LCell, nullptr) << N;
      EXPECT_TRUE(Same(LCell->Value, Variant(LExpected[N])))
          << LWorkerCount << " " << N << ": " << Show(LCell->Value);
    }
  }
}

// The measure filter (user code) is called on the computing thread only, whatever the workers; a
// computation it breaks raises, and the slice computes again afterwards as if nothing happened.
TEST(fcxMeasuresOracleRanges, UserCodeRunsOnTheCallingThreadAndErrorsLeaveTheSliceSound) {
  const TWorkers LWorkers(7);
  TRangeCube LCube(7 * TfcxLevelPairs::kBlockSize + 3);
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  LSlice.BeginUpdate();
  LSlice.XAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("a"));
  LSlice.YAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("b"));
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  const int LSum = LMeasures.AddMeasure(LSlice.GetSliceFieldByName("vi"), "s", "", af_Sum);
  LMeasures.GetMeasure(LSum)->SetFilterScriptFunction("only");
  LMeasures.AddMeasure(LSlice.GetSliceFieldByName("vd"), "d", "", af_Sum);
  LSlice.EndUpdate();
  std::set<std::thread::id> LThreads;
  bool LFail = true;
  int LCalls = 0;
  LMeasures.OnMeasureFilter = [&](const TfcxMeasureField&, int, int ARecord) {
    LThreads.insert(std::this_thread::get_id());
    ++LCalls;
    if (LFail && ARecord == 5000) throw std::runtime_error("filter failed");
    return ARecord % 3 != 0;
  };
  EXPECT_THROW(LMeasures.Calculate(), std::runtime_error);
  LFail = false;
  LMeasures.Calculate();
  ASSERT_TRUE(LMeasures.Finalized());
  EXPECT_GT(LCalls, 0);
  EXPECT_EQ(LThreads, std::set<std::thread::id>{std::this_thread::get_id()});
  // The grand total: the sum of vi over the records the filter accepts.
  int64_t LExpected = 0;
  TfcxSliceField& LVi = *LSlice.GetSliceFieldByName("vi");
  for (int R = 0; R < LCube.Cube().SourceHolder().RecordsCount(); ++R) {
    const Variant LValue = LVi.GetUVValueFromRec(R);
    if (R % 3 != 0 && !LValue.IsEmptyOrNull()) LExpected += LValue.RawInt64();
  }
  const TfcxCell* LTotal = LMeasures.GetCells(-1, -1, 0, 0, LSum);
  ASSERT_NE(LTotal, nullptr);
  EXPECT_EQ(LTotal->Value.AsInt64(), LExpected);
}

}  // namespace

// A row field of many values, whose cells lie beyond the caches: the typed folds of one pair keep
// their states side by side (in groups of up to four, in the cells and in each range's partials)
// and still give every cell the records folded in record order, on one worker as on several (on
// two, the first range's records are many enough for lanes of its cells).
// vg and vw hold values of one sign, whose sums fold as growing sums: vg's mostly leave 32 bits,
// and a single value of vw keeps its type, Smallint.
TEST(fcxMeasuresOracleRanges, ManyNodesWithManyMeasuresGiveTheRecordsFolded) {
  constexpr int kKeys = 8500, kRows = 280000, kSingles = 500, kSingleEvery = 560;
  TfcxMemTestCube LCube([&](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("k", rtl::ftInteger);
    AData.AddFieldDef("vi", rtl::ftInteger);
    AData.AddFieldDef("vd", rtl::ftFloat);
    AData.AddFieldDef("vg", rtl::ftInteger);
    AData.AddFieldDef("vw", rtl::ftSmallint);
    AData.CreateDataSet();
    std::mt19937 LRandom(3);
    for (int R = 0; R < kRows; ++R) {
      AData.Append();
      // The last kSingles keys get one record each, spread over the ranges: cells of a single
      // value or of nulls only, reached in one range.
      const int LKey = R % kSingleEvery == 0 && R / kSingleEvery < kSingles
                           ? kKeys - kSingles + R / kSingleEvery
                           : static_cast<int>(int64_t{R} * 7919 % (kKeys - kSingles));
      AData.SetValue(0, Variant(int32_t(LKey)));
      if (LRandom() % 9 == 0)
        AData.SetNull(1);
      else
        AData.SetValue(1, Variant(int32_t(LRandom() % 251) - 50));
      if (LRandom() % 9 == 0)
        AData.SetNull(2);
      else
        AData.SetValue(2, Variant(static_cast<double>(LRandom() % 1000000) / 7.0 - 900.0));
      if (LRandom() % 7 == 0)
        AData.SetNull(3);
      else
        AData.SetValue(3, Variant(int32_t(LRandom() % 300000000)));
      AData.SetValue(4, Variant(int16_t(LRandom() % 30000)));
      AData.Post();
    }
  });
  const TRangeMeasure LDefs[] = {{af_Sum, "vi", false},   {af_Sum, "vd", false},
                                 {af_Avg, "vd", false},   {af_Avg, "vi", false},
                                 {af_Count, nullptr, false}, {af_Count, "vi", false},
                                 {af_Min, "vd", false},   {af_Max, "vi", false},
                                 {af_Min, "vi", false},   {af_Sum, "vg", false},
                                 {af_Avg, "vg", false},   {af_Max, "vg", false},
                                 {af_Sum, "vw", false}};
  // The records folded per node of k (the axis lists k's values in order: node = value).
  std::vector<std::vector<Variant>> LExpected(std::size(LDefs), std::vector<Variant>(kKeys));
  {
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    TfcxSliceField& LKey = *LSlice.GetSliceFieldByName("k");
    for (size_t M = 0; M < std::size(LDefs); ++M) {
      const TRangeMeasure& D = LDefs[M];
      TfcxSliceField* LField = D.Field ? LSlice.GetSliceFieldByName(D.Field) : nullptr;
      std::vector<Variant> LSums(kKeys);
      std::vector<int32_t> LCounts(kKeys, 0);
      for (int R = 0; R < kRows; ++R) {
        const int N = LKey.GetUVValueFromRec(R).AsInteger();
        Variant& A = LExpected[M][N];
        const Variant LValue = LField ? LField->GetUVValueFromRec(R) : Variant(int32_t{1});
        if (D.Func == af_Count) {
          // A cell of nulls only counts 0.
          if (A.IsEmpty()) A = Variant(int32_t{0});
          if (!LValue.IsNull()) A = Variant(++LCounts[N]);
          continue;
        }
        if (LValue.IsNull()) {
          if (D.Func == af_Sum && A.IsEmpty()) A = Variant::Null();
          continue;
        }
        if (D.Func == af_Avg) {
          ++LCounts[N];
          LSums[N] = LSums[N].IsEmpty() ? LValue : LSums[N] + LValue;
          A = LCounts[N] < 2 ? LSums[N] : LSums[N] / Variant(static_cast<uint32_t>(LCounts[N]));
        } else if (A.IsEmptyOrNull()) {
          A = LValue;
        } else if (D.Func == af_Sum) {
          A = A + LValue;
        } else if (D.Func == af_Min ? LValue < A : A < LValue) {
          A = LValue;
        }
      }
    }
  }
  for (const int LWorkerCount : {1, 2, 7}) {
    const TWorkers LWorkers(LWorkerCount);
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    LSlice.BeginUpdate();
    LSlice.YAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("k"));
    TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
    for (const TRangeMeasure& D : LDefs)
      LMeasures.AddMeasure(D.Field ? LSlice.GetSliceFieldByName(D.Field) : nullptr, "m", "",
                           D.Func);
    LSlice.EndUpdate();
    for (size_t M = 0; M < std::size(LDefs); ++M)
      for (int N = 0; N < kKeys; ++N) {
        const TfcxCell* LCell = LMeasures.BaseAxisIsX() ? LMeasures.GetCells(-1, 0, 0, N, M)
                                                        : LMeasures.GetCells(0, -1, N, 0, M);
        ASSERT_NE(LCell, nullptr) << M << " " << N;
        ASSERT_TRUE(Same(LCell->Value, LExpected[M][N], LooseWith(LWorkerCount, LDefs[M].Func)))
            << LWorkerCount << " workers, measure " << M << ", node " << N << ": got "
            << Show(LCell->Value) << ", want " << Show(LExpected[M][N]);
      }
  }
}
