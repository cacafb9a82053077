#include "slice_engine/kernel/fcxSourceTreeGrouping.h"

#include <algorithm>
#include <bit>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "slice_engine/slice/fcxSliceField.h"

// The records are put in tree order by sorting on one packed key per record: the keys of the
// levels side by side in bit fields, the outermost level highest, so that the order of the packed
// keys is the order of the tree. Up to 16 bits a counting sort places the records at once; above,
// an LSD radix sort moves (key, position) pairs, the key travelling with its record, in digits of
// at most 11 bits, skipping the digits all keys share; a last stage of up to 22 bits whose
// records' order follows from the nodes, and whose buckets take no more than a word per record,
// is counted too. Levels whose fields do not fit 64 bits together are sorted in stages: a stage's
// distinct keys are numbered in order, and that number heads the key of the next stage. One walk
// over the runs of equal keys then lists the nodes of every level in depth-first order. Large
// inputs are read, counted and scattered in parts side by side, each part counting on its own and
// placing its records after those of the parts before it, so that the order is the one of a
// single pass.

namespace {

// Whether the Top N rule marks good record AGoodIndex as "other".
bool RecordIsOther(const TfcxSourceLevelReader& ASource, int AGoodIndex) {
  return ASource.OtherMarks != nullptr && AGoodIndex < ASource.OtherMarkCount &&
         (ASource.OtherMarks[AGoodIndex >> 3] & (1u << (AGoodIndex & 7))) != 0;
}

}  // namespace

uint32_t TfcxSourceLevelReader::Key(int ARecord) const {
  if (Holder != nullptr) return KeyOfEntry[Holder->GetEntry(ARecord, Slot) + 1];
  return KeyOfValueIndex(Field != nullptr ? Field->GetUVIndexFromRec(ARecord) : -1);
}

void TfcxSourceLevelReader::Decode(uint32_t AKey, int32_t AParentIndex, int32_t& AIndex,
                                   TfcxAxisTreeNodeType& AType) const {
  if (SubGroup) {
    if (AKey == 0) {
      AIndex = AParentIndex;
      AType = fcATNT_EmptyValue;
    } else {
      AIndex = static_cast<int32_t>(AKey) - 1;
      AType = fcATNT_SimpleValue;
    }
  } else if (AKey == OtherKey) {
    AIndex = 0;
    AType = fcATNT_OtherValue;
  } else if (AKey < static_cast<uint32_t>(GroupCount)) {
    AIndex = static_cast<int32_t>(AKey);
    AType = fcATNT_GroupValue;
  } else {
    AIndex = static_cast<int32_t>(AKey) - GroupCount - 1;
    AType = fcATNT_SimpleValue;
  }
}

namespace {

constexpr int kCountingBits = 16;
constexpr int kMaxCountingBits = 22;
// A part of a counting stage that places its records takes at least this many a bucket.
constexpr size_t kRecordsPerPartBucket = 8;
constexpr int kMaxDigitBits = 11;
// Records whose keys are made together, in arrays that stay in the first-level cache. A block
// starts at a multiple of kBlock, so it never straddles two chunks of the record store.
constexpr size_t kBlock = 512;
static_assert(fcxRecordChunkSize % kBlock == 0);

template <class K>
struct __attribute__((packed)) TItem {
  K Key;
  uint32_t Pos;
};

uint64_t LowMask(int ABits) { return ABits >= 64 ? ~uint64_t{0} : (uint64_t{1} << ABits) - 1; }

// Levels [First, End) sorted together; the dense number of the earlier levels' run (the
// prefix) lies above their LevelBits.
struct TStage {
  int First = 0;
  int End = 0;
  int LevelBits = 0;
  int Bits = 0;
  // Per level of the stage: where its field starts.
  std::vector<int> Shift;
  // A stage before the last: its distinct keys in order (the prefix number is the position).
  std::vector<uint64_t> KeyOfDense;
};

// The nodes of the levels, appended run by run; show-all nodes are filled in around the runs.
class TNodeWriter {
 public:
  TNodeWriter(const std::vector<const TfcxSourceLevelReader*>& ASources, int32_t AParentIndex,
              std::vector<TfcxBuiltLevel>& ALevels)
      : FSources(ASources), FParentIndex(AParentIndex), FLevels(ALevels),
        FCount(static_cast<int>(ASources.size())), FPrev(FCount), FCursor(FCount, 0) {
    for (const auto* S : ASources) FShowAll = FShowAll || S->ShowAllCount > 0;
  }

