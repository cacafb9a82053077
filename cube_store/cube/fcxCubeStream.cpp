/*
 * Saves a cube to a stream and reads it back, either opening it afresh or appending its records to
 * an active cube. A save writes a signature and then one body, plain or compressed: version,
 * texts, field definitions as XML, the values of the fields, records, groups and stored slices.
 * Records refer to values by position, so fields come before values and values before records, for
 * writer and reader alike. The reader also opens an older body layout. While reading, the cube
 * state doubles as the success mark: cleanup guards roll the cube back unless the reading got far
 * enough to set it active.
 */
#include "cube_store/cube/fcxCubeStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/base/fcxZlibStreams.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxSlicesManager.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxFieldSeams.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/format/fcxFormats.h"
#include "platform/base/rtlConvert.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/xml/rpXML.h"

namespace {

// Both body tags are exactly this long, their trailing space included: six characters and one
// space make 7.
constexpr size_t kTagSize = 7;
// This is the only signature written, but both are accepted on reading. The signature does not
// choose the body layout; the body tag behind it does.
constexpr std::string_view kSignature = "MDC2";
constexpr std::string_view kOldSignature = "MDC1";
constexpr std::string_view kBodyTag = "MDCUB2 ";
constexpr std::string_view kOldBodyTag = "MDCube ";
// Records are moved in batches that divide the record store's chunks, so a batch never spans two.
constexpr int kRecordBatch = 1 << 14;
static_assert(fcxRecordChunkSize % kRecordBatch == 0);

[[noreturn]] void RaiseUnknownFormat() {
  fcxRaiseError(0, {fcxGetResources().Get("sUnknownCubeFormat")});
}

[[noreturn]] void RaiseDamaged(const std::string& AWhat) {
  fcxRaiseError(0, {"Damaged cube stream: " + AWhat});
}

// Gives null for a field of another kind, so callers test the result wherever such a field can
// turn up.
TfcxCommonUVField* AsUVField(TfcxCommonField* AField) {
  return dynamic_cast<TfcxCommonUVField*>(AField);
}

// Null means either that the field is of another kind or that it has no dictionary; callers treat
// both as a field without values.
TfcxBaseUniqueValues* ValuesOf(TfcxCommonField* AField) {
  TfcxCommonUVField* LField = AsUVField(AField);
  return LField != nullptr ? LField->UniqueValues() : nullptr;
}

// Keeps the last two digits and pads with a zero: 4 gives "04" and 105 would give "05". The fixed
// width matters because the version is read back by character count.
std::string TwoDigits(int AValue) {
  return {static_cast<char>('0' + AValue / 10 % 10), static_cast<char>('0' + AValue % 10)};
}

// ACount characters of decimal text; text that is not a number counts as 0.
int ReadDecimal(rtl::TStream& AStream, size_t ACount) {
  // Room for two characters, so ACount must not exceed 2.
  char LText[2];
  AStream.ReadBuffer(LText, ACount);
  int LValue = 0;
  for (size_t I = 0; I < ACount; ++I) {
    // All ACount bytes are consumed by now, so the stream position is the same whether or not the
    // text is a number. One bad character voids the whole number: "1x" gives 0, not 1.
    if (LText[I] < '0' || LText[I] > '9') return 0;
    LValue = LValue * 10 + (LText[I] - '0');
  }
  return LValue;
}

std::string ReadTag(rtl::TStream& AStream) {
  std::string LTag(kTagSize, '\0');
  AStream.ReadBuffer(LTag.data(), kTagSize);
  return LTag;
}

// Up to ASize bytes from AStream's position, which stays where it was.
std::string Peek(rtl::TStream& AStream, size_t ASize) {
  std::string LBytes(ASize, '\0');
  size_t LGot = 0;
  // A stream may hand over fewer bytes than asked for, so reading goes on until the size is
  // reached or a read gives nothing.
  while (LGot < ASize) {
    const size_t LRead = AStream.Read(LBytes.data() + LGot, ASize - LGot);
    if (LRead == 0) break;
    LGot += LRead;
  }
  // Goes back by what was really read, not by ASize, so a short stream also ends up where it
  // started. The result is then shorter than asked and cannot equal a full signature or tag.
  AStream.Seek(-static_cast<int64_t>(LGot), rtl::TSeekOrigin::soCurrent);
  LBytes.resize(LGot);
  return LBytes;
}

// Raises for a name the enum does not list and names the field in the message. An open fails with
// that message, while Matches catches it and reports a mismatch of fields.
template <class E>
E EnumByName(const TrpXMLItem& AItem, std::string_view AProp) {
  E LValue{};
  const std::string LName = AItem.GetProp(AProp);
  if (!TfcxEnumNames<E>::TryParse(LName, LValue))
    RaiseDamaged("unknown " + std::string(AProp) + " \"" + LName + "\" of field \"" +
                 AItem.GetProp("CubeFieldName") + "\"");
  return LValue;
}

TfcxFieldProperties ReadProperties(const TrpXMLItem& AItem) {
  TfcxFieldProperties LProperties;
  LProperties.CubeFieldName = AItem.GetProp("CubeFieldName");
  LProperties.CubeFieldDisplayLabel = AItem.GetProp("CubeFieldDisplayLabel");
  LProperties.NullStr = AItem.GetProp("NullStr");
  // Definitions may carry this setting under either spelling, so the second one is read when the
  // first is absent. Dropping it would change how the texts of such cubes compare.
  LProperties.CaseSensitive = AItem.PropExists("CaseSensitive")
                                  ? AItem.GetPropAsBoolean("CaseSensitive")
                                  : AItem.GetPropAsBoolean("SaseSensitive");
  LProperties.DataType = EnumByName<TfcxDataType>(AItem, "DataType");
  // A definition without this property counts as saved. The choice decides where values come from:
  // ReadRecords maps positions for saved fields only, and ComputeNotSaved takes care of the
  // others.
  LProperties.Saved = AItem.GetPropAsBoolean("Saved", true);
  LProperties.CalculateAfterAll = AItem.GetPropAsBoolean("CalculateAfterAll", false);
  return LProperties;
}

// Saved is compared as well as name and type: if the stream and the cube disagreed on it, the
// column in the stream would be mapped or ignored wrongly.
bool SameName(const TfcxCommonField& AField, const TfcxFieldProperties& AProperties) {
  return fcxCompareText(AField.CubeFieldName(), AProperties.CubeFieldName) == 0 &&
         AField.DataType() == AProperties.DataType && AField.Saved() == AProperties.Saved;
}

// Writes nested lists by recursion, each as one "Fields" item under its owner. An empty list
// writes no item at all, so the readers check Count() before they take Items(0).
void SaveFieldList(const TfcxFields& AFields, TrpXMLItem& AParent) {
  if (AFields.Count() == 0) return;
  TrpXMLItem& LList = AParent.Add("Fields");
  for (TfcxCommonField* LField : AFields) {
    TrpXMLItem& LItem = LList.Add("Field");
    LField->SaveFieldToXML(LItem);
    if (LField->Fields() != nullptr) SaveFieldList(*LField->Fields(), LItem);
  }
}

// A sized block read as an XML document.
void ReadXMLBlock(rtl::TStream& AStream, TrpXMLDocument& ADocument) {
  rtl::TMemoryStream LBlock;
  fcxReadBlock(AStream, LBlock);
  ADocument.LoadFromStream(LBlock);
}

// Runs a step of reading, turning every failure into EfcError.
template <class TProc>
void Guarded(TProc&& AProc) {
  try {
    AProc();
  } catch (const EfcError&) {
    // Errors raised by the reading code already say what is wrong, so they pass on with their own
    // message.
    throw;
  } catch (const std::bad_alloc&) {
    // A damaged size can ask for more memory than there is, so running out is reported as damage.
    // This handler has to stand before the one for std::exception, from which bad_alloc derives.
    RaiseDamaged("not enough memory for its content");
  } catch (const std::exception& E) {
    RaiseDamaged(E.what());
  }
}

}  // namespace

