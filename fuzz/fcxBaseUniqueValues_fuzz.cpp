// Reads arbitrary bytes as the value block of a dictionary. The first byte picks the data type, the
// form (current, old layout, append) and the case rule; the rest is the block. A read either
// succeeds or raises EfcError; a failed read leaves the dictionary as it was, and a block read
// successfully in the current form writes a block that reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cube_store/base/fcxError.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlExceptions.h"

namespace {

class TFuzzField : public IfcxUVField {
 public:
  TFuzzField(TfcxDataType AType, bool ACaseSensitive) : FType(AType), FCase(ACaseSensitive) {}
  TfcxDataType DataType() const override { return FType; }
  bool CaseSensitive() const override { return FCase; }
  const std::string& NullStr() const override { return FText; }
  void SetNullStr(const std::string& AValue) override { FText = AValue; }
  const std::string& CubeFieldName() const override { return FText; }
  int Index() const override { return 0; }
  bool LegacyTextLoad() const override { return false; }
  bool CubeAppending() const override { return false; }
  const TfcxFormat* DefaultFormat(TfcxDataType) const override { return nullptr; }
  void AddSortTime(uint32_t) override {}

 private:
  TfcxDataType FType;
  bool FCase;
  std::string FText = "Null";
};

std::string Saved(const TfcxBaseUniqueValues& ADict) {
  rtl::TMemoryStream LStream;
  ADict.SaveToStream(LStream);
  return std::string(reinterpret_cast<const char*>(LStream.Memory()),
                     static_cast<size_t>(LStream.Size()));
}

void Fill(rtl::TMemoryStream& AStream, const uint8_t* AData, size_t ASize) {
  AStream.WriteBuffer(AData, ASize);
  AStream.SetPosition(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  static const bool LLocale = (rtl::SetCollationLocale("en_US"), true);
  (void)LLocale;
  const TfcxDataType LType = static_cast<TfcxDataType>(AData[0] % 19);
  const int LForm = (AData[0] / 19) % 3;
  TFuzzField LField(LType, (AData[0] & 0x80) != 0);
  rtl::TMemoryStream LStream;
  Fill(LStream, AData + 1, ASize - 1);

  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  try {
    if (LForm == 0) LDict.LoadFromStream(LStream, 1, 4);
    if (LForm == 1) LDict.LoadFromOldStream(LStream, 1, 5);
    if (LForm == 2) {
      LDict.SetLoading(true);
      TfcxCommonUV LEntry;
      TfcxRawValue LZero;
      LDict.AddNewValue(LZero, LEntry);
      LZero.Assigned = true;
      LDict.AddNewValue(LZero, LEntry);
      LDict.Sort(true);
      LDict.SetIndex();
      LDict.SetLoading(false);
      const std::string LBefore = Saved(LDict);
      try {
        LDict.AppendFromStream(LStream, 1, 4);
      } catch (const EfcError&) {
        if (Saved(LDict) != LBefore) std::abort();
      }
      return 0;
    }
  } catch (const EfcError&) {
    if (LDict.Count() != 0 || LDict.DataTypeProcessor().EntryCount() != 0) std::abort();
    return 0;
  }
  if (LForm != 0) return 0;

  std::string LFirst;
  try {
    LFirst = Saved(LDict);
  } catch (const rtl::EStreamError&) {
    return 0;  // a text that grew past 65,535 bytes when its bad UTF-8 was repaired
  }
  TfcxBaseUniqueValues LAgain(LField, nullptr, false);
  rtl::TMemoryStream LCopy;
  Fill(LCopy, reinterpret_cast<const uint8_t*>(LFirst.data()), LFirst.size());
  LAgain.LoadFromStream(LCopy, 1, 4);
  if (Saved(LAgain) != LFirst) std::abort();
  return 0;
}