  // The next run of records [AStart, AEnd) with level keys ATuple (differs from the last run's).
  void Run(const uint32_t* ATuple, size_t AStart) {
    const int32_t LStart = static_cast<int32_t>(AStart);
    int LDiff = 0;
    if (!FFirst) {
      while (ATuple[LDiff] == FPrev[LDiff]) ++LDiff;
      // The last run's nodes below the first difference are done: their show-all children.
      if (FShowAll)
        for (int L = FCount - 2; L >= LDiff; --L) Fill(L + 1, UINT64_MAX, LStart);
    }
    for (int L = LDiff; L < FCount; ++L) {
      if (FShowAll) {
        if (L > LDiff || FFirst) FCursor[L] = 0;
        Fill(L, ATuple[L], LStart);
        FCursor[L] = ATuple[L] + 1;
      }
      Emit(L, ATuple[L], LStart);
      FPrev[L] = ATuple[L];
    }
    FFirst = false;
  }

  bool ShowAll() const { return FShowAll; }

  // Without show-all levels: the runs of AParts parts side by side, as Run one after the other
  // would make them. ANew[P * levels + L]: the runs of part P whose first new node is at level L.
  // ARuns(P, AEmit) calls AEmit(tuple, start, level) for each run of part P in order, level being
  // its first new node's (0 for the first run of all).
  template <class F>
  void RunParts(int AParts, const std::vector<size_t>& ANew, const F& ARuns) {
    // Per part its next node per level, from the first it makes (the nodes of the parts before
    // it): a run whose first new node is at level L makes one at every level below it too. And
    // per part the current node's Index per level: above a part's first new node the nodes were
    // made before it, maybe by another part, so their Index is decoded again from the run's keys.
    // Each part's in cache lines of its own.
    const size_t LStride = (static_cast<size_t>(FCount) + 7) / 8 * 8 + 8;
    std::vector<size_t> LNexts(static_cast<size_t>(AParts) * LStride);
    std::vector<int32_t> LIndexes(static_cast<size_t>(AParts) * LStride);
    std::vector<size_t> LTotal(FCount, 0);
    for (int P = 0; P < AParts; ++P) {
      size_t LRuns = 0;
      for (int L = 0; L < FCount; ++L) {
        LRuns += ANew[static_cast<size_t>(P) * FCount + L];
        LNexts[static_cast<size_t>(P) * LStride + L] = LTotal[L];
        LTotal[L] += LRuns;
      }
    }
    for (int L = 0; L < FCount; ++L) {
      FLevels[L].Index.resize(LTotal[L]);
      FLevels[L].NodeType.resize(LTotal[L]);
      FLevels[L].FirstChild.resize(LTotal[L]);
    }
    fcxForParts(AParts, [&](int APart) {
      size_t* LNext = LNexts.data() + static_cast<size_t>(APart) * LStride;
      int32_t* LIndex = LIndexes.data() + static_cast<size_t>(APart) * LStride;
      bool LFirstRun = true;
      ARuns(APart, [&](const uint32_t* ATuple, size_t AStart, int ALevel) {
        TfcxAxisTreeNodeType LType;
        for (int L = 0; LFirstRun && L < ALevel; ++L)
          FSources[L]->Decode(ATuple[L], L == 0 ? FParentIndex : LIndex[L - 1], LIndex[L], LType);
        LFirstRun = false;
        for (int L = ALevel; L < FCount; ++L) {
          TfcxBuiltLevel& B = FLevels[L];
          const size_t LAt = LNext[L]++;
          FSources[L]->Decode(ATuple[L], L == 0 ? FParentIndex : LIndex[L - 1], LIndex[L], LType);
          B.Index[LAt] = LIndex[L];
          B.NodeType[LAt] = LType;
          B.FirstChild[LAt] = L + 1 < FCount ? static_cast<int32_t>(LNext[L + 1])
                                             : static_cast<int32_t>(AStart);
        }
      });
    });
    FFirst = FFirst && LTotal[0] == 0;
  }

  // Room for ACounts[L] nodes at level L (more come as needed).
  void Reserve(const std::vector<size_t>& ACounts) {
    for (int L = 0; L < FCount; ++L) {
      fcxReserveBulk(FLevels[L].Index, ACounts[L]);
      fcxReserveBulk(FLevels[L].NodeType, ACounts[L]);
      fcxReserveBulk(FLevels[L].FirstChild, ACounts[L]);
    }
  }

  // After the last run: the trailing show-all nodes and the child counts.
  void Finish(size_t ARecords) {
    if (FShowAll && !FFirst)
      for (int L = FCount - 1; L >= 0; --L) Fill(L, UINT64_MAX, static_cast<int32_t>(ARecords));
    // The children of a node (its records at the last level) end where the next node's start.
    for (int L = 0; L < FCount; ++L) {
      TfcxBuiltLevel& B = FLevels[L];
      const size_t N = B.FirstChild.size();
      const int32_t LTotal = L + 1 < FCount ? static_cast<int32_t>(FLevels[L + 1].Index.size())
                                            : static_cast<int32_t>(ARecords);
      fcxAssignBulk(B.ChildCount, N, int32_t{0});
      for (size_t I = 0; I < N; ++I)
        B.ChildCount[I] = (I + 1 < N ? B.FirstChild[I + 1] : LTotal) - B.FirstChild[I];
    }
  }