// ---- writing ----

class TfcxCubeStreamWriter {
 public:
  // AFilter may be null, which saves every record. The cube and the filter are only referred to
  // and must outlive the writer.
  TfcxCubeStreamWriter(TfcxCube& ACube, TfcxFilterManager* AFilter, rtl::TDateTime ATime)
      : FCube(ACube), FFilter(AFilter), FTime(ATime) {}

  void WriteBody(rtl::TStream& AStream) {
    AStream.WriteBuffer(kBodyTag.data(), kBodyTag.size());
    const std::string LVersion =
        TwoDigits(fcxCubeStreamMajor) + "." + TwoDigits(fcxCubeStreamMinor);
    // Always five characters, such as "04.02": ReadBody takes two digits, skips one character and
    // takes two more.
    AStream.WriteBuffer(LVersion.data(), LVersion.size());
    // ReadBody expects this byte only for a major version above 2 or a minor version above 3. The
    // version constants and this write must agree with that test, or everything behind it is read
    // one byte out of step.
    fcxWriteByte(AStream, static_cast<uint8_t>(fcf_VCL));
    fcxWriteUTF8String(AStream, FCube.FCaption);
    fcxWriteUTF8String(AStream, FCube.FDescription);

    TrpXMLDocument LFields;
    LFields.SetAutoIndent(true);
    TfcxCubeStream::SaveFieldsToXML(FCube, LFields.Root(), FTime);
    rtl::TMemoryStream LBlock;
    LFields.SaveToStream(LBlock);
    // The document is built in memory first so that it can go out as a sized block. The reader can
    // then take exactly its bytes and find the values right behind it.
    fcxWriteBlock(AStream, LBlock);

    for (TfcxCommonField* LField : *FCube.FFields) LField->SaveValuesToStream(AStream);
    WriteRecords(AStream);

    TrpXMLDocument LGroups;
    LGroups.SetAutoIndent(true);
    // The flag asks each dictionary only for groups of what is not saved with the values.
    // ReadGroups relies on this split when it adds these groups without clearing those already
    // there.
    FCube.SaveGroupsToXMLItem(LGroups.Root(), true);
    // ReadGroups takes 0 as no groups and 1 as a block that follows. The block is written under
    // the same condition as the flag, and the two must stay alike.
    fcxWriteBool(AStream, LGroups.Root().Count() > 0);
    if (LGroups.Root().Count() > 0) {
      rtl::TMemoryStream LGroupsBlock;
      LGroups.SaveToStream(LGroupsBlock);
      fcxWriteBlock(AStream, LGroupsBlock);
    }
    // Must stay last: the reader copies everything left in the stream as stored slices, so
    // anything written after them would be taken for slices.
    FCube.FSlicesManager->StoreSlices(AStream, FCube.FSaveExtras);
  }

 private:
  // GetRecFilter answers true for a record that is filtered out, hence the negation.
  bool Passes(int ARow) const { return FFilter == nullptr || !FFilter->GetRecFilter(ARow); }

  // Each slot as the position of its entry; -1 for a slot without an entry.
  void WriteRecords(rtl::TStream& AStream) {
    const TfcxSourceHolder& LHolder = *FCube.FSourceHolder;
    const int LFieldCount = FCube.FFields->Count();
    // Without fields a record has no columns to write, so the count becomes 0. ReadRecords refuses
    // records without fields but accepts a count of 0.
    const int LRows = LFieldCount == 0 ? 0 : LHolder.RecordsCount();
    uint32_t LCount = 0;
    // The count goes out before the records, so the filter is asked once here and again while
    // writing. It must give the same answers both times, or the count would not match the records
    // that follow.
    for (int R = 0; R < LRows; ++R) LCount += Passes(R) ? 1 : 0;
    AStream.WriteValue<uint32_t>(LCount);
    if (LCount == 0) return;

    std::vector<const TfcxDataTypeProcessor*> LProcessors(LFieldCount, nullptr);
    std::vector<TfcxCommonUV> LNulls(LFieldCount, fcxNoUV);
    for (int F = 0; F < LFieldCount; ++F)
      if (const TfcxBaseUniqueValues* LValues = ValuesOf(FCube.FFields->GetItem(F))) {
        LProcessors[F] = &LValues->DataTypeProcessor();
        LNulls[F] = LValues->NullValue();
      }
    // Holds one batch row by row, with the fields of a record side by side. With 10 fields that is
    // 16384 * 10 * 4 = 655360 bytes, whatever the number of records.
    std::vector<int32_t> LBatch(static_cast<size_t>(kRecordBatch) * LFieldCount);
    std::vector<uint32_t> LSlots(static_cast<size_t>(kRecordBatch));
    for (int LFirst = 0; LFirst < LRows; LFirst += kRecordBatch) {
      const int LSize = std::min(kRecordBatch, LRows - LFirst);
      for (int F = 0; F < LFieldCount; ++F) {
        const TfcxDataTypeProcessor* LProcessor = LProcessors[F];
        LHolder.ReadSlots(LFirst, F, static_cast<size_t>(LSize), LSlots.data());
        for (int I = 0; I < LSize; ++I) {
          // A slot holds its entry number plus one, and 0 means that nothing filled it. Slot 5 is
          // entry 4; slot 0 becomes the null entry of the field, or fcxNoUV if the field has no
          // values.
          const TfcxCommonUV LEntry = LSlots[I] == 0 ? LNulls[F] : LSlots[I] - 1;
          // Entries are turned into positions because the reader builds its own map from position
          // to entry. The multiplication is done in size_t so that a large batch of many fields
          // does not overflow int.
          LBatch[static_cast<size_t>(I) * LFieldCount + F] =
              LProcessor == nullptr || LEntry == fcxNoUV ? -1 : LProcessor->GetIndex(LEntry);
        }
      }
      int LKept = LSize;
      if (FFilter != nullptr) {
        LKept = 0;
        for (int I = 0; I < LSize; ++I) {
          if (!Passes(LFirst + I)) continue;
          // Closes the gaps left by filtered records. If record 1 of 0 to 3 is dropped, record 2
          // moves to place 1 and record 3 to place 2. LKept never exceeds I, so no record is
          // overwritten before it has been moved.
          if (LKept != I)
            std::memmove(&LBatch[static_cast<size_t>(LKept) * LFieldCount],
                         &LBatch[static_cast<size_t>(I) * LFieldCount],
                         sizeof(int32_t) * LFieldCount);
          ++LKept;
        }
      }
      // Only the kept rows are written, as raw 32-bit integers in the byte order of the machine. A
      // batch whose records were all filtered out writes nothing.
      AStream.WriteBuffer(LBatch.data(), sizeof(int32_t) * LFieldCount * LKept);
    }
  }

