/*
 * Keeps records as parallel columns, each with one value array chosen by its field type and a
 * bitmap of nulls. Append adds a null slot to every column, the setters overwrite that last slot,
 * and Post merely ends the editing, while Cancel removes the slot again. Reading goes the other
 * way: a field holds references to its dataset and column and fetches the value at the dataset's
 * current record number. Posted records cannot be edited, which is what lets texts lie back to
 * back. Fields must be defined before the first record, as every column needs one slot per record.
 */
#include "platform/data/rtlMemDataSet.h"

#include <limits>

#include "platform/base/rtlCollation.h"
#include "platform/base/rtlDateTime.h"

namespace rtl {

namespace {

enum class TStorage { Int, Float, Text, Wide, Bcd, Stamp };

// Decides by the Variant type, so types delivered alike share a storage. varEmpty would fall to
// Text as well, but AddFieldDef refuses such types before asking.
TStorage StorageOf(TFieldType AType) {
  switch (FieldTypeVarType(AType)) {
    case varSmallint:
    case varInteger:
    case varWord:
    case varBoolean:
    case varCurrency:
    case varInt64:
    case varShortInt:
    case varByte:
    case varLongWord: return TStorage::Int;
    case varDouble:
    case varSingle:
    case varDate: return TStorage::Float;
    case varOleStr: return TStorage::Wide;
    case varFMTBcd: return TStorage::Bcd;
    case varSQLTimeStamp: return TStorage::Stamp;
    default: return TStorage::Text;
  }
}

// The texts of one column back to back; Ends[i] is where text i ends. Only the last text changes.
template <typename TChar>
struct TArena {
  std::vector<TChar> Chars;
  // The texts "ab", "" and "cde" give Chars "abcde" and Ends {2, 2, 5}; text 2 starts at Ends[1] =
  // 2 and is 5 - 2 = 3 long.
  std::vector<uint64_t> Ends;

  uint64_t Start(size_t AIndex) const { return AIndex == 0 ? 0 : Ends[AIndex - 1]; }
  // The view points into Chars, so it is good only until the arena next changes.
  std::basic_string_view<TChar> Get(size_t AIndex) const {
    const uint64_t start = Start(AIndex);
    return {Chars.data() + start, static_cast<size_t>(Ends[AIndex] - start)};
  }
  void PushEmpty() { Ends.push_back(Chars.size()); }
  // Cuts Chars back to the start of the last text and appends the new one, so setting a field
  // twice leaves no remains. Needs at least one entry, and AText must not point into Chars.
  void SetLast(std::basic_string_view<TChar> AText) {
    Chars.resize(Start(Ends.size() - 1));
    Chars.insert(Chars.end(), AText.begin(), AText.end());
    Ends.back() = Chars.size();
  }
  void PopLast() {
    Chars.resize(Start(Ends.size() - 1));
    Ends.pop_back();
  }
  void Clear() {
    std::vector<TChar>().swap(Chars);
    std::vector<uint64_t>().swap(Ends);
  }
};

// Read narrows the stored 64-bit value to the field's own width, and this check keeps that
// lossless: 32768 is refused for ftSmallint, where the cast would give -32768. Types not listed
// use the whole 64-bit range or are converted beforehand.
bool InRange(TFieldType AType, int64_t AValue) {
  switch (AType) {
    case ftSmallint:
      return AValue >= std::numeric_limits<int16_t>::min() &&
             AValue <= std::numeric_limits<int16_t>::max();
    case ftInteger:
    case ftAutoInc:
      return AValue >= std::numeric_limits<int32_t>::min() &&
             AValue <= std::numeric_limits<int32_t>::max();
    case ftWord: return AValue >= 0 && AValue <= std::numeric_limits<uint16_t>::max();
    case ftShortint:
      return AValue >= std::numeric_limits<int8_t>::min() &&
             AValue <= std::numeric_limits<int8_t>::max();
    case ftByte: return AValue >= 0 && AValue <= std::numeric_limits<uint8_t>::max();
    case ftLongWord: return AValue >= 0 && AValue <= std::numeric_limits<uint32_t>::max();
    default: return true;
  }
}

}  // namespace

// Only the array selected by Storage is filled, with one entry per record including the pending
// one; the others stay empty. The storing methods write to the last entry, so the ARec passed to
// them must be the pending record.
struct TMemDataSet::TColumn {
  TFieldType Type;
  TStorage Storage;
  std::string Name;
  std::vector<int64_t> Ints;
  std::vector<double> Floats;
  TArena<char> Text;
  TArena<char16_t> Wide;
  std::vector<TBcd> Bcds;
  std::vector<TSQLTimeStamp> Stamps;
  std::vector<uint64_t> Nulls;  // bit set: null