 private:
  void Emit(int L, uint32_t AKey, int32_t ARecordPos) {
    TfcxBuiltLevel& B = FLevels[L];
    int32_t LIndex;
    TfcxAxisTreeNodeType LType;
    FSources[L]->Decode(AKey, L == 0 ? FParentIndex : FLevels[L - 1].Index.back(), LIndex, LType);
    B.Index.push_back(LIndex);
    B.NodeType.push_back(LType);
    B.FirstChild.push_back(L + 1 < FCount ? static_cast<int32_t>(FLevels[L + 1].Index.size())
                                          : ARecordPos);
  }
  // The show-all nodes of level L with keys below AUpTo not made yet under the current parent.
  void Fill(int L, uint64_t AUpTo, int32_t ARecordPos) {
    const auto& S = *FSources[L];
    if (S.ShowAllCount > 0) {
      const uint64_t LFirstKey = static_cast<uint64_t>(S.GroupCount) + 1;
      const uint64_t LEnd = std::min<uint64_t>(AUpTo, LFirstKey + S.ShowAllCount);
      for (uint64_t K = std::max<uint64_t>(FCursor[L], LFirstKey); K < LEnd; ++K)
        Emit(L, static_cast<uint32_t>(K), ARecordPos);
    }
    FCursor[L] = static_cast<uint32_t>(std::min<uint64_t>(AUpTo, UINT32_MAX));
  }

  const std::vector<const TfcxSourceLevelReader*>& FSources;
  int32_t FParentIndex;
  std::vector<TfcxBuiltLevel>& FLevels;
  int FCount;
  std::vector<uint32_t> FPrev;
  std::vector<uint32_t> FCursor;
  bool FFirst = true;
  bool FShowAll = false;
};

class TGrouping {
 public:
  TGrouping(const std::vector<const TfcxSourceLevelReader*>& ASources,
            std::span<const int32_t> ARecords, size_t ACount,
            const std::function<int(int)>& AGoodIndex)
      : FSources(ASources), FRecords(ARecords), FIdentity(ARecords.empty()),
        FCount(FIdentity ? ACount : ARecords.size()), FGoodIndex(AGoodIndex),
        FLevelCount(static_cast<int>(ASources.size())) {
    for (const auto* S : ASources)
      FBits.push_back(S->KeyCount <= 1 ? 0 : static_cast<int>(std::bit_width(S->KeyCount - 1)));
  }

  // With AOrderLater a single counting pass over every record leaves AOrdered empty.
  bool FOrderLater = false;

  void Group(int32_t AParentIndex, std::vector<TfcxBuiltLevel>& ALevels,
             TfcxBulkVector<int32_t>& AOrdered) {
    ALevels.assign(FLevelCount, TfcxBuiltLevel());
    const size_t N = FCount;
    if (N == 0 || FLevelCount == 0) {
      AOrdered.resize(N);
      for (size_t J = 0; J < N; ++J) AOrdered[J] = Record(J);
      return;
    }
    TNodeWriter LWriter(FSources, AParentIndex, ALevels);
    uint64_t LDenseCount = 1;
    for (int LFirst = 0; LFirst < FLevelCount;) {
      TStage& S = FStages.emplace_back();
      S.First = LFirst;
      const int LPrefixBits =
          LDenseCount <= 1 ? 0 : static_cast<int>(std::bit_width(LDenseCount - 1));
      int LEnd = LFirst;
      while (LEnd < FLevelCount && LPrefixBits + S.LevelBits + FBits[LEnd] <= 64)
        S.LevelBits += FBits[LEnd++];
      S.End = LEnd;
      S.Bits = LPrefixBits + S.LevelBits;
      int LShift = S.LevelBits;
      for (int L = LFirst; L < LEnd; ++L) S.Shift.push_back(LShift -= FBits[L]);
      const bool LLast = LEnd == FLevelCount;
      if (LLast && Counted(S))
        CountingStage(S, LWriter, AOrdered);
      else if (S.Bits <= 32)
        RadixStage<uint32_t>(S, LLast, LWriter, AOrdered);
      else
        RadixStage<uint64_t>(S, LLast, LWriter, AOrdered);
      LDenseCount = S.KeyOfDense.size();
      LFirst = LEnd;
    }
    LWriter.Finish(N);
  }

 private:
  int Record(size_t J) const { return FIdentity ? static_cast<int>(J) : FRecords[J]; }