  TfcxCube& FCube;
  TfcxFilterManager* FFilter;
  rtl::TDateTime FTime;
};

void TfcxCubeStream::SaveFieldsToXML(const TfcxCube& ACube, TrpXMLItem& AItem,
                                     rtl::TDateTime ATime) {
  // The root holds the field list as a child item, not the fields themselves, which is why
  // ReadBody looks for them under Items(0).
  AItem.SetName("CubeFields");
  rpStampHead(AItem, rtl::DateTimeToStr(ATime, rtl::UserFormatSettings()));
  SaveFieldList(ACube.Fields(), AItem);
}

void TfcxCubeStream::Save(TfcxCube& ACube, rtl::TStream& AStream, rtl::TCompressionLevel ALevel,
                          TfcxFilterManager* AFilter, const TClock& AClock) {
  // The filter is asked by record number, which has a meaning only within its own cube.
  if (AFilter != nullptr && AFilter->Cube() != &ACube)
    fcxRaiseError(0, {"The filter manager of a cube save must be bound to that cube"});
  // The earlier lock state is kept and put back by the guard, also when writing throws. A cube
  // that was locked before the save therefore stays locked after it.
  const bool LLock = ACube.CubeLock();
  ACube.SetCubeLock(true);
  TfcxStopChangeGuard LUnlock([&] { ACube.SetCubeLock(LLock); });
  TfcxCubeStreamWriter LWriter(ACube, AFilter, AClock ? AClock() : rtl::Now());
  // The signature stays outside the compression, so the reader can check it before it knows
  // whether the body is compressed.
  AStream.WriteBuffer(kSignature.data(), kSignature.size());
  if (ALevel == rtl::TCompressionLevel::clNone) {
    LWriter.WriteBody(AStream);
    return;
  }
  TfcxDeflateStream LBody(AStream, ALevel);
  LWriter.WriteBody(LBody);
  // The compressor may hold data back until it is finished, so this has to come after the whole
  // body. When WriteBody throws, it is not reached.
  LBody.Finish();
}

// ---- reading ----

class TfcxCubeStreamReader {
 public:
  TfcxCubeStreamReader(TfcxCube& ACube, bool AAppend) : FCube(ACube), FAppend(AAppend) {}

  // The signature, then the body, plain or through zlib.
  void Run(rtl::TStream& AStream) {
    // Checked by peeking and before the guarded part, so a stream with a foreign signature is
    // refused while its position is still unchanged.
    const std::string LSignature = Peek(AStream, kSignature.size());
    if (LSignature != kSignature && LSignature != kOldSignature) RaiseUnknownFormat();
    AStream.Seek(static_cast<int64_t>(kSignature.size()), rtl::TSeekOrigin::soCurrent);
    Guarded([&] {
      if (AStream.Remaining() <= 0) fcxRaiseError(0, {"The cube stream holds no cube"});
      // Nothing in the stream says whether the body is compressed. A known tag at this place means
      // a plain body; anything else goes through the inflater, and ReadBody then checks the tag of
      // the inflated data.
      const std::string LTag = Peek(AStream, kTagSize);
      if (LTag == kBodyTag || LTag == kOldBodyTag) {
        ReadBody(AStream);
      } else {
        TfcxInflateStream LBody(AStream);
        ReadBody(LBody);
      }
    });
  }

 private:
  void ReadBody(rtl::TStream& AStream) {
    const std::string LTag = ReadTag(AStream);
    TfcxFormatVersion& LVersion = FCube.FFormatVersion;
    // Cleared first so that nothing of an earlier stream's version remains. The framework, for
    // one, is set below only if the version has a byte for it.
    LVersion = TfcxFormatVersion();
    if (LTag == kOldBodyTag) {
      // A body of the old layout can be opened but not appended.
      if (FAppend) RaiseUnknownFormat();
      LVersion.Release = 1;
      ReadOldBody(AStream);
      return;
    }
    if (LTag != kBodyTag) RaiseUnknownFormat();
    LVersion.Release = 2;
    const int LMajor = ReadDecimal(AStream, 2);
    // The separator is skipped without looking at it.
    AStream.Seek(1, rtl::TSeekOrigin::soCurrent);
    const int LMinor = ReadDecimal(AStream, 2);
    LVersion.Major = static_cast<uint8_t>(LMajor);
    LVersion.Minor = static_cast<uint8_t>(LMinor);
    if (!FAppend && (LMajor > fcxCubeStreamMajor ||
                     (LMajor == fcxCubeStreamMajor && LMinor > fcxCubeStreamMinor)))
      RaiseUnknownFormat();
    if (LMajor > 2 || LMinor > 3) {
      const uint8_t LFramework = fcxReadByte(AStream);
      if (!TfcxEnumNames<TfcxFramework>::TryFromOrdinal(LFramework, LVersion.Framework))
        RaiseDamaged("unknown framework " + std::to_string(LFramework));
    }
    // Kept for the steps that follow, since the layout of values, groups and slices depends on the
    // version.
    FMajor = LMajor;
    FMinor = LMinor;
    // Both texts are read even for an append, because they stand before the field definitions. An
    // append then drops them and the cube keeps its own.
    std::string LCaption = fcxReadUTF8String(AStream);
    std::string LDescription = fcxReadUTF8String(AStream);
    if (!FAppend) {
      FCube.FCaption = std::move(LCaption);
      FCube.FDescription = std::move(LDescription);
    }
    // The texts of this stream, opened or appended, are read as its own version wrote them.
    FCube.FLegacyTextLoad = (LMajor < 1 || (LMajor == 1 && LMinor < 4)) &&
                            LVersion.Framework == fcf_VCL;
    TrpXMLDocument LDefinitions;
    ReadXMLBlock(AStream, LDefinitions);
    // The list points into LDefinitions, so it is valid only until this method ends. It is null
    // for a cube saved without fields.
    const TrpXMLItem* LList =
        LDefinitions.Root().Count() > 0 ? &LDefinitions.Root().Items(0) : nullptr;
    if (FAppend)
      AppendBody(AStream, LList);
    else
      LoadBody(AStream, LList);
  }