  // Record 70 is bit 6 of word 1: 70 >> 6 = 1 and 70 & 63 = 6.
  bool IsNull(int64_t ARec) const { return (Nulls[ARec >> 6] >> (ARec & 63)) & 1; }
  void SetNullBit(int64_t ARec, bool ANull) {
    const uint64_t bit = uint64_t(1) << (ARec & 63);
    if (ANull) {
      Nulls[ARec >> 6] |= bit;
    } else {
      Nulls[ARec >> 6] &= ~bit;
    }
  }

  // ARec must equal the number of records already in the column. A new bitmap word is needed at
  // each multiple of 64, and the dummy value keeps the array index equal to the record index.
  void PushNull(int64_t ARec) {
    if ((ARec & 63) == 0) Nulls.push_back(0);
    SetNullBit(ARec, true);
    switch (Storage) {
      case TStorage::Int: Ints.push_back(0); break;
      case TStorage::Float: Floats.push_back(0); break;
      case TStorage::Text: Text.PushEmpty(); break;
      case TStorage::Wide: Wide.PushEmpty(); break;
      case TStorage::Bcd: Bcds.emplace_back(); break;
      case TStorage::Stamp: Stamps.emplace_back(); break;
    }
  }
  void PopLast(int64_t ARec) {
    SetNullBit(ARec, false);
    // ARec is now the number of records left, and the words are rounded up to cover them: 64
    // records need (64 + 63) >> 6 = 1 word, 65 need 2.
    Nulls.resize(static_cast<size_t>((ARec + 63) >> 6));
    switch (Storage) {
      case TStorage::Int: Ints.pop_back(); break;
      case TStorage::Float: Floats.pop_back(); break;
      case TStorage::Text: Text.PopLast(); break;
      case TStorage::Wide: Wide.PopLast(); break;
      case TStorage::Bcd: Bcds.pop_back(); break;
      case TStorage::Stamp: Stamps.pop_back(); break;
    }
  }
  // Gives the memory back too: a dataset emptied after a large load should not keep it.
  void Clear() {
    std::vector<int64_t>().swap(Ints);
    std::vector<double>().swap(Floats);
    Text.Clear();
    Wide.Clear();
    decltype(Bcds)().swap(Bcds);
    decltype(Stamps)().swap(Stamps);
    decltype(Nulls)().swap(Nulls);
  }
  void Reserve(size_t ACount) {
    Nulls.reserve((ACount + 63) / 64);
    switch (Storage) {
      case TStorage::Int: Ints.reserve(ACount); break;
      case TStorage::Float: Floats.reserve(ACount); break;
      // Only the end positions can be reserved for texts, as the total length of the characters is
      // not known from a record count.
      case TStorage::Text: Text.Ends.reserve(ACount); break;
      case TStorage::Wide: Wide.Ends.reserve(ACount); break;
      case TStorage::Bcd: Bcds.reserve(ACount); break;
      case TStorage::Stamp: Stamps.reserve(ACount); break;
    }
  }

  // Checks before writing, so a refused value leaves both the slot and its null bit as they were.
  void StoreInt(int64_t ARec, int64_t AValue) {
    if (!InRange(Type, AValue)) {
      throw EDatabaseError("Value " + std::to_string(AValue) + " is out of range for field '" +
                           Name + "' (" + FieldTypeDisplayName(Type) + ")");
    }
    Ints.back() = AValue;
    SetNullBit(ARec, false);
  }