  // The parts the passes over the records of AStage are cut into: one unless every level of the
  // stage reads the record store alone (the field's and the Top N rule's reads may not be shared
  // between threads).
  int Parts(const TStage& AStage) const {
    return ReadsStoreOnly(AStage) ? fcxRangeParts(FCount) : 1;
  }
  // Whether every level of AStage reads its keys from the record store alone, so that reading
  // them costs a sequential pass over slots and may be done twice or on any thread.
  bool ReadsStoreOnly(const TStage& AStage) const {
    for (int L = AStage.First; L < AStage.End; ++L)
      if (FBits[L] > 0 && (FSources[L]->Holder == nullptr || FSources[L]->TopN != nullptr))
        return false;
    return true;
  }
  // The one level that makes the keys of AStage when they are that level's keys of the record
  // store's slots, every record in order, and its slot values are not many more than the
  // buckets; -1 otherwise.
  int SlotCountedLevel(const TStage& AStage, size_t ABuckets) const {
    if (!FIdentity || !ReadsStoreOnly(AStage) || (AStage.LevelBits < 64 && !FDenseOf.empty()))
      return -1;
    int LLevel = -1;
    for (int L = AStage.First; L < AStage.End; ++L) {
      if (FBits[L] == 0) continue;
      if (LLevel >= 0) return -1;
      LLevel = L;
    }
    if (LLevel < 0 || FSources[LLevel]->KeyOfEntry.size() > 2 * ABuckets) return -1;
    return LLevel;
  }
  // The records' counts per key of ASource, each of AParts parts (as ForKeyBlocks cuts them)
  // into its own ABuckets counts of ACounts: counted by raw slot value, then moved to the slots'
  // keys, so that no key is looked up per record.
  void CountBySlots(const TfcxSourceLevelReader& ASource, int AParts, size_t ABuckets,
                    TfcxBulkVector<uint32_t>& ACounts) const {
    const std::vector<uint32_t>& LKeyOf = ASource.KeyOfEntry;
    const size_t LSlots = LKeyOf.size();
    // A byte a count: the parts' counts of many slots together outgrow the caches, and each
    // record then meets its count in memory, four times as often with words. A count that wraps
    // to 0 lists its slot, to add 256 for it later: a list entry per 256 records at most.
    // The parts' counts a cache line apart at least, so that no two parts count in one line.
    const size_t LStride = (LSlots + 63) / 64 * 64 + 64;
    TfcxBulkVector<uint8_t> LBySlot(static_cast<size_t>(AParts) * LStride);
    std::vector<std::vector<uint32_t>> LWrapped(static_cast<size_t>(AParts));
    fcxForRanges(FCount, AParts, kBlock, [&](int APart, size_t AFrom, size_t ATo) {
      uint8_t* LCount = LBySlot.data() + APart * LStride;
      std::fill(LCount, LCount + LStride, 0);
      std::vector<uint32_t>& LWraps = LWrapped[static_cast<size_t>(APart)];
      LWraps.reserve((ATo - AFrom) / 256 + 1);
      ASource.Holder->VisitSlots(static_cast<int>(AFrom), ASource.Slot, ATo - AFrom,
                                 [&](const auto* ASlotValues, size_t, size_t ARun) {
                                   for (size_t J = 0; J < ARun; ++J) {
                                     const uint32_t LSlot = ASlotValues[J];
                                     if (++LCount[LSlot] == 0) LWraps.push_back(LSlot);
                                   }
                                 });
    });
    TfcxWorkerTeam::RunShared(AParts, [&](int P) {
      uint32_t* LCounts = ACounts.data() + P * ABuckets;
      const uint8_t* LCounted = LBySlot.data() + P * LStride;
      for (size_t E = 0; E < LSlots; ++E) LCounts[LKeyOf[E]] += LCounted[E];
      for (const uint32_t LSlot : LWrapped[static_cast<size_t>(P)]) LCounts[LKeyOf[LSlot]] += 256;
    });
  }
  // A last stage is counted when its buckets, one set per part, take no more than a word per
  // record: one read pass instead of the radix sort's passes over (key, position) pairs. Placing
  // the records too takes more buckets than the caches hold lines, so that every record's write
  // would miss: a stage that places them counts up to kCountingBits only.
  bool Counted(const TStage& AStage) const {
    if (AStage.Bits <= kCountingBits) return true;
    if (AStage.Bits > kMaxCountingBits || Places()) return false;
    return (size_t{1} << AStage.Bits) * static_cast<size_t>(Parts(AStage)) <= FCount;
  }
  // Whether the stage being made places the records, rather than leaving their order to follow
  // from the nodes when one pass over all records holds every level.
  bool Places() const { return !(FOrderLater && FIdentity && FStages.size() == 1); }