  // ---- opening ----

  void LoadBody(rtl::TStream& AStream, const TrpXMLItem* AList) {
    if (AList != nullptr) MakeFields(*AList, *FCube.FFields, nullptr);
    FCube.FSourceHolder = std::make_unique<TfcxSourceHolder>(&FCube);
    for (TfcxCommonField* LField : *FCube.FFields)
      LField->LoadValuesFromStream(AStream, FMajor, FMinor);
    ReadRecords(AStream, false);
    // Runs after the records because the calculation goes through them, and before the groups
    // because the groups block belongs to dictionaries that are filled only here.
    ComputeNotSaved(0, true);
    if (FMinor > 1) ReadGroups(AStream);
    auto LRest = std::make_unique<rtl::TMemoryStream>();
    // The slices are kept as raw bytes and handed over to the slices manager, together with the
    // version needed to read them later. An empty rest hands over nothing.
    if (fcxCopyRest(AStream, *LRest) > 0) {
      CheckStoredSlices(*LRest);
      FCube.FSlicesManager->SetStoredSlices(std::move(LRest), FMajor, FMinor, false);
    }
    FCube.FSourceHolder->Recapacity();
    FCube.FSourceHolder->BuildValueColumns();
    FCube.FFields->DeleteLoaders();
    // Must be the last step: the guard in Read takes a cube still in the loading state for a
    // failed open and empties it.
    FCube.FCubeState = fcst_Active;
  }

  // The stored slices are read only once the cube is open: their framing is checked now, so that a
  // cut or damaged block fails the open. Old streams of major version 1 hold one unframed layout,
  // of version 2 a count of unframed layouts (each at least its 2-byte version), later ones sized
  // blocks.
  static void CheckStoredSlices(rtl::TMemoryStream& ARest, bool AOld = false, int AMajor = 1) {
    if (AOld && AMajor < 2) return;
    const int32_t LCount = fcxReadInteger(ARest);
    // For the unframed layouts only the count can be tested. With 10 bytes left behind the count,
    // at most 5 layouts of 2 bytes fit, so a count of 6 is refused.
    if (LCount < 0 || (AOld && AMajor < 3 && LCount > ARest.Remaining() / 2))
      RaiseDamaged("bad count of stored slices");
    for (int32_t I = 0; I < LCount && !(AOld && AMajor < 3); ++I) {
      const int32_t LSize = fcxReadInteger(ARest);
      // Each size is tested against what is left before the jump over the block, so a cut stream
      // is found here and the seek cannot go backwards or past the end.
      if (LSize < 0 || LSize > ARest.Remaining()) RaiseDamaged("stored slice cut off");
      ARest.Seek(LSize, rtl::TSeekOrigin::soCurrent);
    }
    // Rewinds so that the slices manager starts at the count again.
    ARest.SetPosition(0);
  }

  // AMaster is null for the top level and the owning field below it. A calculated field is
  // accepted only at the top; a plain item there becomes a stream field, and below it a part or an
  // attribute.
  void MakeFields(const TrpXMLItem& AList, TfcxFields& AFields, TfcxCommonUVField* AMaster) {
    for (int I = 0; I < AList.Count(); ++I) {
      const TrpXMLItem& LItem = AList.Items(I);
      const TfcxFieldProperties LProperties = ReadProperties(LItem);
      TfcxCommonField* LField = nullptr;
      if (LItem.PropExists("CalcType")) {
        if (AMaster != nullptr)
          RaiseDamaged("calculated field \"" + LProperties.CubeFieldName + "\" under a field");
        TfcxCFieldProperties LCalc{LProperties, EnumByName<TfcxCFieldType>(LItem, "CalcType"),
                                   LItem.GetProp("SystemText")};
        LField = AFields.GetItem(AFields.AddCalcField(LCalc));
        AsUVField(LField)->SetCalculateAfterAll(LProperties.CalculateAfterAll);
      } else if (AMaster == nullptr) {
        LField = AFields.GetItem(AFields.AddStreamField(LProperties));
      } else {
        LField = MakeSubField(LItem, LProperties, *AMaster);
      }
      LField->FieldLoaded();
      if (LItem.Count() > 0) {
        TfcxCommonUVField* LMaster = AsUVField(LField);
        if (LMaster == nullptr || LField->Fields() == nullptr)
          RaiseDamaged("field \"" + LProperties.CubeFieldName + "\" cannot have sub-fields");
        // Items(0) is the nested "Fields" item that SaveFieldList puts under a field. The
        // recursion comes before LoadFieldFromXML, so the sub-fields exist when the field reads
        // its remaining settings.
        MakeFields(LItem.Items(0), *LField->Fields(), LMaster);
      }
      LField->LoadFieldFromXML(LItem);
    }
  }