  // Converts by the type of the column, not of the value. The null bit is cleared only after the
  // conversion has succeeded, so an exception leaves the field unchanged.
  void Store(int64_t ARec, const Variant& AValue) {
    if (AValue.IsEmptyOrNull()) {
      Reset(ARec);
      return;
    }
    switch (Storage) {
      case TStorage::Int:
        if (Type == ftBoolean) {
          StoreInt(ARec, AValue.AsBoolean() ? 1 : 0);
        } else if (Type == ftCurrency) {
          StoreInt(ARec, AValue.AsCurrency());
        } else if (AValue.VarType() == varUInt64 &&
                   AValue.RawUInt64() > uint64_t(std::numeric_limits<int64_t>::max())) {
          throw EDatabaseError("Value " + std::to_string(AValue.RawUInt64()) +
                               " is out of range for field '" + Name + "' (" +
                               FieldTypeDisplayName(Type) + ")");
        } else {
          StoreInt(ARec, AValue.AsInt64());
        }
        // StoreInt has already cleared the null bit.
        return;
      case TStorage::Float: {
        double value;
        switch (Type) {
          case ftDate: value = DateOf(AValue.AsDate()); break;
          case ftTime: value = TimeOf(AValue.AsDate()); break;
          case ftDateTime: value = AValue.AsDate(); break;
          // Rounds to single precision on the way in, so that the stored double is exactly what
          // Read returns: 0.1 is kept as about 0.10000000149.
          case ftSingle: value = static_cast<float>(AValue.AsDouble()); break;
          default: value = AValue.AsDouble(); break;
        }
        Floats.back() = value;
        break;
      }
      case TStorage::Text:
        if (AValue.VarType() == varString) {
          Text.SetLast(AValue.RawString());
        } else {
          Text.SetLast(AValue.AsString());
        }
        break;
      case TStorage::Wide:
        if (AValue.VarType() == varOleStr) {
          Wide.SetLast(AValue.RawOleString());
        } else {
          Wide.SetLast(AValue.AsOleString());
        }
        break;
      case TStorage::Bcd: Bcds.back() = AValue.AsBcd(); break;
      case TStorage::Stamp: Stamps.back() = AValue.AsSQLTimeStamp(); break;
    }
    SetNullBit(ARec, false);
  }

  // Back to null, with the storage of the pending record emptied.
  void Reset(int64_t ARec) {
    // Numeric slots keep their old content: 5 followed by null leaves 5 in Ints. Whoever reads the
    // arrays, column views included, must test the null bit first.
    SetNullBit(ARec, true);
    if (Storage == TStorage::Text) Text.SetLast({});
    if (Storage == TStorage::Wide) Wide.SetLast({});
  }

  // Only the kinds Read delivers as the stored value itself: integers in an integer Variant type,
  // floats as varDouble, texts as varString.
  TColumnView View() const {
    // The view holds bare pointers into the vectors, so appending, reserving or emptying can
    // invalidate it. Count includes a pending record.
    TColumnView LView;
    LView.Nulls = Nulls.data();
    switch (Storage) {
      case TStorage::Int:
        // Read turns these integers into a Boolean or Currency Variant, so the raw numbers would
        // mislead a user of the view. An empty view is returned instead.
        if (Type == ftBoolean || Type == ftCurrency) return {};
        LView.Kind = TColumnView::cvInt;
        LView.Ints = Ints.data();
        LView.Count = static_cast<int64_t>(Ints.size());
        return LView;
      case TStorage::Float:
        // Leaves out ftSingle and the date types, which Read delivers as other Variant types.
        if (FieldTypeVarType(Type) != varDouble) return {};
        LView.Kind = TColumnView::cvFloat;
        LView.Floats = Floats.data();
        LView.Count = static_cast<int64_t>(Floats.size());
        return LView;
      case TStorage::Text:
        LView.Kind = TColumnView::cvText;
        LView.Chars = Text.Chars.data();
        LView.TextEnds = Text.Ends.data();
        LView.Count = static_cast<int64_t>(Text.Ends.size());
        return LView;
      default:
        return {};
    }
  }