  // The keys of level L for the records at positions AFirst .. AFirst + ACount - 1.
  void LevelKeys(int L, size_t AFirst, size_t ACount, uint32_t* AOut) const {
    const TfcxSourceLevelReader& S = *FSources[L];
    if (S.Holder != nullptr && S.TopN == nullptr) {
      const uint32_t* LKeyOf = S.KeyOfEntry.data();
      const TfcxSourceHolder& H = *S.Holder;
      const int LSlot = S.Slot;
      if (FIdentity) {
        H.VisitSlots(static_cast<int>(AFirst), LSlot, ACount,
                     [&](const auto* ASlots, size_t AFrom, size_t ARun) {
                       uint32_t* LOut = AOut + (AFrom - AFirst);
                       for (size_t J = 0; J < ARun; ++J) LOut[J] = LKeyOf[ASlots[J]];
                     });
      } else {
        const int32_t* LRecords = FRecords.data() + AFirst;
        for (size_t J = 0; J < ACount; ++J) AOut[J] = LKeyOf[H.GetEntry(LRecords[J], LSlot) + 1];
      }
      return;
    }
    for (size_t J = 0; J < ACount; ++J) {
      const int R = Record(AFirst + J);
      uint32_t K = S.Key(R);
      if (S.TopN != nullptr) {
        const int LGood = FGoodIndex(R);
        if (LGood >= 0 && RecordIsOther(S, LGood)) K = S.OtherKey;
      }
      AOut[J] = K;
    }
  }

  // The packed keys of stage AStage for the records at AFirst .. AFirst + ACount - 1.
  template <class K>
  void StageKeys(const TStage& AStage, size_t AFirst, size_t ACount, K* AOut) const {
    if (AStage.LevelBits < 64 && !FDenseOf.empty()) {
      const uint32_t* LDense = FDenseOf.data() + AFirst;
      for (size_t J = 0; J < ACount; ++J) AOut[J] = static_cast<K>(LDense[J]);
    } else {
      std::fill(AOut, AOut + ACount, K{0});
    }
    // Each level's field goes in below the ones before it.
    uint32_t LLevel[kBlock];
    for (int L = AStage.First; L < AStage.End; ++L) {
      const int B = FBits[L];
      if (B == 0) continue;
      LevelKeys(L, AFirst, ACount, LLevel);
      if (B >= static_cast<int>(sizeof(K) * 8)) {
        for (size_t J = 0; J < ACount; ++J) AOut[J] = static_cast<K>(LLevel[J]);
      } else {
        for (size_t J = 0; J < ACount; ++J) AOut[J] = (AOut[J] << B) | LLevel[J];
      }
    }
  }

  // AUse(APart, AFirst, AKeys, ACount) with the packed keys of stage AStage for the records at
  // AFirst .. AFirst + ACount - 1, a block at a time, each of AParts parts of the records on a
  // thread of its own.
  template <class K, class F>
  void ForKeyBlocks(const TStage& AStage, int AParts, const F& AUse) const {
    fcxForRanges(FCount, AParts, kBlock, [&](int APart, size_t AFrom, size_t ATo) {
      K LBlockKeys[kBlock];
      for (size_t J = AFrom; J < ATo; J += kBlock) {
        const size_t LSize = std::min(kBlock, ATo - J);
        StageKeys<K>(AStage, J, LSize, LBlockKeys);
        AUse(APart, J, LBlockKeys, LSize);
      }
    });
  }

  // With one stage the first level in which two keys differ is the one holding their highest
  // differing bit: ANew[L] counts the runs that start a node at level L and below, from which
  // the node count of every level follows.
  std::vector<int8_t> LevelOfBit(const TStage& AStage) const {
    std::vector<int8_t> LLevels(64, 0);
    for (int L = AStage.First; L < AStage.End; ++L)
      for (int B = 0; B < FBits[L]; ++B) LLevels[AStage.Shift[L - AStage.First] + B] = static_cast<int8_t>(L);
    return LLevels;
  }
  void ReserveNodes(std::vector<size_t>& ANew, TNodeWriter& AWriter) const {
    for (int L = 1; L < FLevelCount; ++L) ANew[L] += ANew[L - 1];
    AWriter.Reserve(ANew);
  }

  // The level keys of a run of stage AStage with packed key AKey, earlier stages' levels too.
  void DecodeKey(int AStage, uint64_t AKey, uint32_t* ATuple) {
    for (int St = AStage;; --St) {
      const TStage& S = FStages[St];
      for (int L = S.First; L < S.End; ++L)
        ATuple[L] = static_cast<uint32_t>((AKey >> S.Shift[L - S.First]) & LowMask(FBits[L]));
      if (St == 0) return;
      const uint64_t LPrefix = S.LevelBits >= 64 ? 0 : AKey >> S.LevelBits;
      // The tuple of the prefix is the one of the last run while the prefix stays.
      if (St == AStage && LPrefix == FLastPrefix) return;
      if (St == AStage) FLastPrefix = LPrefix;
      AKey = FStages[St - 1].KeyOfDense[LPrefix];
    }
  }