  // Parts and attributes come from the master's split machinery; without it the field cannot be
  // made, and the error names what is missing.
  TfcxCommonField* MakeSubField(const TrpXMLItem& AItem, const TfcxFieldProperties& AProperties,
                                TfcxCommonUVField& AMaster) {
    // The caller has already made sure that the master has a field list. The split machinery may
    // be missing, and each branch tests for it before use.
    IfcxFieldSplits* LSplits = AMaster.Splits();
    TfcxAttributeFields& LList = *AMaster.Fields();
    if (AItem.PropExists("DateType")) {
      // The name is parsed before the machinery is tested, so an unknown part is reported as
      // damage even when the master has no splits.
      const auto LPart = EnumByName<TfcxDateType>(AItem, "DateType");
      if (LSplits == nullptr) fcxRaiseError(6);
      if (!LSplits->UseDateSplit()) LSplits->SetUseDateSplit(true);
      return NamedPart(LSplits->AddStreamDatePath(LPart, AProperties), AProperties);
    }
    if (AItem.PropExists("TimeType")) {
      const auto LPart = EnumByName<TfcxTimeType>(AItem, "TimeType");
      if (LSplits == nullptr) fcxRaiseError(7);
      if (!LSplits->UseTimeSplit()) LSplits->SetUseTimeSplit(true);
      return NamedPart(LSplits->AddStreamTimePath(LPart, AProperties), AProperties);
    }
    // An item without this property counts as a reference attribute. SameSubField uses the same
    // default, and the two must agree or an append would refuse matching fields.
    const TfcxAttributeType LType = AItem.PropExists("AttributeType")
                                        ? EnumByName<TfcxAttributeType>(AItem, "AttributeType")
                                        : fcxsft_Reference;
    if (LSplits == nullptr) fcxRaiseError(LType == fcxsft_Reference ? 9 : 8);
    return LList.GetItem(LList.AddAttributeStreamField(AProperties, LType));
  }

  static TfcxCommonField* NamedPart(TfcxCommonField* APart, const TfcxFieldProperties& AProps) {
    if (APart == nullptr) RaiseDamaged("part field \"" + AProps.CubeFieldName + "\" was not made");
    return APart;
  }

  // Reading step for the fields whose values the stream does not hold: calculated ones are
  // computed for the records from AFirstRecord on, the others get their null entry there.
  void ComputeNotSaved(int AFirstRecord, bool AFirstLoad) {
    TfcxMasterFields& LFields = *FCube.FFields;
    if (!LFields.ExistsNotSaved(false)) return;
    std::vector<int> LPlain, LAfterAll;
    for (int F = 0; F < LFields.Count(); ++F) {
      TfcxCommonUVField* LField = AsUVField(LFields.GetItem(F));
      if (LField == nullptr || LField->Saved() || LField->UniqueValues() == nullptr) continue;
      (LField->CalculateAfterAll() ? LAfterAll : LPlain).push_back(F);
    }
    // Fields go in two rounds. Those marked CalculateAfterAll wait until the plain ones are
    // computed and, on a first load, the splits are built.
    ComputeFields(LPlain, AFirstRecord, AFirstLoad);
    if (AFirstLoad)
      for (TfcxCommonField* LField : LFields)
        if (IfcxFieldSplits* LSplits = static_cast<TfcxCommonUVField*>(LField)->Splits())
          LSplits->BuildSplitsAfterStream();
    ComputeFields(LAfterAll, AFirstRecord, AFirstLoad);
  }

  void ComputeFields(const std::vector<int>& AFields, int AFirstRecord, bool AFirstLoad) {
    if (AFields.empty()) return;
    TfcxMasterFields& LFields = *FCube.FFields;
    // All dictionaries of the round are put into loading mode before the first record is
    // calculated, since one pass over the records fills them together.
    for (const int F : AFields) ValuesOf(LFields.GetItem(F))->SetLoading(true);
    FCube.FillBySourceRecord(AFields, AFirstRecord);
    for (const int F : AFields) {
      TfcxBaseUniqueValues& LValues = *ValuesOf(LFields.GetItem(F));
      // Slots nothing filled read as the null entry, which must exist.
      if (!LValues.HasNull() && FCube.FSourceHolder->RecordsCount() > AFirstRecord) {
        TfcxCommonUV LNull = fcxNoUV;
        LValues.AddNewValue(TfcxRawValue(), LNull);
      }
      // An append does not end the loading here; Append calls FinishAppend once the reader is
      // done.
      if (AFirstLoad) LValues.EndLoad(true, true);
    }
  }

  void ReadGroups(rtl::TStream& AStream) {
    const uint8_t LFlag = fcxReadByte(AStream);
    // The writer puts only 0 or 1 here, so another value shows that reading has lost its place in
    // the stream.
    if (LFlag > 1) RaiseDamaged("bad groups flag " + std::to_string(LFlag));
    if (LFlag == 0) return;
    TrpXMLDocument LGroups;
    ReadXMLBlock(AStream, LGroups);
    // Groups are added without clearing, because dictionaries read from the stream may already
    // hold groups of their own.
    if (LGroups.Root().Count() > 0) FCube.LoadGroupsFromXMLItem(LGroups.Root(), false);
  }