  void Read(int64_t ARec, Variant& AOut) const {
    if (IsNull(ARec)) {
      AOut.SetNull();
      return;
    }
    // Handles the types whose Variant type cannot be told from the storage alone, such as ftWord
    // and ftByte, which both lie in Ints. The rest, ftFloat or the texts for example, are settled
    // by the storage switch below.
    switch (Type) {
      case ftSmallint: AOut = Variant(static_cast<int16_t>(Ints[ARec])); return;
      case ftInteger:
      case ftAutoInc: AOut = Variant(static_cast<int32_t>(Ints[ARec])); return;
      case ftWord: AOut = Variant(static_cast<uint16_t>(Ints[ARec])); return;
      case ftBoolean: AOut = Variant(Ints[ARec] != 0); return;
      case ftCurrency: AOut = Variant::FromCurrency(Ints[ARec]); return;
      case ftLargeint: AOut = Variant(Ints[ARec]); return;
      case ftShortint: AOut = Variant(static_cast<int8_t>(Ints[ARec])); return;
      case ftByte: AOut = Variant(static_cast<uint8_t>(Ints[ARec])); return;
      case ftLongWord: AOut = Variant(static_cast<uint32_t>(Ints[ARec])); return;
      case ftSingle: AOut = Variant(static_cast<float>(Floats[ARec])); return;
      case ftDate:
      case ftTime:
      case ftDateTime: AOut = Variant::FromDate(Floats[ARec]); return;
      default: break;
    }
    switch (Storage) {
      case TStorage::Float: AOut = Variant(Floats[ARec]); return;
      case TStorage::Text: AOut.SetString(Text.Get(ARec)); return;
      case TStorage::Wide: AOut.SetOleString(Wide.Get(ARec)); return;
      case TStorage::Bcd: AOut = Variant(Bcds[ARec]); return;
      case TStorage::Stamp: AOut = Variant(Stamps[ARec]); return;
      case TStorage::Int: AOut = Variant(Ints[ARec]); return;
    }
  }
};

// Holds no value of its own: each read uses the dataset's current FRecNo, so moving the dataset
// moves all its fields at once. The column reference stays good while FColumns grows, because the
// vector holds pointers and the columns themselves do not move.
class TMemDataSet::TMemField : public TField {
 public:
  TMemField(TMemDataSet& ADataSet, const TColumn& AColumn, int ASize, int AIndex)
      : TField(ADataSet, AColumn.Name, AColumn.Type, ASize, AIndex),
        FOwner(ADataSet),
        FColumn(AColumn) {}

 TColumnView ColumnView() const override { return FColumn.View(); }

 protected:
  bool ReadIsNull() const override { return FColumn.IsNull(FOwner.FRecNo); }
  void ReadValue(Variant& AOut) const override { FColumn.Read(FOwner.FRecNo, AOut); }

