// The processors of date and time part fields. A part keeps one part value per position of its
// master dictionary (a per-value array registered with the master, so it follows insertions,
// deletions and reorderings) and the ascending list of the distinct part values, the null value
// (0 for date parts, -1 for time parts) first when present. A table from part value to its
// position among the distinct values makes the lookups of a master position constant-time.
// Values are built in two steps: AddPathValue per master position, then CreatePathUVsArray; a
// value added later goes in with InsertPathValue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxDataTypeProcessor.h"
#include "cube_store/dictionary/fcxPerValueArray.h"
#include "platform/base/rtlStreams.h"
#include "platform/base/rtlVariant.h"

class IfcxUVField;

// The part values of a stream block, checked, not yet applied.
struct TfcxPathBlock {
  std::vector<int32_t> Values;
  std::vector<int32_t> PathValues;
};

class TfcxCommonStdPathDTP : public TfcxCommonDataTypeProcessor, public IfcxPerValueArray {
 public:
  ~TfcxCommonStdPathDTP() override;

  // The part field, once made; until then the master field answers for the null caption and
  // the format.
  void BindField(IfcxUVField& AField) { FField = &AField; }
  TfcxBaseUniqueValues& Master() const { return FMaster; }
  bool IsTimePart() const { return FTime; }
  int UValueSize() const override { return FSize; }
  // The cube's default format for fcdt_Word.
  const TfcxFormat& DefaultDisplayFormat() const override;
  std::string NullCaption() const;
  int NullPathValue() const { return FTime ? -1 : 0; }
  // The largest part value the part can hold.
  int MaxPathValue() const { return HashBucketSize() * 8 - 1; }

  int CountUV() const { return static_cast<int>(FUValues.size()); }
  bool HasNull() const { return FHasNull; }
  // The i-th distinct value; rtl::EListError outside 0 .. CountUV - 1.
  int GetValueAtIndex(int AIndex) const;
  // The part value of the master position (the null value beyond the master's capacity).
  int GetValueAtBaseUVIndex(int ABaseIndex) const;
  // The position among the distinct values of the master position's part value, or -1.
  int GetIndexAtBaseUVIndex(int ABaseIndex) const;
  // The position of AValue, or where it belongs.
  int GetIndexAtValue(int AValue) const;
  // True with the position of AValue, or false with the position where it belongs.
  bool FindIndexAtValue(int AValue, int& APosition) const;
  bool GetIsNullAtIndex(int AIndex) const;
  // The null value gives NullCaption; others are formatted by the display format.
  std::string GetCaption(int AValue) const;
  std::string GetCaptionAtIndex(int AIndex) const { return GetCaption(GetValueAtIndex(AIndex)); }
  std::string GetCaptionAtBaseUVIndex(int ABaseIndex) const {
    return GetCaption(GetValueAtBaseUVIndex(ABaseIndex));
  }
  // Empty and null stand for the null value; the position, or -1 when the value does not occur.
  // Raises the platform's conversion error for a variant that is no integer.
  int GetUVIndex(const rtl::Variant& AValue) const;
  // Unassigned for the null value, else an integer.
  rtl::Variant AsVariant(int AValue) const;

  // While the master is first built: stores AValue at the master position and notes it.
  void AddPathValue(int AValue, int ABaseIndex);
  // The distinct values from those noted (replacing any there were).
  void CreatePathUVsArray();
  // A value computed later: stored at the master position and, when new, inserted among the
  // distinct values; returns its position there when it was new, else -1.
  int InsertPathValue(int AValue, int ABaseIndex);
  // Every part value back to the null value and no distinct value.
  void ClearValues();

  // Count, distinct values and, when the master holds values, one value per master position.
  void SaveToStream(rtl::TStream& AStream) const;
  // Reads and checks a block for a master of AMasterCount values: a bad count, a value the part
  // cannot hold or a part value that is not among the distinct values raises EfcError.
  TfcxPathBlock ReadBlock(rtl::TStream& AStream, int AMasterCount) const;
  void LoadBlock(const TfcxPathBlock& ABlock);

  // Called with the position of each distinct value inserted after the build.
  std::function<void(int APosition)> OnInsertedValue;