  // The records block; appended records take each position through the entry map of the append.
  void ReadRecords(rtl::TStream& AStream, bool AAppend) {
    TfcxMasterFields& LFields = *FCube.FFields;
    TfcxSourceHolder& LHolder = *FCube.FSourceHolder;
    const uint32_t LCount = AStream.ReadValue<uint32_t>();
    const int LFieldCount = LFields.Count();
    // Returns before the test for fields, so an empty cube without any fields still opens.
    if (LCount == 0) return;
    if (LFieldCount == 0) RaiseDamaged("records without fields");
    // Tested before any batch is read, and in 64 bits so that the product cannot wrap. For
    // example, 1000 records of 3 fields need 12000 bytes; a damaged count that asks for more fails
    // here.
    if (LCount > static_cast<uint32_t>(INT32_MAX) ||
        int64_t{LCount} * LFieldCount * 4 > AStream.Remaining())
      RaiseDamaged(std::to_string(LCount) + " records do not fit the stream");
    if (int64_t{LHolder.RecordsCount()} + LCount > INT32_MAX)
      fcxRaiseError(0, {"The cube cannot hold more records"});

    // Per field: the entry of each position, empty for a field whose values are not in the stream.
    std::vector<std::vector<TfcxCommonUV>> LMaps(LFieldCount);
    for (int F = 0; F < LFieldCount; ++F) {
      TfcxCommonField* LField = LFields.GetItem(F);
      const TfcxBaseUniqueValues* LValues = ValuesOf(LField);
      if (LValues == nullptr || !LField->Saved()) continue;
      if (AAppend) {
        // On an append the positions belong to the stream's values, not to the cube's. The map
        // therefore comes from the list filled while those values were appended, and not from the
        // dictionary's own order.
        LMaps[F].assign(LValues->TempList().begin(), LValues->TempList().end());
      } else {
        LMaps[F].resize(static_cast<size_t>(LValues->Count()));
        for (int P = 0; P < LValues->Count(); ++P) LMaps[F][P] = LValues->UValue(P);
      }
    }
    // The first new record: 0 in a new holder, or the old record count on an append. LDone counts
    // within the stream, so both are added to find the target.
    const int LStart = LHolder.RecordsCount();
    std::vector<int32_t> LBatch(static_cast<size_t>(kRecordBatch) * LFieldCount);
    std::vector<uint32_t> LSlots(static_cast<size_t>(kRecordBatch));
    std::vector<TfcxCommonUV> LEntries(kRecordBatch);
    for (int LDone = 0; LDone < static_cast<int>(LCount);) {
      const int LSize = std::min(kRecordBatch, static_cast<int>(LCount) - LDone);
      AStream.ReadBuffer(LBatch.data(), sizeof(int32_t) * LFieldCount * LSize);
      // The records have to exist before their entries are set, so each batch adds its own just
      // ahead of the column loop.
      LHolder.AddRecords(LSize);
      for (int F = 0; F < LFieldCount; ++F) {
        const std::vector<TfcxCommonUV>& LMap = LMaps[F];
        if (LMap.empty()) continue;
        for (int I = 0; I < LSize; ++I) {
          const int32_t LPosition = LBatch[static_cast<size_t>(I) * LFieldCount + F];
          // The counterpart of the writer's -1: the slot gets no entry. Every other negative
          // number is damage and is caught by the next test.
          if (LPosition == -1) {
            LEntries[I] = fcxNoUV;
          } else if (LPosition < 0 || static_cast<size_t>(LPosition) >= LMap.size()) {
            // The position comes straight from the stream and would index past the map. The record
            // number in the message counts from the start of the stream, not of the cube.
            RaiseDamaged("record " + std::to_string(LDone + I) + " refers to value " +
                         std::to_string(LPosition) + " of field \"" +
                         LFields.GetItem(F)->CubeFieldName() + "\"");
          } else {
            LEntries[I] = LMap[LPosition];
          }
        }
        LHolder.SetEntries(LStart + LDone, F, {LEntries.data(), static_cast<size_t>(LSize)});
      }
      LDone += LSize;
    }
  }

  // ---- appending ----

  bool Matches(const TrpXMLItem* AList, const TfcxFields& AFields) const {
    // A missing list counts as no fields. Fields are compared by place, so the same fields in
    // another order do not match.
    const int LCount = AList != nullptr ? AList->Count() : 0;
    if (LCount != AFields.Count()) return false;
    for (int I = 0; I < LCount; ++I) {
      const TrpXMLItem& LItem = AList->Items(I);
      TfcxFieldProperties LProperties;
      // A definition that cannot be parsed cannot match either, so the append reports mismatched
      // fields and not a damaged stream.
      try {
        LProperties = ReadProperties(LItem);
      } catch (const EfcError&) {
        return false;
      }
      const TfcxCommonField* LField = AFields.GetItem(I);
      bool LSame;
      if (LItem.PropExists("CalcType")) {
        const auto* LCalc = dynamic_cast<const TfcxCalcField*>(LField);
        TfcxCFieldType LType{};
        LSame = LCalc != nullptr &&
                TfcxEnumNames<TfcxCFieldType>::TryParse(LItem.GetProp("CalcType"), LType) &&
                LCalc->CFieldType() == LType && SameName(*LField, LProperties);
      } else if (LField->Level() == 0) {
        LSame = dynamic_cast<const TfcxUVField*>(LField) != nullptr &&
                SameName(*LField, LProperties);
      } else {
        LSame = SameSubField(LItem, LProperties, static_cast<const TfcxAttributeFields&>(AFields),
                             I);
      }
      if (!LSame) return false;
      const TfcxFields* LSubFields = LField->Fields();
      if (LItem.Count() > 0) {
        if (LSubFields == nullptr || !Matches(&LItem.Items(0), *LSubFields)) return false;
      } else if (LSubFields != nullptr && LSubFields->Count() > 0) {
        // The stream has no sub-fields where the cube does, which counts as a mismatch just like
        // the reverse case above.
        return false;
      }
    }
    return true;
  }

  // Tests the properties in the same order as MakeSubField, so an item is taken for the same kind
  // of sub-field on an append as on an open.
  static bool SameSubField(const TrpXMLItem& AItem, const TfcxFieldProperties& AProperties,
                           const TfcxAttributeFields& AList, int AIndex) {
    const TfcxCommonField& LField = *AList.GetItem(AIndex);
    if (LField.Saved() != AProperties.Saved) return false;
    if (AItem.PropExists("DateType")) {
      TfcxDateType LPart{};
      return TfcxEnumNames<TfcxDateType>::TryParse(AItem.GetProp("DateType"), LPart) &&
             AList.CheckDatePathField(AProperties, LPart, AIndex);
    }
    if (AItem.PropExists("TimeType")) {
      TfcxTimeType LPart{};
      return TfcxEnumNames<TfcxTimeType>::TryParse(AItem.GetProp("TimeType"), LPart) &&
             AList.CheckTimePathField(AProperties, LPart, AIndex);
    }
    TfcxAttributeType LType = fcxsft_Reference;
    if (AItem.PropExists("AttributeType") &&
        !TfcxEnumNames<TfcxAttributeType>::TryParse(AItem.GetProp("AttributeType"), LType))
      return false;
    return AList.CheckAttributeStreamField(AProperties, LType, AIndex);
  }

  void AppendBody(rtl::TStream& AStream, const TrpXMLItem* AList) {
    TfcxMasterFields& LFields = *FCube.FFields;
    // Compared before any values or records are touched, so a mismatch costs nothing but the
    // header read so far.
    if (!Matches(AList, LFields))
      fcxRaiseError(0, {"The fields of the appended cube stream do not match the cube's fields"});
    for (TfcxCommonField* LField : LFields) {
      TfcxBaseUniqueValues* LValues = ValuesOf(LField);
      if (LValues == nullptr) continue;
      if (!LValues->OrderSourceAttribute().empty()) LValues->BuildIndexList();
      LValues->SetLoading(true);
    }
    for (TfcxCommonField* LField : LFields) LField->AppendValuesFromStream(AStream, FMajor, FMinor);
    // Taken before the records are added: with 100 records in the cube and 20 in the stream, the
    // unsaved fields are computed for records 100 to 119 only. What follows the records in the
    // stream is not read on an append.
    const int LFirst = FCube.FSourceHolder->RecordsCount();
    ReadRecords(AStream, true);
    ComputeNotSaved(LFirst, false);
  }