  // Every level in one counting sort: the records go straight to their places. Each part of the
  // records counts its keys on its own, so that it can place its records from its own first
  // place in every bucket, in record order as one pass would.
  void CountingStage(const TStage& AStage, TNodeWriter& AWriter,
                     TfcxBulkVector<int32_t>& AOrdered) {
    const size_t N = FCount;
    const size_t LBuckets = size_t{1} << AStage.Bits;
    const bool LOrder = Places();
    // Each part keeps a count per bucket, which its records must outnumber (several times where
    // they are placed, the count becoming a place): many buckets are cut into fewer parts.
    const size_t LPerBucket = LOrder ? kRecordsPerPartBucket : 1;
    const int LParts = static_cast<int>(std::clamp<size_t>(N / (LBuckets * LPerBucket), 1,
                                                           static_cast<size_t>(Parts(AStage))));
    // The counts are many parts of many buckets: cleared side by side.
    TfcxBulkVector<uint32_t> LCounts(LParts * LBuckets);
    fcxForRanges(LCounts.size(), fcxRangeParts(LCounts.size()), kBlock,
                 [&](int, size_t AFrom, size_t ATo) {
                   std::fill(LCounts.data() + AFrom, LCounts.data() + ATo, 0);
                 });
    // Keys read from the record store alone are read again for the scatter; others are kept.
    const bool LReread = ReadsStoreOnly(AStage);
    TfcxBulkVector<uint32_t> LKeys(LReread ? 0 : N);
    if (const int LLevel = SlotCountedLevel(AStage, LBuckets); LLevel >= 0) {
      CountBySlots(*FSources[LLevel], LParts, LBuckets, LCounts);
    } else {
      ForKeyBlocks<uint32_t>(AStage, LParts, [&](int APart, size_t AFirst, const uint32_t* AKeys,
                                                 size_t ASize) {
        uint32_t* LCount = LCounts.data() + APart * LBuckets;
        if (!LReread) std::copy(AKeys, AKeys + ASize, LKeys.data() + AFirst);
        for (size_t I = 0; I < ASize; ++I) ++LCount[AKeys[I]];
      });
    }
    // LStart[C]: the first place of bucket C; each part's count becomes its first place, after
    // those of the parts before it. The parts' rows are read whole, one after the other: bucket by
    // bucket, the reads would step through rows a power of two apart, which meet in one cache set.
    std::vector<uint32_t> LStart(LBuckets + 1, 0);
    const int LBucketParts = fcxRangeParts(LBuckets * static_cast<size_t>(LParts));
    fcxForRanges(LBuckets, LBucketParts, kBlock, [&](int, size_t AFrom, size_t ATo) {
      for (int P = 0; P < LParts; ++P) {
        const uint32_t* LRow = LCounts.data() + P * LBuckets;
        for (size_t C = AFrom; C < ATo; ++C) LStart[C] += LRow[C];
      }
    });
    uint32_t LSum = 0;
    for (size_t C = 0; C <= LBuckets; ++C) LSum += std::exchange(LStart[C], LSum);
    if (LOrder) {
      fcxForRanges(LBuckets, LBucketParts, kBlock, [&](int, size_t AFrom, size_t ATo) {
        std::vector<uint32_t> LNext(LStart.begin() + AFrom, LStart.begin() + ATo);
        for (int P = 0; P < LParts; ++P) {
          uint32_t* LRow = LCounts.data() + P * LBuckets + AFrom;
          for (size_t C = 0; C < ATo - AFrom; ++C)
            LRow[C] = std::exchange(LNext[C], LNext[C] + LRow[C]);
        }
      });
    }
    if (LOrder) AOrdered.resize(N);
    const auto LPlace = [&](int APart, size_t AFirst, const uint32_t* AKeys, size_t ASize) {
      uint32_t* LPos = LCounts.data() + APart * LBuckets;
      int32_t* LOrdered = AOrdered.data();
      if (FIdentity) {
        for (size_t I = 0; I < ASize; ++I)
          LOrdered[LPos[AKeys[I]]++] = static_cast<int32_t>(AFirst + I);
      } else {
        for (size_t I = 0; I < ASize; ++I) LOrdered[LPos[AKeys[I]]++] = FRecords[AFirst + I];
      }
    };
    if (LOrder && LReread) {
      ForKeyBlocks<uint32_t>(AStage, LParts, LPlace);
    } else if (LOrder) {
      fcxForRanges(N, LParts, kBlock, [&](int APart, size_t AFrom, size_t ATo) {
        LPlace(APart, AFrom, LKeys.data() + AFrom, ATo - AFrom);
      });
    }
    TfcxBulkVector<uint32_t>().swap(LKeys);
    if (FStages.size() == 1) {
      const std::vector<int8_t> LLevelOf = LevelOfBit(AStage);
      std::vector<size_t> LNew(FLevelCount, 0);
      size_t LPrev = LBuckets;
      for (size_t C = 0; C < LBuckets; ++C)
        if (LStart[C + 1] > LStart[C]) {
          ++LNew[LPrev == LBuckets ? 0 : LLevelOf[63 - std::countl_zero(uint64_t{C ^ LPrev})]];
          LPrev = C;
        }
      ReserveNodes(LNew, AWriter);
    }
    std::vector<uint32_t> LTuple(FLevelCount);
    const int LStage = static_cast<int>(FStages.size()) - 1;
    for (size_t C = 0; C < LBuckets; ++C)
      if (LStart[C + 1] > LStart[C]) {
        DecodeKey(LStage, C, LTuple.data());
        AWriter.Run(LTuple.data(), LStart[C]);
      }
  }

