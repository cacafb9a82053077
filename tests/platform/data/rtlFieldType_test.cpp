/*
 * Pins down the field type enumeration and the functions that describe it: names, display names,
 * blob and loadable classification, and the variant type of a value. Two tests walk the ordinals
 * from 0 to FieldTypeCount - 1, so they cover the whole enumeration, while the other two compare
 * chosen entries with a table. A type that is added or moved needs matching changes in the tables
 * here.
 */
#include "platform/data/rtlFieldType.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/base/rtlExceptions.h"

namespace rtl {
namespace {

// The display names of the database layer, in ordinal order.
const char* const kDisplayNames[] = {
    "Unknown",    "String",          "SmallInt",      "Integer",     "Word",         "Boolean",
    "Float",      "Currency",        "BCD",           "Date",        "Time",         "DateTime",
    "Bytes",      "VarBytes",        "AutoInc",       "Blob",        "Memo",         "Graphic",
    "FmtMemo",    "ParadoxOle",      "dBaseOle",      "TypedBinary", "Cursor",       "FixedChar",
    "WideString", "LargeInt",        "ADT",           "Array",       "Reference",    "DataSet",
    "OraBlob",    "OraClob",         "Variant",       "Interface",   "IDispatch",    "Guid",
    "TimeStamp",  "FMTBcd",          "FixedWideChar", "WideMemo",    "OraTimeStamp", "OraInterval",
    "LongWord",   "ShortInt",        "Byte",          "Extended",    "Connection",   "Params",
    "Stream",     "TimeStampOffset", "Object",        "Single"};
// The array takes its size from its initializers, so a missing or extra name stops the build
// instead of letting the loop below index past the end. Names in the wrong order are caught only
// by that loop.
static_assert(sizeof(kDisplayNames) / sizeof(kDisplayNames[0]) == FieldTypeCount);

TEST(rtlFieldType, OrdinalsAndNamesFollowTheDelphiEnumeration) {
  struct TCase {
    TFieldType Type;
    int Ordinal;
    // Serves both as the expected result and as the label of a failed ordinal check.
    const char* Name;
  };
  const TCase cases[] = {
      {ftUnknown, 0, "ftUnknown"},
      {ftString, 1, "ftString"},
      {ftBoolean, 5, "ftBoolean"},
      {ftDateTime, 11, "ftDateTime"},
      {ftAutoInc, 14, "ftAutoInc"},
      {ftTypedBinary, 21, "ftTypedBinary"},
      {ftWideString, 24, "ftWideString"},
      {ftLargeint, 25, "ftLargeint"},
      {ftGuid, 35, "ftGuid"},
      {ftTimeStamp, 36, "ftTimeStamp"},
      {ftFMTBcd, 37, "ftFMTBcd"},
      {ftWideMemo, 39, "ftWideMemo"},
      {ftLongWord, 42, "ftLongWord"},
      {ftShortint, 43, "ftShortint"},
      {ftByte, 44, "ftByte"},
      {ftTimeStampOffset, 49, "ftTimeStampOffset"},
      {ftSingle, 51, "ftSingle"},
  };
  // The entries are spread over the range so that a shift shows up: one enumerator inserted before
  // ftGuid would turn its 35 into 36 and move the later ones as well.
  for (const TCase& c : cases) {
    EXPECT_EQ(static_cast<int>(c.Type), c.Ordinal) << c.Name;
    EXPECT_STREQ(FieldTypeName(c.Type), c.Name);
  }
  EXPECT_EQ(FieldTypeCount, 52);
}

TEST(rtlFieldType, EveryNameRoundTripsAndDisplayNamesMatch) {
  std::set<std::string> names;
  for (int i = 0; i < FieldTypeCount; ++i) {
    const auto type = static_cast<TFieldType>(i);
    EXPECT_STREQ(FieldTypeDisplayName(type), kDisplayNames[i]);
    std::string name = FieldTypeName(type);
    // insert reports false for a name already in the set, so two types sharing a name fail here.
    EXPECT_TRUE(names.insert(name).second) << name;
    TFieldType back = ftUnknown;
    // ASSERT ends the test on a failed lookup, since back is worth comparing only after a
    // successful one.
    ASSERT_TRUE(TryFieldTypeFromName(name, back)) << name;
    EXPECT_EQ(back, type);
  }
  TFieldType found = ftUnknown;
  // Lookup ignores case but needs the whole name: the prefix "ftLarge" and the empty string find
  // nothing.
  EXPECT_TRUE(TryFieldTypeFromName("FTLARGEINT", found));
  EXPECT_EQ(found, ftLargeint);
  EXPECT_FALSE(TryFieldTypeFromName("ftLarge", found));
  EXPECT_FALSE(TryFieldTypeFromName("", found));
  EXPECT_FALSE(IsValidFieldType(-1));
  // Ordinals start at 0, so the count itself, 52, is the first invalid one.
  EXPECT_FALSE(IsValidFieldType(FieldTypeCount));
  EXPECT_THROW(FieldTypeName(static_cast<TFieldType>(FieldTypeCount)), EListError);
}

TEST(rtlFieldType, BlobAndLoadableSets) {
  // Both sets are complete lists, because the loop also expects false for each type left out.
  const std::set<TFieldType> blobs = {ftBlob,     ftMemo,        ftGraphic, ftFmtMemo, ftParadoxOle,
                                      ftDBaseOle, ftTypedBinary, ftOraBlob, ftOraClob, ftWideMemo};
  const std::set<TFieldType> loadable = {
      ftString,   ftFixedChar, ftWideString, ftSmallint, ftInteger,   ftAutoInc,  ftWord,
      ftLargeint, ftShortint,  ftByte,       ftBoolean,  ftFloat,     ftCurrency, ftBCD,
      ftFMTBcd,   ftDate,      ftTime,       ftDateTime, ftTimeStamp, ftSingle};
  for (int i = 0; i < FieldTypeCount; ++i) {
    const auto type = static_cast<TFieldType>(i);
    EXPECT_EQ(IsBlobFieldType(type), blobs.count(type) == 1) << FieldTypeName(type);
    EXPECT_EQ(IsLoadableFieldType(type), loadable.count(type) == 1) << FieldTypeName(type);
    // This holds in one direction only: a loadable type needs a variant type, but ftMemo and
    // ftLongWord have one without being loadable.
    if (loadable.count(type)) {
      EXPECT_NE(FieldTypeVarType(type), varEmpty) << FieldTypeName(type);
    }
  }
}

TEST(rtlFieldType, VariantTypeOfValues) {
  // The mapping can't be reversed, as several types share a variant type: ftInteger and ftAutoInc
  // both give varInteger, and ftDate, ftTime and ftDateTime all give varDate. The last three
  // entries have no variant type for their values and give varEmpty.
  const std::pair<TFieldType, TVarType> cases[] = {
      {ftString, varString},
      {ftMemo, varString},
      {ftWideString, varOleStr},
      {ftSmallint, varSmallint},
      {ftInteger, varInteger},
      {ftAutoInc, varInteger},
      {ftWord, varWord},
      {ftBoolean, varBoolean},
      {ftFloat, varDouble},
      {ftCurrency, varCurrency},
      {ftBCD, varFMTBcd},
      {ftFMTBcd, varFMTBcd},
      {ftDate, varDate},
      {ftTime, varDate},
      {ftDateTime, varDate},
      {ftLargeint, varInt64},
      {ftTimeStamp, varSQLTimeStamp},
      {ftShortint, varShortInt},
      {ftByte, varByte},
      {ftLongWord, varLongWord},
      {ftSingle, varSingle},
      {ftCursor, varEmpty},
      {ftUnknown, varEmpty},
      {ftADT, varEmpty},
  };
  for (const auto& [type, var] : cases)
    EXPECT_EQ(FieldTypeVarType(type), var) << FieldTypeName(type);
}

}  // namespace
}  // namespace rtl