  // ---- the old body ----

  // After "MDCube ": one major digit, one byte, one minor digit, then the old layout. Its texts
  // are legacy 8-bit texts.
  void ReadOldBody(rtl::TStream& AStream) {
    const int LMajor = ReadDecimal(AStream, 1);
    AStream.Seek(1, rtl::TSeekOrigin::soCurrent);
    const int LMinor = ReadDecimal(AStream, 1);
    FCube.FFormatVersion.Major = static_cast<uint8_t>(LMajor);
    FCube.FFormatVersion.Minor = static_cast<uint8_t>(LMinor);
    // ReadDecimal gives 0 for text that is not a number, so this refuses a damaged version as well
    // as a real major version 0.
    if (LMajor == 0) RaiseUnknownFormat();
    // True from the given version on: LFrom(2, 3) holds for 2.3, 2.9 and 3.0 but not for 2.2 or
    // 1.9.
    const auto LFrom = [&](int AMajor, int AMinor) {
      return LMajor > AMajor || (LMajor == AMajor && LMinor >= AMinor);
    };
    FCube.FLegacyTextLoad = true;
    FCube.FCaption = LFrom(1, 4) ? fcxReadAnsiString(AStream) : TfcxString();
    FCube.FDescription.clear();
    if (LFrom(2, 3)) {
      // Inside this block the version is at least 2.3, so the test leaves out 2.3 alone, which has
      // no description.
      if (LMajor > 2 || LMinor >= 4) FCube.FDescription = fcxReadAnsiString(AStream);
      // These bytes are not used, but they have to be consumed so that the next integer is read
      // from its right place.
      if (LFrom(3, 5)) fcxReadByte(AStream);
      if (LFrom(3, 6)) fcxReadByte(AStream);
      if (fcxReadInteger(AStream) != 0)
        fcxRaiseError(0, {"Cube streams of the old form with external data cannot be read"});
    }
    ReadOldFields(AStream, LMajor, LMinor, LFrom);
    FCube.FSourceHolder = std::make_unique<TfcxSourceHolder>(&FCube);
    for (TfcxCommonField* LField : *FCube.FFields)
      if (TfcxBaseUniqueValues* LValues = ValuesOf(LField))
        LValues->LoadFromOldStream(AStream, LMajor, LMinor);
    ReadRecords(AStream, false);
    RebuildOldSplits();
    // Only versions 1.3 to 1.9 hold these three numbers, and they stand before the slices. They
    // have to be taken out before the rest is copied; other versions pass zeros on.
    int32_t LSelection[3] = {0, 0, 0};
    if (LMajor == 1 && LMinor > 2)
      for (int32_t& LValue : LSelection) LValue = fcxReadInteger(AStream);
    auto LRest = std::make_unique<rtl::TMemoryStream>();
    if (fcxCopyRest(AStream, *LRest) > 0) {
      CheckStoredSlices(*LRest, true, LMajor);
      FCube.FSlicesManager->SetStoredSlices(std::move(LRest), LMajor, LMinor, true);
      FCube.FSlicesManager->SetStoredSelection(LSelection[0], LSelection[1], LSelection[2]);
    }
    FCube.FSourceHolder->Recapacity();
    FCube.FSourceHolder->BuildValueColumns();
    FCube.FFields->DeleteLoaders();
    FCube.FCubeState = fcst_Active;
  }

  template <class TFrom>
  void ReadOldFields(rtl::TStream& AStream, int AMajor, int AMinor, const TFrom& AFrom) {
    const uint32_t LCount = AStream.ReadValue<uint32_t>();
    // A field takes at least its two texts' counts and its type and part bytes.
    if (LCount > AStream.Remaining() / 6) RaiseDamaged(std::to_string(LCount) + " fields");
    for (uint32_t I = 0; I < LCount; ++I) {
      TfcxFieldProperties LProperties;
      LProperties.CubeFieldName = fcxReadAnsiString(AStream);
      LProperties.CubeFieldDisplayLabel = fcxReadAnsiString(AStream);
      // From version 1.5 on this place holds an integer, before that a text. Neither is used, but
      // reading the wrong kind would shift every field after it.
      if (AMajor > 1 || AMinor > 4)
        fcxReadInteger(AStream);
      else
        fcxReadAnsiString(AStream);
      LProperties.DataType = OldDataType(fcxReadByte(AStream));
      if (AMajor == 1 && AMinor <= 5) fcxReadByte(AStream);
      TfcxDateType LDatePart = odt_None;
      TfcxTimeType LTimePart = ott_None;
      const uint8_t LDate = fcxReadByte(AStream);
      // The byte is tested against the enum before use, so a value outside it stops the load here
      // and does not travel on as an invalid part.
      if (!TfcxEnumNames<TfcxDateType>::TryFromOrdinal(LDate, LDatePart))
        RaiseDamaged("unknown date part " + std::to_string(LDate));
      if (AFrom(3, 3)) {
        const uint8_t LTime = fcxReadByte(AStream);
        if (!TfcxEnumNames<TfcxTimeType>::TryFromOrdinal(LTime, LTimePart))
          RaiseDamaged("unknown time part " + std::to_string(LTime));
      }
      // Present only in versions 1.2 to 1.9 and in 2.0; the text is read past and dropped.
      if ((AMajor == 1 && AMinor > 1) || (AMajor == 2 && AMinor == 0)) fcxReadAnsiString(AStream);
      if (AFrom(2, 2)) fcxReadInteger(AStream);
      if (AFrom(3, 4)) fcxReadInteger(AStream);
      bool LWithFormat = false;
      std::string LFormatStr, LDecSeparator;
      TfcxFormatKind LKind = fkText;
      if (AFrom(3, 1)) {
        LFormatStr = fcxReadAnsiString(AStream);
        LWithFormat = true;
      }
      const bool LWithKind = AFrom(3, 2);
      if (LWithKind) {
        const uint8_t LKindByte = fcxReadByte(AStream);
        if (!TfcxEnumNames<TfcxFormatKind>::TryFromOrdinal(LKindByte, LKind))
          RaiseDamaged("unknown format kind " + std::to_string(LKindByte));
        LDecSeparator = fcxReadAnsiString(AStream);
      }
      // The old layout has none of these settings, so each field gets the same fixed ones.
      LProperties.NullStr = fcxGetResources().Get("sNull");
      LProperties.CaseSensitive = false;
      LProperties.Saved = true;
      TfcxCommonField* LField =
          FCube.FFields->GetItem(FCube.FFields->AddStreamField(LProperties));
      // The parts are only noted on the field here. RebuildOldSplits looks at them after the
      // records have been read, when all fields exist and a master can be found by name.
      LField->SetOldStreamParts(LDatePart, LTimePart);
      if (LWithFormat && LField->DataTypeProcessor() != nullptr) {
        TfcxFormat LFormat;
        // Starts from the field's present format, so settings the stream does not hold keep their
        // values.
        LFormat.Assign(LField->DisplayFormat());
        if (LWithKind) {
          LFormat.TypeFormat().SetKind(LKind);
          LFormat.TypeFormat().SetDecSeparator(LDecSeparator);
        }
        LFormat.TypeFormat().SetFormatStr(LFormatStr);
        LField->SetDisplayFormat(LFormat);
      }
    }
  }