  template <class K>
  void RadixStage(TStage& AStage, bool ALast, TNodeWriter& AWriter,
                  TfcxBulkVector<int32_t>& AOrdered) {
    const size_t N = FCount;
    const int LPasses = (AStage.Bits + kMaxDigitBits - 1) / kMaxDigitBits;
    const int W = (AStage.Bits + LPasses - 1) / LPasses;
    const size_t LBuckets = size_t{1} << W;
    const K LMask = static_cast<K>(LBuckets - 1);
    // The read pass makes the pairs and counts every digit, each part of the records on its own.
    const int LParts = Parts(AStage);
    const size_t LPartSize = LPasses * LBuckets;
    std::vector<uint32_t> LHistograms(LParts * LPartSize, 0);
    TfcxBulkVector<TItem<K>> LItems(N);
    ForKeyBlocks<K>(AStage, LParts, [&](int APart, size_t AFirst, const K* AKeys, size_t ASize) {
      uint32_t* LHistogram = LHistograms.data() + APart * LPartSize;
      TItem<K>* LOut = LItems.data() + AFirst;
      for (size_t I = 0; I < ASize; ++I) {
        const K LKey = AKeys[I];
        LOut[I].Key = LKey;
        LOut[I].Pos = static_cast<uint32_t>(AFirst + I);
        for (int D = 0; D < LPasses; ++D) ++LHistogram[D * LBuckets + ((LKey >> (D * W)) & LMask)];
      }
    });
    // The counts of the read pass hold for the parts of the items until they first move (for one
    // part, always).
    bool LMoved = false;
    std::vector<uint32_t> LPos(LParts * LBuckets);
    TfcxBulkVector<TItem<K>> LOther;
    for (int D = 0; D < LPasses; ++D) {
      const int LShift = D * W;
      if (LMoved && LParts > 1) {
        fcxForRanges(N, LParts, kBlock, [&](int APart, size_t AFrom, size_t ATo) {
          uint32_t* H = LHistograms.data() + APart * LPartSize + D * LBuckets;
          std::fill(H, H + LBuckets, 0);
          const TItem<K>* LFrom = LItems.data();
          for (size_t I = AFrom; I < ATo; ++I) ++H[(LFrom[I].Key >> LShift) & LMask];
        });
      }
      // A digit all keys share moves nothing; else each part places from its own first places.
      uint32_t LSum = 0;
      bool LShared = false;
      for (size_t C = 0; C < LBuckets && !LShared; ++C) {
        uint32_t LBucket = 0;
        for (int P = 0; P < LParts; ++P) {
          LPos[P * LBuckets + C] = LSum + LBucket;
          LBucket += LHistograms[P * LPartSize + D * LBuckets + C];
        }
        LShared = LBucket == N;
        LSum += LBucket;
      }
      if (LShared) continue;
      if (LOther.empty()) LOther.resize(N);
      fcxForRanges(N, LParts, kBlock, [&](int APart, size_t AFrom, size_t ATo) {
        uint32_t* H = LPos.data() + APart * LBuckets;
        const TItem<K>* LFrom = LItems.data();
        TItem<K>* LTo = LOther.data();
        for (size_t I = AFrom; I < ATo; ++I) {
          const TItem<K> LItem = LFrom[I];
          LTo[H[(LItem.Key >> LShift) & LMask]++] = LItem;
        }
      });
      LItems.swap(LOther);
      LMoved = true;
    }
    TfcxBulkVector<TItem<K>>().swap(LOther);
    std::vector<uint32_t>().swap(LHistograms);

    const TItem<K>* LSorted = LItems.data();
    if (!ALast) {
      // The dense number of every record's run, for the next stage's keys.
      TfcxBulkVector<uint32_t> LDenseOf(N);
      for (size_t I = 0; I < N; ++I) {
        // A copy of the key: push_back takes a reference, and a packed key may lie unaligned.
        if (I == 0 || LSorted[I].Key != LSorted[I - 1].Key)
          AStage.KeyOfDense.push_back(static_cast<uint64_t>(LSorted[I].Key));
        LDenseOf[LSorted[I].Pos] = static_cast<uint32_t>(AStage.KeyOfDense.size() - 1);
      }
      FDenseOf.swap(LDenseOf);
      return;
    }
    TfcxBulkVector<uint32_t>().swap(FDenseOf);
    AOrdered.resize(N);
    fcxForRanges(N, LParts, kBlock, [&](int, size_t AFrom, size_t ATo) {
      int32_t* LOrdered = AOrdered.data();
      if (FIdentity) {
        for (size_t I = AFrom; I < ATo; ++I) LOrdered[I] = static_cast<int32_t>(LSorted[I].Pos);
      } else {
        for (size_t I = AFrom; I < ATo; ++I) LOrdered[I] = FRecords[LSorted[I].Pos];
      }
    });
    if (FStages.size() == 1) {
      const std::vector<int8_t> LLevelOf = LevelOfBit(AStage);
      // The level of a run's first new node.
      auto NewLevel = [&](size_t I) {
        const uint64_t X = static_cast<uint64_t>(LSorted[I].Key ^ LSorted[I - 1].Key);
        return X == 0 ? -1 : LLevelOf[63 - std::countl_zero(X)];
      };
      // Each part counts and decodes in cache lines of its own.
      const size_t LStride = (static_cast<size_t>(FLevelCount) + 7) / 8 * 8 + 8;
      std::vector<size_t> LCounted(LParts * LStride, 0);
      std::vector<std::pair<size_t, size_t>> LBounds(LParts);
      fcxForRanges(N, LParts, kBlock, [&](int APart, size_t AFrom, size_t ATo) {
        LBounds[APart] = {AFrom, ATo};
        size_t* LNew = LCounted.data() + APart * LStride;
        for (size_t I = std::max<size_t>(AFrom, 1); I < ATo; ++I)
          if (const int LLevel = NewLevel(I); LLevel >= 0) ++LNew[LLevel];
      });
      std::vector<size_t> LPartNew(LParts * FLevelCount);
      for (int P = 0; P < LParts; ++P)
        std::copy_n(LCounted.data() + P * LStride, FLevelCount,
                    LPartNew.data() + P * FLevelCount);
      LPartNew[0] += 1;
      if (LParts > 1 && !AWriter.ShowAll()) {
        std::vector<uint32_t> LTuples(static_cast<size_t>(LParts) * LStride * 2);
        AWriter.RunParts(LParts, LPartNew, [&](int APart, const auto& AEmit) {
          uint32_t* LTuple = LTuples.data() + static_cast<size_t>(APart) * LStride * 2;
          for (size_t I = LBounds[APart].first; I < LBounds[APart].second; ++I) {
            const int LLevel = I == 0 ? 0 : NewLevel(I);
            if (LLevel < 0) continue;
            DecodeKey(0, LSorted[I].Key, LTuple);
            AEmit(LTuple, I, LLevel);
          }
        });
        return;
      }
      std::vector<size_t> LNew(FLevelCount, 0);
      for (int P = 0; P < LParts; ++P)
        for (int L = 0; L < FLevelCount; ++L) LNew[L] += LPartNew[P * FLevelCount + L];
      ReserveNodes(LNew, AWriter);
    }
    std::vector<uint32_t> LTuple(FLevelCount);
    const int LStage = static_cast<int>(FStages.size()) - 1;
    for (size_t I = 0; I < N; ++I)
      if (I == 0 || LSorted[I].Key != LSorted[I - 1].Key) {
        DecodeKey(LStage, LSorted[I].Key, LTuple.data());
        AWriter.Run(LTuple.data(), I);
      }
  }

  const std::vector<const TfcxSourceLevelReader*>& FSources;
  std::span<const int32_t> FRecords;
  bool FIdentity;
  size_t FCount;
  const std::function<int(int)>& FGoodIndex;
  int FLevelCount;
  std::vector<int> FBits;
  std::vector<TStage> FStages;
  // Per record position: the dense number of its run in the last stage (before the last).
  TfcxBulkVector<uint32_t> FDenseOf;
  uint64_t FLastPrefix = UINT64_MAX;
};

}  // namespace

bool fcxGroupRecords(const std::vector<const TfcxSourceLevelReader*>& ASources,
                     std::span<const int32_t> ARecords, size_t ACount, int32_t AParentIndex,
                     const std::function<int(int)>& AGoodIndex,
                     std::vector<TfcxBuiltLevel>& ALevels, TfcxBulkVector<int32_t>& AOrdered,
                     bool AOrderLater) {
  TGrouping LGrouping(ASources, ARecords, ACount, AGoodIndex);
  LGrouping.FOrderLater = AOrderLater;
  AOrdered.clear();
  LGrouping.Group(AParentIndex, ALevels, AOrdered);
  return AOrdered.size() == (ARecords.empty() ? ACount : ARecords.size());
}
