// The Top N rule of one axis field: keeps only the values whose total of a chosen measure ranks
// among the N largest (ttMax) or smallest (ttMin) within each parent; the other records are
// gathered into one "other" node per parent (CreateOthers) or filtered out. The rule holds one
// mark bit per good record of the filter manager (set: the record is "other") and the ranks of
// the nodes of its level. Owned by its axis field; the slice's Top N list coordinates the rules.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"

class TfcxAxisField;
class TfcxMeasureField;
class TfcxSlice;
class TrpXMLItem;

class TfcxTopNProcessor {
 public:
  // Inactive, ttMax, TopCount 0, no measure, CreateOthers on.
  explicit TfcxTopNProcessor(TfcxAxisField* AAxisField);
  // Switches itself off first when active.
  virtual ~TfcxTopNProcessor();
  TfcxTopNProcessor(const TfcxTopNProcessor&) = delete;
  TfcxTopNProcessor& operator=(const TfcxTopNProcessor&) = delete;

  TfcxAxisField* AxisField() const { return FAxisField; }
  // The ranking measure; nullptr while the rule is not configured.
  TfcxMeasureField* Measure() const { return FMeasure; }
  TfcxTopType TopType() const { return FTopType; }
  int TopCount() const { return FTopCount; }
  bool CreateOthers() const { return FCreateOthers; }
  bool Active() const { return FActive; }

  // Each setter acts only on a change, in a slice bracket closed with {chs_TopNChanged}.
  // A rule without measure cannot be switched on; switching on a filtering rule (or any rule
  // while a filtering one is active) clears every rule of the slice, else the rules of its axis.
  void SetActive(bool AValue);
  // Switching it off clears every rule first.
  void SetCreateOthers(bool AValue);
  void SetMeasure(TfcxMeasureField* AValue);
  void SetTopCount(int AValue);
  void SetTopType(TfcxTopType AValue);
  // The same values stored without bracket or rule checks (for the Top N list).
  void StoreRule(TfcxMeasureField* AMeasure, TfcxTopType ATopType, int ATopCount,
                 bool ACreateOthers);
  void StoreActive(bool AValue) { FActive = AValue; }

  // ---- marks (good indexes of the filter manager) ----
  int MarkCount() const { return FCount; }
  // False when there are no marks or AGoodIndex is outside them.
  bool GetIsOther(int AGoodIndex) const;
  // Ignored outside the marks; a bit that changes moves the list's GoodRecCount (set: -1,
  // cleared: +1).
  void SetIsOther(int AGoodIndex, bool AValue);
  // The mark bytes, bit (i mod 8) of byte (i div 8) for good index i.
  const std::vector<uint8_t>& Marks() const { return FList; }
  // Fresh marks: AGoodCount bits when active (else none), all clear; no ranks.
  void ResetMarks(int AGoodCount);
  // Sets every mark ("other" for every record); the list's GoodRecCount is not touched.
  void MarkAll();
  // Rank of each node of the field's level (0 = not kept); empty before a ranking.
  const std::vector<int32_t>& RankList() const { return FRankList; }
  // Ranks the values (one per node, AHasValue false: no cell) of the nodes of the level, grouped
  // by AParents (nodes of one parent lie together): dense ranks per parent from the largest
  // (ttMax) or smallest value, equal values sharing a rank, up to TopCount.
  void Rank(const std::vector<rtl::Variant>& AValues, const std::vector<uint8_t>& AHasValue,
            const std::vector<int32_t>& AParents);

  // "<most|least> N <measure> / <field>", with " (<Create others text>)" when CreateOthers.
  TfcxString AsString() const;
  // Attributes "dimension", "measure", "topcount", "createother", "toptype".
  void SaveToXML(TrpXMLItem& AItem) const;
  // An unknown "measure" leaves the rule unchanged; otherwise the values are stored and the rule
  // is switched on through SetActive.
  void LoadFromXML(const TrpXMLItem& AItem);

 private:
  TfcxSlice* Slice() const;
  // Ranks nodes AFirst..AEnd-1 when all their values are numbers; false (nothing ranked)
  // otherwise.
  bool RankNumbers(const std::vector<rtl::Variant>& AValues, const std::vector<uint8_t>& AHasValue,
                   int AFirst, int AEnd, std::vector<double>& ANumbers);
  template <class F>
  void InBracket(F&& AChange);

  TfcxAxisField* FAxisField;
  TfcxMeasureField* FMeasure = nullptr;
  int FCount = 0;
  std::vector<uint8_t> FList;
  TfcxTopType FTopType = ttMax;
  int FTopCount = 0;
  bool FCreateOthers = true;
  bool FActive = false;
  std::vector<int32_t> FRankList;
};