  // Several codes can share a type: 1, 16, 18 and 23 all give fcdt_String. A code not listed here
  // does not fail at this point but yields fcdt_NotImplemented.
  static TfcxDataType OldDataType(uint8_t ACode) {
    switch (ACode) {
      case 1: case 16: case 18: case 23: return fcdt_String;
      case 2: return fcdt_SmallInteger;
      case 3: case 14: return fcdt_Integer;
      case 4: return fcdt_Word;
      case 5: return fcdt_Boolean;
      case 6: return fcdt_Double;
      case 7: return fcdt_Currency;
      case 8: case 37: return fcdt_BCD;
      case 9: return fcdt_Date;
      case 10: return fcdt_Time;
      case 11: return fcdt_DateTime;
      case 24: return fcdt_WideString;
      case 25: return fcdt_LargeInteger;
      case 36: return fcdt_TimeStamp;
      case 43: return fcdt_ShortInteger;
      case 44: return fcdt_Byte;
      case 51: return fcdt_Single;
      default: return fcdt_NotImplemented;
    }
  }

  // Old streams kept date and time parts as fields of their own, named "#", a part prefix, "_"
  // and the master's name. They become parts of their master, which needs the master's split
  // machinery: without it the error says so. A field without a master stays a plain field.
  void RebuildOldSplits() {
    TfcxMasterFields& LFields = *FCube.FFields;
    for (int I = LFields.Count() - 1; I >= 0; --I) {
      const TfcxCommonField& LOld = *LFields.GetItem(I);
      const std::string& LName = LOld.CubeFieldName();
      // Cuts at the first underscore, so the master's name may contain more of them: "#P_Net_Sum"
      // looks for "Net_Sum".
      const size_t LBar = LName.find('_');
      if (LName.empty() || LName[0] != '#' || LBar == std::string::npos) continue;
      const int LMaster = LFields.FieldIndex(LName.substr(LBar + 1));
      if (LMaster < 0 || LMaster == I) continue;
      if (LOld.OldStreamDatePart() != odt_None) fcxRaiseError(6);
      if (LOld.OldStreamTimePart() != ott_None) fcxRaiseError(7);
    }
  }

  TfcxCube& FCube;
  bool FAppend;
  // Set only for bodies of the new layout; the old one passes its version along as arguments.
  int FMajor = 0;
  int FMinor = 0;
};

void TfcxCubeStream::Read(TfcxCube& ACube, rtl::TStream& AStream) {
  ACube.FTimeStat.Clear();
  const uint32_t LStart = fcxGetTickCount();
  ACube.FCubeState = fcst_LoadingData;
  // The reader overwrites both texts early, so copies are kept for the guard to put back if a
  // later step fails.
  const TfcxString LCaption = ACube.FCaption;
  const TfcxString LDescription = ACube.FDescription;
  ++ACube.FChangeSemaphore;
  TfcxStopChangeGuard LFinish([&] {
    --ACube.FChangeSemaphore;
    ACube.FLegacyTextLoad = false;
    // Still loading means that some step threw before the end. The cube is then emptied and left
    // inactive under its earlier caption; content it had before the open does not come back.
    if (ACube.FCubeState == fcst_LoadingData) {
      ACube.ResetContent();
      ACube.FSlicesManager->SetStoredSlices(nullptr);
      ACube.FCaption = LCaption;
      ACube.FDescription = LDescription;
      ACube.FCubeState = fcst_NotActive;
    }
    ACube.FTimeStat.FullTime += fcxGetTickCount() - LStart;
  });
  // Done after the guard is in place, so a failure here also lowers the semaphore and leaves the
  // cube inactive.
  ACube.ResetContent();
  TfcxCubeStreamReader(ACube, false).Run(AStream);
}

void TfcxCubeStream::Append(TfcxCube& ACube, rtl::TStream& AStream) {
  if (ACube.FCubeState != fcst_Active) fcxRaiseError(0, {"Only an active cube can be appended to"});
  ACube.FTimeStat.Clear();
  const uint32_t LStart = fcxGetTickCount();
  // Taken before anything changes, because the guard uses it to bring the cube back to its state
  // before the append.
  const TfcxCube::TAppendUndo LUndo = ACube.SaveAppendUndo();
  ACube.FCubeState = fcst_AppendingData;
  {
    // The inner block ends before the alert is sent, so the semaphore is already down again when
    // listeners are told.
    ++ACube.FChangeSemaphore;
    TfcxStopChangeGuard LFinish([&] {
      --ACube.FChangeSemaphore;
      ACube.FLegacyTextLoad = false;
      if (ACube.FCubeState == fcst_AppendingData) {
        ACube.UndoAppend(LUndo);
        ACube.FCubeState = fcst_Active;
      }
      ACube.FTimeStat.FullTime += fcxGetTickCount() - LStart;
    });
    TfcxCubeStreamReader(ACube, true).Run(AStream);
    try {
      ACube.FinishAppend(LUndo);
    } catch (...) {
      // The dictionaries are half reordered: nothing sound is left to keep.
      ACube.ResetContent();
      // Leaving the appending state here also keeps the guard from running UndoAppend on a cube
      // that has just been emptied.
      ACube.FCubeState = fcst_NotActive;
      throw;
    }
    ACube.FCubeState = fcst_Active;
  }
  // Reached only after a successful append; any failure has left by exception before this.
  ACube.SendCubeAlert(ccht_ChangesInData, {chc_AppendedData});
}