 private:
  const TMemDataSet& FOwner;
  const TColumn& FColumn;
};

TMemDataSet::TMemDataSet() = default;

TMemDataSet::~TMemDataSet() {
  Destroying();
  // Closing has to happen here, while the object is still a TMemDataSet; from the base destructor
  // a virtual call would no longer reach DoClose of this class.
  Close();
  // The fields refer to the columns; they go first.
  ClearFields();
}

// Makes all its checks before changing anything, so a refused definition leaves the dataset as it
// was. A column added beside existing records would have fewer slots than the others.
TField& TMemDataSet::AddFieldDef(std::string AName, TFieldType AType, int ASize) {
  if (Active() || FRecordCount > 0) {
    throw EDatabaseError("Fields can only be defined on a closed, empty dataset");
  }
  if (FieldTypeVarType(AType) == varEmpty) {
    throw EDatabaseError(std::string("Field type ") + FieldTypeName(AType) +
                         " is not supported by the memory dataset");
  }
  if (FindField(AName) != nullptr) {
    throw EDatabaseError("Duplicate field name '" + AName + "'");
  }
  auto column = std::make_unique<TColumn>();
  column->Type = AType;
  column->Storage = StorageOf(AType);
  // The name is moved only now, since the checks above still use it.
  column->Name = std::move(AName);
  const TColumn& stored = *column;
  FColumns.push_back(std::move(column));
  // The new field's index is the field count before it is added, which is also the index of its
  // column. Column relies on the two lists staying parallel.
  return AddField(std::make_unique<TMemField>(*this, stored, ASize, FieldCount()));
}

void TMemDataSet::ClearFieldDefs() {
  if (Active()) throw EDatabaseError("Fields can only be removed from a closed dataset");
  EmptyDataSet();
  // The fields refer to the columns; they go first.
  ClearFields();
  FColumns.clear();
}

void TMemDataSet::CreateDataSet() {
  EmptyDataSet();
  Open();
}

// The append state is dropped together with the records; a Cancel that still saw a pending append
// would pop from empty columns.
void TMemDataSet::EmptyDataSet() {
  for (auto& column : FColumns) column->Clear();
  FRecordCount = 0;
  FRecNo = 0;
  FAppending = false;
  SetEof(true);
}

void TMemDataSet::ReserveRecords(int64_t ACount) {
  // A negative count cast to size_t would become an enormous reservation.
  if (ACount <= 0) return;
  for (auto& column : FColumns) column->Reserve(static_cast<size_t>(ACount));
}

void TMemDataSet::Append() {
  CheckActive();
  Post();
  // The count is still the old one here, so it is the index of the new slot: with 3 records, slot
  // 3 is pushed, FRecNo becomes 3 and the count 4.
  for (auto& column : FColumns) column->PushNull(FRecordCount);
  FRecNo = FRecordCount++;
  FAppending = true;
  SetEof(false);
}

// The values are already in the columns, so clearing the flag is all it takes; from then on the
// setters raise.
void TMemDataSet::Post() { FAppending = false; }

void TMemDataSet::Cancel() {
  if (!FAppending) return;
  // Decremented first, so that PopLast receives the index of the record it removes. FRecNo then
  // ends one past the last record.
  --FRecordCount;
  for (auto& column : FColumns) column->PopLast(FRecordCount);
  FAppending = false;
  FRecNo = FRecordCount;
  SetEof(true);
}

void TMemDataSet::CheckAppending() const {
  if (!FAppending) throw EDatabaseError("Dataset not in edit or insert mode");
}

// The common gate of the setters: it tests the append state first, then the field index, so a bad
// index without a pending append is reported as the missing append.
TMemDataSet::TColumn& TMemDataSet::Column(int AField) {
  CheckAppending();
  Fields(AField);  // raises for a bad index
  return *FColumns[AField];
}

void TMemDataSet::SetValue(int AField, const Variant& AValue) {
  Column(AField).Store(FRecNo, AValue);
}

void TMemDataSet::SetNull(int AField) { Column(AField).Reset(FRecNo); }

void TMemDataSet::SetInt64(int AField, int64_t AValue) {
  TColumn& column = Column(AField);
  // Plain integers skip the Variant. Boolean and Currency need the conversion in Store: a raw 5
  // would otherwise be kept as a Boolean, or be read back as the internal form of a Currency.
  if (column.Storage == TStorage::Int && column.Type != ftBoolean && column.Type != ftCurrency) {
    column.StoreInt(FRecNo, AValue);
  } else {
    column.Store(FRecNo, Variant(AValue));
  }
}

void TMemDataSet::SetDouble(int AField, double AValue) {
  TColumn& column = Column(AField);
  // Only types that keep the double unchanged take the short way; ftDate, ftTime and ftSingle must
  // be reduced by Store.
  if (column.Type == ftFloat || column.Type == ftExtended || column.Type == ftDateTime) {
    column.Floats.back() = AValue;
    column.SetNullBit(FRecNo, false);
  } else {
    column.Store(FRecNo, Variant(AValue));
  }
}

void TMemDataSet::SetText(int AField, std::string_view AValue) {
  TColumn& column = Column(AField);
  if (column.Storage == TStorage::Text) {
    column.Text.SetLast(AValue);
    column.SetNullBit(FRecNo, false);
  } else {
    column.Store(FRecNo, Variant(AValue));
  }
}

void TMemDataSet::AppendRecord(std::initializer_list<Variant> AValues) {
  // Tested before Append, so too many values leave an earlier pending record still pending.
  if (static_cast<int>(AValues.size()) > FieldCount()) {
    throw EDatabaseError("AppendRecord: " + std::to_string(AValues.size()) + " values for " +
                         std::to_string(FieldCount()) + " fields");
  }
  Append();
  try {
    int field = 0;
    for (const Variant& value : AValues) SetValue(field++, value);
  } catch (...) {
    // Removes only the record begun here. An earlier pending record was posted by Append and
    // stays.
    Cancel();
    throw;
  }
  Post();
}

bool TMemDataSet::DoOpen() {
  FRecNo = 0;
  return FRecordCount > 0;
}

bool TMemDataSet::DoFirst() {
  Post();
  FRecNo = 0;
  return FRecordCount > 0;
}

// From the last record, FRecNo moves to FRecordCount and the result is false: with 3 records, a
// step from 2 gives 3, which is no record. A pending record is posted first and, being last, leads
// to the end.
bool TMemDataSet::DoNext() {
  Post();
  ++FRecNo;
  return FRecNo < FRecordCount;
}

void TMemDataSet::DoClose() { Post(); }

}  // namespace rtl