  void InsertSlot(int APosition) override { FPathValues.InsertSlot(APosition); }
  void DeleteSlot(int APosition) override { FPathValues.DeleteSlot(APosition); }
  void SetCapacity(int ACapacity) override { FPathValues.SetCapacity(ACapacity); }
  void Permute(std::span<const int32_t> APermutation) override {
    FPathValues.Permute(APermutation);
  }

 protected:
  // Registers with AMaster; AHashBucketSize is the bytes of the bit set of the part's values.
  TfcxCommonStdPathDTP(TfcxBaseUniqueValues& AMaster, uint16_t AHashBucketSize, int ASize,
                       bool ATime);
  virtual std::string FormatValue(int AValue) const = 0;

 private:
  bool Holds(int AValue) const { return AValue >= NullPathValue() && AValue <= MaxPathValue(); }
  void RebuildIndexTable();
  void WriteValue(rtl::TStream& AStream, int AValue) const;
  int ReadValue(rtl::TStream& AStream) const;

  TfcxBaseUniqueValues& FMaster;
  IfcxUVField* FField = nullptr;
  int FSize;
  bool FTime;
  TfcxPerValueVector<int16_t> FPathValues;
  std::vector<int32_t> FUValues;
  // Position among FUValues of each part value v at v - NullPathValue(); -1 when absent.
  std::vector<int32_t> FIndexOfValue;
  // The bit set of the values noted while building.
  std::vector<uint8_t> FHashTable;
  bool FHasNull = false;
};

// Date parts; AISODayOfWeek tells how days of the week are counted when captions are made.
class TfcxCommonDatePathDTP : public TfcxCommonStdPathDTP {
 public:
  TfcxDateType DateType() const { return FDateType; }

 protected:
  TfcxCommonDatePathDTP(TfcxBaseUniqueValues& AMaster, TfcxDateType ADateType, int ASize,
                        std::function<bool()> AISODayOfWeek);
  std::string FormatValue(int AValue) const override;

 private:
  TfcxDateType FDateType;
  std::function<bool()> FISODayOfWeek;
};

class TfcxDatePathByteDTP : public TfcxCommonDatePathDTP {
 public:
  TfcxDatePathByteDTP(TfcxBaseUniqueValues& AMaster, TfcxDateType ADateType,
                      std::function<bool()> AISODayOfWeek)
      : TfcxCommonDatePathDTP(AMaster, ADateType, 1, std::move(AISODayOfWeek)) {}
};

class TfcxDatePathWordDTP : public TfcxCommonDatePathDTP {
 public:
  TfcxDatePathWordDTP(TfcxBaseUniqueValues& AMaster, TfcxDateType ADateType,
                      std::function<bool()> AISODayOfWeek)
      : TfcxCommonDatePathDTP(AMaster, ADateType, 2, std::move(AISODayOfWeek)) {}
};

class TfcxCommonTimePathDTP : public TfcxCommonStdPathDTP {
 public:
  TfcxTimeType TimeType() const { return FTimeType; }

 protected:
  TfcxCommonTimePathDTP(TfcxBaseUniqueValues& AMaster, TfcxTimeType ATimeType, int ASize);
  std::string FormatValue(int AValue) const override;

 private:
  TfcxTimeType FTimeType;
};

class TfcxTimePathShortintDTP : public TfcxCommonTimePathDTP {
 public:
  TfcxTimePathShortintDTP(TfcxBaseUniqueValues& AMaster, TfcxTimeType ATimeType)
      : TfcxCommonTimePathDTP(AMaster, ATimeType, 1) {}
};

class TfcxTimePathSmallintDTP : public TfcxCommonTimePathDTP {
 public:
  TfcxTimePathSmallintDTP(TfcxBaseUniqueValues& AMaster, TfcxTimeType ATimeType)
      : TfcxCommonTimePathDTP(AMaster, ATimeType, 2) {}
};

// The processor of a part, of the class its table gives.
std::unique_ptr<TfcxCommonDatePathDTP> fcxCreateDatePathDTP(TfcxBaseUniqueValues& AMaster,
                                                            TfcxDateType ADateType,
                                                            std::function<bool()> AISODayOfWeek);
std::unique_ptr<TfcxCommonTimePathDTP> fcxCreateTimePathDTP(TfcxBaseUniqueValues& AMaster,
                                                            TfcxTimeType ATimeType);
