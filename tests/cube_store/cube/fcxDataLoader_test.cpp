#include "cube_store/cube/fcxDataLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/base/rtlBcd.h"
#include "platform/base/rtlCollation.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBQuery.h"
#include "support/dbTestSupport.h"
#include "tests/cube_store/support/fcxSqliteTestDatabase.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

// The rows of a memory dataset through fields that offer no column views, so that a cube reads
// them value by value; with ACells the fields also deliver their values as cells (all but dates).
class TRowByRow : public rtl::TDataSet {
 public:
  explicit TRowByRow(rtl::TMemDataSet& AInner, bool ACells = false) : FInner(AInner) {
    for (int I = 0; I < AInner.FieldCount(); ++I)
      AddField(std::make_unique<TField>(*this, *AInner.Fields(I), I, ACells));
  }
  ~TRowByRow() override { Close(); }

 protected:
  bool DoOpen() override {
    FInner.Open();
    return DoFirst();
  }
  bool DoFirst() override {
    FInner.First();
    return !FInner.Eof();
  }
  bool DoNext() override {
    FInner.Next();
    return !FInner.Eof();
  }
  void DoClose() override {}

 private:
  class TField : public rtl::TField {
   public:
    TField(TRowByRow& AOwner, const rtl::TField& AInner, int AIndex, bool ACells)
        : rtl::TField(AOwner, AInner.FieldName(), AInner.DataType(), AInner.Size(), AIndex),
          FInner(AInner), FCells(ACells) {}

   protected:
    bool ReadIsNull() const override { return FInner.IsNull(); }
    void ReadValue(rtl::Variant& AOut) const override { FInner.GetValue(AOut); }
    bool ReadCell(rtl::TFieldCell& AOut) const override {
      if (!FCells) return false;
      FInner.GetValue(FValue);
      switch (FValue.VarType()) {
        case rtl::varNull: AOut.Kind = rtl::TFieldCell::fcNull; return true;
        case rtl::varString:
          FText = FValue.AsString();
          AOut.Kind = rtl::TFieldCell::fcText;
          AOut.Text = FText;
          return true;
        case rtl::varDouble:
          AOut.Kind = rtl::TFieldCell::fcFloat;
          AOut.Float = FValue.AsDouble();
          return true;
        case rtl::varSmallint:
        case rtl::varInteger:
        case rtl::varInt64:
          AOut.Kind = rtl::TFieldCell::fcInt;
          AOut.Int = FValue.AsInt64();
          return true;
        default: return false;
      }
    }

   private:
    const rtl::TField& FInner;
    bool FCells;
    mutable rtl::Variant FValue;
    mutable std::string FText;
  };

  rtl::TMemDataSet& FInner;
};

// A cube over the rows of one dataset through a data source of its own, not opened yet; ASetUp
// prepares the source (reference fields, a multi-load) before the cube takes it.
struct TSourcedCube {
  explicit TSourcedCube(rtl::TDataSet* ADataSet,
                        const std::function<void(TfcxTestDataSource&)>& ASetUp = {})
      : Source(ADataSet) {
    if (ASetUp) ASetUp(Source);
    Cube.SetDataSource(&Source);
    Cube.SetCubeSource(fccs_DataSource);
  }
  TSourcedCube(const TSourcedCube&) = delete;
  TSourcedCube& operator=(const TSourcedCube&) = delete;

  TfcxTestDataSource Source;
  TfcxCube Cube;
};

// What a loaded cube holds: per field the captions in dictionary order (with the bits of a float,
// so that -0.0 and 0.0 differ), per record and field the dictionary position (record by record).
struct TLoaded {
  std::vector<std::vector<std::string>> Captions;
  std::vector<int> Records;
};

TLoaded Load(rtl::TDataSet& ADataSet) {
  TSourcedCube LSourced(&ADataSet);
  TfcxCube& LCube = LSourced.Cube;
  LCube.Open();
  EXPECT_TRUE(LCube.Active());
  // The cube's bytes are those of its records and of its dictionaries.
  size_t LBytes = LCube.SourceHolder().AllocatedBytes();
  for (int F = 0; F < LCube.Fields().Count(); ++F)
    LBytes += static_cast<const TfcxCommonUVField&>(*LCube.Fields().GetItem(F))
                  .UniqueValues()
                  ->AllocatedBytes();
  EXPECT_EQ(LCube.AllocatedBytes(), LBytes);
  if (LCube.RecordsCount() > 0) {
    EXPECT_GT(LCube.AllocatedBytes(), LCube.SourceHolder().AllocatedBytes());
  }
  TLoaded LLoaded;
  const int LFields = LCube.Fields().Count();
  for (int F = 0; F < LFields; ++F) {
    const auto& LField = static_cast<const TfcxCommonUVField&>(*LCube.Fields().GetItem(F));
    std::vector<std::string> LCaptions;
    for (int I = 0; I < LField.UniqueValues()->Count(); ++I) {
      const rtl::Variant LValue = LField.GetValueAsVariantAtIndex(I);
      LCaptions.push_back(LField.GetCaptionValueAtIndex(I));
      if (LValue.VarType() == rtl::varDouble)
        LCaptions.back() += " " + std::to_string(std::bit_cast<uint64_t>(LValue.RawDouble()));
    }
    LLoaded.Captions.push_back(std::move(LCaptions));
  }
  LLoaded.Records.reserve(static_cast<size_t>(LCube.RecordsCount()) * LFields);
  for (int R = 0; R < LCube.RecordsCount(); ++R) {
    for (int F = 0; F < LFields; ++F)
      LLoaded.Records.push_back(
          LCube.SourceHolder().GetUniqueValueIndex(R, *LCube.Fields().GetItem(F)));
  }
  return LLoaded;
}

// Columns of every kind the column path reads (and a date, which it leaves to the rows), with
// nulls and without, repeats, texts equal ignoring case, -0.0 beside 0.0 (either first) and NaN;
// the row counts cross the batches, and the largest makes the mostly distinct columns (large,
// float, float2, mixed) collected (in several sorted runs, merged in parts; mixed repeats three
// values so often that parts start within their copies) while the others go into dictionaries
// sized from a sample, and has the fields loaded side by side after its first rows.
TEST(fcxDataLoader, ColumnsLoadAsTheRowsDo) {
  rtl::SetCollationLocale("en_US");
  for (const int LRows : {0, 1, 200, 300001}) {
    rtl::TMemDataSet LData;
    LData.AddFieldDef("text", rtl::ftString, 20);
    LData.AddFieldDef("int", rtl::ftInteger);
    LData.AddFieldDef("small", rtl::ftSmallint);
    LData.AddFieldDef("large", rtl::ftLargeint);
    LData.AddFieldDef("float", rtl::ftFloat);
    LData.AddFieldDef("day", rtl::ftDate);
    LData.AddFieldDef("float2", rtl::ftFloat);
    LData.AddFieldDef("code", rtl::ftString, 20);
    LData.AddFieldDef("plain", rtl::ftFloat);
    LData.AddFieldDef("mixed", rtl::ftFloat);
    LData.CreateDataSet();
    static const char* const CTexts[] = {"b", "B", "", "abc", "\xC3\xA4", "a text beyond twelve"};
    static const double CFloats[] = {0.0, -0.0, 1.5, NAN, -2.25};
    for (int R = 0; R < LRows; ++R) {
      LData.Append();
      if (R % 11 != 3) LData.SetText(0, CTexts[R % 6]);
      if (R % 13 != 5) LData.SetInt64(1, (int64_t{R} * 7919) % 1000 - 500);
      LData.SetInt64(2, R % 7 - 3);
      if (R % 17 != 0) LData.SetInt64(3, int64_t{R} << 32);
      if (R % 19 != 2) LData.SetDouble(4, R < 100 ? CFloats[R % 5] : R * 0.125);
      LData.SetValue(5, rtl::Variant::FromDate(45000 + R % 3));
      if (R % 23 != 7) LData.SetDouble(6, R < 100 ? CFloats[(R + 1) % 5] : -R * 0.5);
      LData.SetText(7, CTexts[(R * 5) % 6]);
      LData.SetDouble(8, (R % 1000) * 0.25);
      LData.SetDouble(9, R % 5 < 2 ? R % 3 : R + 0.5);
      LData.Post();
    }
    const TLoaded LByColumn = Load(LData);
    ASSERT_EQ(LByColumn.Captions.size(), 10u);
    ASSERT_EQ(LByColumn.Records.size(), static_cast<size_t>(LRows) * 10);
    for (const bool LCells : {false, true}) {
      TRowByRow LRowsOnly(LData, LCells);
      const TLoaded LByRow = Load(LRowsOnly);
      EXPECT_EQ(LByColumn.Captions, LByRow.Captions) << LRows << (LCells ? " cells" : "");
      EXPECT_EQ(LByColumn.Records, LByRow.Records) << LRows << (LCells ? " cells" : "");
    }
  }
}

}  // namespace

namespace {

// A load that stops while the fields take earlier rows on other threads, by an abort or by an
// error of the progress handler, leaves the cube closed and empty, through the column path and
// row by row; the same cube then loads in full.
TEST(fcxDataLoader, LoadStoppedWhileFieldsTakeRowsBesideTheLoop) {
  constexpr int CRows = 150000;
  rtl::TMemDataSet LData;
  LData.AddFieldDef("text", rtl::ftString, 20);
  LData.AddFieldDef("int", rtl::ftInteger);
  LData.AddFieldDef("float", rtl::ftFloat);
  LData.CreateDataSet();
  for (int R = 0; R < CRows; ++R) {
    LData.Append();
    if (R % 7 != 0) LData.SetText(0, "t" + std::to_string(R % 500));
    LData.SetInt64(1, R % 1000);
    LData.SetDouble(2, R * 0.5);
    LData.Post();
  }
  TRowByRow LRowsOnly(LData);
  rtl::TDataSet* const CSources[] = {&LData, &LRowsOnly};
  enum TStop { stAbort, stError };
  for (rtl::TDataSet* LRows : CSources) {
    for (const TStop LStop : {stAbort, stError}) {
      TSourcedCube LSourced(LRows);
      TfcxCube& LCube = LSourced.Cube;
      LCube.OnProgress = [LStop](TfcxCube* ACube, TfcxProgressType, int AProgress) {
        if (AProgress != CRows - 1000) return;
        if (LStop == stError) throw std::runtime_error("the connection broke");
        ACube->AbortLoading = true;
      };
      if (LStop == stError) {
        EXPECT_THROW(LCube.Open(), std::runtime_error);
      } else {
        LCube.Open();
      }
      EXPECT_FALSE(LCube.Active());
      EXPECT_EQ(LCube.RecordsCount(), 0);
      LCube.OnProgress = nullptr;
      LCube.Open();
      ASSERT_TRUE(LCube.Active());
      EXPECT_EQ(LCube.RecordsCount(), CRows);
      EXPECT_EQ(LCube.SourceHolder().GetUniqueValueAsVariant(CRows - 1, *LCube.Fields().GetItem(2))
                    .AsDouble(),
                (CRows - 1) * 0.5);
    }
  }
}

// ---- SQLite columns: every value arrives ----

// Each case loads one column of an SQLite query into a cube and checks it against SQLite's own
// aggregates on the same rows: the sum of the cube's values against total(), the values it holds
// plus those counted as nulled against count(), its distinct values against count(distinct).
class fcxDataLoaderSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override { FQuery.SetConnection(&FDb.Connection()); }

  // One value of a query.
  double Scalar(const std::string& ASql) { return FDb.Value(ASql).AsDouble(); }

  TfcxSqliteTestDatabase FDb{
      "fcxDataLoader_test",
      {"create table t(n integer, i integer, r real, d double, dt date, tm time, v)",
       "insert into t values"
       " (1, 1, null, 1.5, '2024-01-01', '10:00:00', null),"
       " (2, 2, 2.5, 'abc', '2024-02-30', '25:00:00', 'x'),"
       " (3, 2.5, 3.0, '42', '2024-03-01', '11:30:00', cast(x'e9' as text)),"
       " (4, null, 0.125, 2, null, null, cast(x'e8' as text)),"
       " (5, 7, 10.5, 0.25, '2023-12-31', '23:59:59', 'y')",
       "create table big(x)",
       "with recursive c(k) as (select 1 union all select k + 1 from c where k < 10000)"
       " insert into big select k % 977 from c",
       "insert into big values ('text1'), ('text2'), (3.5)"}};
  rtl::TDBQuery FQuery;
};

TEST_F(fcxDataLoaderSqliteTest, EveryValueArrivesOrIsCounted) {
  const struct {
    const char* Expression;  // the column of the query
    const char* From;
    TfcxDataType Type;       // the cube field's type after the load
    int64_t Nulled;
    bool Summed;             // numbers: the sums agree
  } LCases[] = {
      {"coalesce(r, 0)", "t", fcdt_Double, 0, true},   // an integer first, reals later
      {"nullif(n, 1)", "t", fcdt_LargeInteger, 0, true},  // a null first
      {"nullif(r, 3.0)", "t", fcdt_Double, 0, true},
      {"i", "t", fcdt_Double, 0, true},                // a real in an integer column
      {"d", "t", fcdt_Double, 1, true},                // 'abc' in a double column; '42' is 42
      {"sum(r) over ()", "t", fcdt_Double, 0, true},
      {"dt", "t", fcdt_Date, 1, false},                // 2024-02-30
      {"tm", "t", fcdt_Time, 1, false},                // 25:00:00
      {"v", "t", fcdt_String, 0, false},               // a null first, texts, invalid UTF-8
      {"x", "big", fcdt_String, 0, false},             // texts after 10,000 numbers
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Expression);
    rtl::TDBQuery LQuery;
    LQuery.SetConnection(&FDb.Connection());
    LQuery.SetSQL(std::string("select ") + LCase.Expression + " as c from " + LCase.From);
    TSourcedCube LSourced(&LQuery);
    TfcxCube& LCube = LSourced.Cube;
    int LReports = 0;
    LCube.OnLoadReport = [&](TfcxComponent*) { ++LReports; };
    LCube.Open();
    ASSERT_TRUE(LCube.Active());
    EXPECT_EQ(LReports, 1);
    const auto& LField = static_cast<const TfcxCommonUVField&>(*LCube.Fields().GetItem(0));
    EXPECT_EQ(LField.DataType(), LCase.Type);
    const std::string LSql = std::string(" from (select ") + LCase.Expression + " as c from " +
                             LCase.From + ")";
    double LSum = 0;
    int64_t LHeld = 0;
    std::set<std::string> LDistinct;
    for (int R = 0; R < LCube.RecordsCount(); ++R) {
      const rtl::Variant LValue = LCube.SourceHolder().GetUniqueValueAsVariant(R, LField);
      if (LValue.IsEmptyOrNull()) continue;
      ++LHeld;
      if (LCase.Summed) LSum += LValue.AsDouble();
      LDistinct.insert(LValue.AsString());
    }
    const TfcxNulledValues* LNulled = LCube.LoadReport().Find("c");
    EXPECT_EQ(LNulled == nullptr ? 0 : LNulled->Count, LCase.Nulled);
    EXPECT_EQ(LHeld + LCase.Nulled, Scalar("select count(c)" + LSql));
    EXPECT_EQ(static_cast<int64_t>(LDistinct.size()) + LCase.Nulled,
              Scalar("select count(distinct c)" + LSql));
    if (LCase.Summed) {
      EXPECT_DOUBLE_EQ(LSum, Scalar("select total(c)" + LSql));
    }
  }
}

// The value nulled is named with its record, and the report is cleared by the next load.
TEST_F(fcxDataLoaderSqliteTest, TheReportNamesTheValueAndItsRecord) {
  FQuery.SetSQL("select n, d, dt from t");
  TSourcedCube LSourced(&FQuery);
  TfcxCube& LCube = LSourced.Cube;
  LCube.Open();
  EXPECT_EQ(LCube.LoadReport().Text(), "d:1:'abc'@1,dt:1:'2024-02-30'@1");
  LCube.SetActive(false);
  FQuery.SetSQL("select n, d, dt from t where n <> 2");
  LCube.Open();
  ASSERT_TRUE(LCube.Active());
  EXPECT_TRUE(LCube.LoadReport().Empty());
}

// An append keeps the type a load widened the field to: it takes the narrower values of the
// column, and counts as nulled those the type cannot hold.
TEST_F(fcxDataLoaderSqliteTest, AnAppendKeepsTheWidenedType) {
  FQuery.SetSQL("select coalesce(r, 0) as c from t");
  TSourcedCube LSourced(&FQuery);
  TfcxCube& LCube = LSourced.Cube;
  LCube.Open();
  const TfcxCommonField& LField = *LCube.Fields().GetItem(0);
  ASSERT_EQ(LField.DataType(), fcdt_Double);
  const auto LSum = [&] {
    double LTotal = 0;
    for (int R = 0; R < LCube.RecordsCount(); ++R) {
      const rtl::Variant LValue = LCube.SourceHolder().GetUniqueValueAsVariant(R, LField);
      if (!LValue.IsEmptyOrNull()) LTotal += LValue.AsDouble();
    }
    return LTotal;
  };
  const double LLoaded = LSum();
  LCube.AppendData();
  ASSERT_EQ(LCube.RecordsCount(), 10);
  EXPECT_DOUBLE_EQ(LSum(), 2 * LLoaded);
  EXPECT_TRUE(LCube.LoadReport().Empty());
  FQuery.SetSQL("select v as c from t");
  LCube.AppendData();
  ASSERT_EQ(LCube.RecordsCount(), 15);
  EXPECT_EQ(LCube.Fields().GetItem(0)->DataType(), fcdt_Double);
  EXPECT_DOUBLE_EQ(LSum(), 2 * LLoaded);
  EXPECT_EQ(LCube.LoadReport().Text(), "c:4:'x'@11");
}

// A column of integers beyond 2^53 and reals, in either order, widens to BCD: every value keeps
// its digits. A real beyond the BCD's digits is then nulled and counted.
TEST_F(fcxDataLoaderSqliteTest, IntegersBeyondTheDoublesWidenToBcd) {
  FQuery.SetSQL("create table w(k integer, x, i integer)");
  FQuery.ExecSQL();
  FQuery.SetSQL("insert into w values (1, 9007199254740993, 9007199254740993), (2, 0.5, 0.5),"
                " (3, -9007199254740995, 7), (4, 1e300, 2.5), (5, null, null)");
  FQuery.ExecSQL();
  const struct {
    const char* Sql;
    int64_t NulledRecord;  // the record of 1e300; -1: none nulled
  } LCases[] = {
      {"select x as c from w order by k", 3},       // integers first
      {"select x as c from w order by k desc", 1},  // a real first
      {"select i as c from w order by k", -1},      // a declared integer column
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Sql);
    rtl::TDBQuery LQuery;
    LQuery.SetConnection(&FDb.Connection());
    LQuery.SetSQL(LCase.Sql);
    TSourcedCube LSourced(&LQuery);
    TfcxCube& LCube = LSourced.Cube;
    LCube.Open();
    ASSERT_TRUE(LCube.Active());
    const auto& LField = static_cast<const TfcxCommonUVField&>(*LCube.Fields().GetItem(0));
    ASSERT_EQ(LField.DataType(), fcdt_BCD);
    const TfcxNulledValues* LNulled = LCube.LoadReport().Find("c");
    EXPECT_EQ(LNulled == nullptr ? -1 : LNulled->ExampleRecord, LCase.NulledRecord);
    if (LNulled != nullptr) {
      EXPECT_EQ(LNulled->Count, 1);
    }
    // The dictionary holds each value exactly: 2^53 + 1 and 2^53 + 3 are no doubles.
    const bool LDeclared = std::string_view(LCase.Sql).find("i as") != std::string_view::npos;
    for (const char* LExact : {"9007199254740993", "0.5", LDeclared ? "7" : "-9007199254740995"}) {
      TfcxRawValue LRaw;
      LRaw.Assigned = true;
      LRaw.Bcd = rtl::StrToBcd(LExact);
      TfcxCommonUV LEntry;
      int LPosition = 0;
      EXPECT_TRUE(LField.UniqueValues()->FindUValue(LRaw, LEntry, LPosition)) << LExact;
    }
  }
}

// A multi-load whose queries bring integers beyond 2^53 and reals, in either order, widens the
// field to BCD.
TEST_F(fcxDataLoaderSqliteTest, MultiLoadsWidenBigIntegersAndRealsToBcd) {
  const char* const LBig = "select 9007199254740993 as c union all select 9007199254740992";
  const char* const LReal = "select 0.5 as c";
  for (const auto& [LFirst, LFollowUp] : {std::pair{LBig, LReal}, std::pair{LReal, LBig}}) {
    SCOPED_TRACE(LFirst);
    FQuery.SetSQL(LFirst);
    rtl::TDBQuery LSecond;
    LSecond.SetConnection(&FDb.Connection());
    LSecond.SetSQL(LFollowUp);
    bool LAsked = false;
    TSourcedCube LSourced(&FQuery, [&](TfcxTestDataSource& ASource) {
      ASource.Rows().SetUseMultiLoad(true);
      ASource.Rows().OnGetNextDataset = [&](TfcxDBDataSet*, rtl::TDataSet*& ADataSet) {
        if (LAsked) return false;
        LAsked = true;
        ADataSet = &LSecond;
        return true;
      };
    });
    TfcxCube& LCube = LSourced.Cube;
    LCube.Open();
    ASSERT_TRUE(LCube.Active());
    ASSERT_EQ(LCube.RecordsCount(), 3);
    const auto& LField = static_cast<const TfcxCommonUVField&>(*LCube.Fields().GetItem(0));
    ASSERT_EQ(LField.DataType(), fcdt_BCD);
    EXPECT_TRUE(LCube.LoadReport().Empty());
    for (const char* LExact : {"9007199254740993", "9007199254740992", "0.5"}) {
      TfcxRawValue LRaw;
      LRaw.Assigned = true;
      LRaw.Bcd = rtl::StrToBcd(LExact);
      TfcxCommonUV LEntry;
      int LPosition = 0;
      EXPECT_TRUE(LField.UniqueValues()->FindUValue(LRaw, LEntry, LPosition)) << LExact;
    }
  }
}

// A blob column named by a field loads as text: bytes that are UTF-8 text keep them, the others
// are nulled and counted. The data source's own fields leave blobs out.
void ExpectBlobsKeptOrCounted(rtl::TDBQuery& AQuery) {
  TSourcedCube LSourced(&AQuery, [&](TfcxTestDataSource& ASource) {
    ASource.AddReference("c");
  });
  TfcxCube& LCube = LSourced.Cube;
  LCube.Open();
  ASSERT_TRUE(LCube.Active());
  const TfcxCommonField& LField = *LCube.Fields().GetItem(0);
  EXPECT_EQ(LField.DataType(), fcdt_String);
  std::multiset<std::string> LTexts;
  for (int R = 0; R < LCube.RecordsCount(); ++R) {
    const rtl::Variant LValue = LCube.SourceHolder().GetUniqueValueAsVariant(R, LField);
    LTexts.insert(LValue.IsEmptyOrNull() ? "null" : LValue.AsString());
  }
  EXPECT_EQ(LTexts, (std::multiset<std::string>{"ab", "null", "null", "gr\xC3\xBC\xC3\x9F" "e"}));
  EXPECT_EQ(LCube.LoadReport().Text(), "c:1:'\\xff00'@1");
  LCube.SetActive(false);
  TfcxTestDataSource LOwnFields(&AQuery);
  LOwnFields.AddFields();
  EXPECT_EQ(LOwnFields.SourceFieldCount(), 0);
}

TEST_F(fcxDataLoaderSqliteTest, BlobsAreKeptAsTextOrCounted) {
  FQuery.SetSQL("create table b(k integer, c blob)");
  FQuery.ExecSQL();
  FQuery.SetSQL("insert into b values (1, x'6162'), (2, x'ff00'), (3, null),"
                " (4, cast('gr\xC3\xBC\xC3\x9F" "e' as blob))");
  FQuery.ExecSQL();
  FQuery.SetSQL("select c from b order by k");
  ExpectBlobsKeptOrCounted(FQuery);
}

// Distinct byte strings that are not UTF-8 stay distinct: read as the legacy code page.
TEST_F(fcxDataLoaderSqliteTest, InvalidUtf8IsReadAsTheLegacyCodePage) {
  FQuery.SetSQL("select v from t where n in (3, 4)");
  FQuery.Open();
  EXPECT_EQ(FQuery.Fields(0)->Value().AsString(), "\xC3\xA9");  // é in windows-1252
  FQuery.Next();
  EXPECT_EQ(FQuery.Fields(0)->Value().AsString(), "\xC3\xA8");  // è
}


// The special values of PostgreSQL against its own count(): a value no cube type holds (an
// infinite date or time stamp, the time 24:00:00, a numeric beyond the BCD's digits) is counted as
// nulled; the infinite floats are kept. Natively and through the ODBC driver.
TEST(fcxDataLoaderPgTest, SpecialValuesAreKeptOrCounted) {
  rtl::TDBConnection LConnection;
  LConnection.SetDriverName("PG");
  if (!rtl::test::PgTestParams(LConnection.Params())) GTEST_SKIP() << rtl::test::kPgSkipMessage;
  const struct {
    const char* Values;  // the rows of column c
    TfcxDataType Type;
    int64_t Nulled;
    // Through ODBC: the driver itself writes an infinite time stamp as 9999-12-31 23:59:59, which
    // arrives as that value (minus infinity arrives as a year BC, which no type holds).
    int64_t NulledOdbc;
  } LCases[] = {
      {"('2024-01-01'::date), ('infinity'), ('-infinity'), (null)", fcdt_Date, 2, 2},
      {"('2024-01-01 10:00'::timestamp), ('infinity'), ('-infinity')", fcdt_TimeStamp, 2, 1},
      {"('2024-01-01 10:00+02'::timestamptz), ('infinity')", fcdt_TimeStamp, 1, 0},
      {"('10:00'::time), ('24:00:00'), ('23:59:59.999')", fcdt_Time, 1, 1},
      {"(1.5::numeric), (('1' || repeat('0', 400))::numeric), ('NaN')", fcdt_BCD, 2, 2},
      {"(1.5::float8), ('Infinity'), ('-Infinity')", fcdt_Double, 0, 0},
  };
  // Natively and through the PostgreSQL ODBC driver.
  for (const char* LOdbc : {"", "PostgreSQL Unicode"}) {
    SCOPED_TRACE(LOdbc);
    LConnection.Close();
    LConnection.SetDriverName(*LOdbc == 0 ? "PG" : "ODBC");
    LConnection.Params().SetValues("ODBCDriver", LOdbc);
    for (const auto& LCase : LCases) {
      SCOPED_TRACE(LCase.Values);
      rtl::TDBQuery LQuery;
      LQuery.SetConnection(&LConnection);
      const std::string LFrom = std::string(" from (values ") + LCase.Values + ") v(c)";
      LQuery.SetSQL("select c" + LFrom);
      TSourcedCube LSourced(&LQuery);
      TfcxCube& LCube = LSourced.Cube;
      LCube.Open();
      ASSERT_TRUE(LCube.Active());
      const auto& LField = *LCube.Fields().GetItem(0);
      EXPECT_EQ(LField.DataType(), LCase.Type);
      int64_t LHeld = 0;
      for (int R = 0; R < LCube.RecordsCount(); ++R)
        if (!LCube.SourceHolder().GetUniqueValueAsVariant(R, LField).IsEmptyOrNull()) ++LHeld;
      const TfcxNulledValues* LNulled = LCube.LoadReport().Find("c");
      const int64_t LExpected = *LOdbc == 0 ? LCase.Nulled : LCase.NulledOdbc;
      EXPECT_EQ(LNulled == nullptr ? 0 : LNulled->Count, LExpected);
      rtl::TDBQuery LCount;
      LCount.SetConnection(&LConnection);
      LCount.SetSQL("select count(c)" + LFrom);
      LCount.Open();
      EXPECT_EQ(LHeld + LExpected, LCount.Fields(0)->Value().AsInteger());
    }
  }
}

TEST(fcxDataLoaderPgTest, ByteaIsKeptAsTextOrCounted) {
  rtl::TDBConnection LConnection;
  LConnection.SetDriverName("PG");
  if (!rtl::test::PgTestParams(LConnection.Params())) GTEST_SKIP() << rtl::test::kPgSkipMessage;
  rtl::TDBQuery LQuery;
  LQuery.SetConnection(&LConnection);
  LQuery.SetSQL("select c from (values (1, '\\x6162'::bytea), (2, '\\xff00'), (3, null),"
                " (4, convert_to('gr\xC3\xBC\xC3\x9F" "e', 'UTF8'))) v(k, c) order by k");
  ExpectBlobsKeptOrCounted(LQuery);
}

}  // namespace

// ---- every driver ----
// The same rows written through each driver that has a server here, loaded into a cube and checked
// against the database's own aggregates; each field's values match those loaded through SQLite.

namespace {

struct TDriverTarget {
  const char* Label;
  const char* Driver;
  // The parameters; false when the target's server is not running (the test is skipped).
  bool (*Params)(rtl::TConnectionParams&, const std::filesystem::path&);
  const char* CreateTable;  // the driver's words that create (or replace) a table
  // The driver describes computed columns as texts (SQLite's ODBC driver: they have no declared
  // type), so that their values arrive as texts.
  bool ComputedAsText = false;
};

bool FromEnv(rtl::TConnectionParams& AParams, const char* APrefix) {
  const std::string LPrefix = APrefix;
  const std::pair<const char*, const char*> LKeys[] = {
      {"_HOST", "Server"}, {"_PORT", "Port"}, {"_USER", "User_Name"}, {"_DBNAME", "Database"},
      {"_PASSWORD", "Password"}};
  for (const auto& [LSuffix, LKey] : LKeys) {
    const char* LValue = std::getenv((LPrefix + LSuffix).c_str());
    if (LValue == nullptr && std::string_view(LSuffix) != "_PASSWORD") return false;
    if (LValue != nullptr) AParams.SetValues(LKey, LValue);
  }
  return true;
}

bool SqliteFile(rtl::TConnectionParams& AParams, const std::filesystem::path& AFile) {
  AParams.SetValues("Database", AFile.string());
  AParams.SetValues("OpenMode", "CreateUTF8");
  return true;
}

// The columns of the test table: an integer beyond 32 bits, a real, a text and a date.
const char* const CColumns = "(n bigint, r double precision, s varchar(20), dt date)";

const TDriverTarget CDriverTargets[] = {
    {"SQLite", "SQLite", SqliteFile, "create table "},
    {"ODBC_SQLite", "ODBC",
     [](rtl::TConnectionParams& AParams, const std::filesystem::path& AFile) {
       AParams.SetValues("ODBCDriver", "SQLite3");
       std::filesystem::remove(AFile);
       std::ofstream{AFile};  // the driver opens an existing file
       AParams.SetValues("Database", AFile.string());
       return true;
     },
     "create table ", true},
    {"PG", "PG",
     [](rtl::TConnectionParams& AParams, const std::filesystem::path&) {
       return FromEnv(AParams, "TESSAR_PG");
     },
     "create table "},
    {"ODBC_PG", "ODBC",
     [](rtl::TConnectionParams& AParams, const std::filesystem::path&) {
       AParams.SetValues("ODBCDriver", "PostgreSQL Unicode");
       return FromEnv(AParams, "TESSAR_PG");
     },
     "create table "},
    {"MySQL", "MySQL",
     [](rtl::TConnectionParams& AParams, const std::filesystem::path&) {
       return FromEnv(AParams, "TESSAR_MYSQL");
     },
     "create table "},
    {"FB", "FB",
     [](rtl::TConnectionParams& AParams, const std::filesystem::path&) {
       return FromEnv(AParams, "TESSAR_FB");
     },
     "recreate table "},
};

// The rows of the test table: nulls first, an integer beyond 32 bits, reals, texts with a
// non-ASCII letter.
const char* const CDriverRows[] = {
    "(1, null, null, null)",
    "(2, 2.5, 'b', '2024-02-29')",
    "(3, 3.0, 'gr\u00FC\u00DFe', '2024-03-01')",
    "(5000000000, 0.125, 'b', '1999-12-31')",
    "(7, -10.5, 'z', '2024-02-29')",
};

// Per field of a cube loaded from ASql on AConnection: its values as sorted texts (numbers as
// doubles, dates as day numbers), one value per record; AReport receives the load report's text.
std::vector<std::vector<std::string>> CubeValues(rtl::TDBConnection& AConnection,
                                                 const std::string& ASql, std::string& AReport) {
  rtl::TDBQuery LQuery;
  LQuery.SetConnection(&AConnection);
  LQuery.SetSQL(ASql);
  TSourcedCube LSourced(&LQuery);
  TfcxCube& LCube = LSourced.Cube;
  LCube.Open();
  EXPECT_TRUE(LCube.Active());
  std::vector<std::vector<std::string>> LResult;
  for (int F = 0; F < LCube.Fields().Count(); ++F) {
    const TfcxCommonField& LField = *LCube.Fields().GetItem(F);
    std::vector<std::string> LTexts;
    for (int R = 0; R < LCube.RecordsCount(); ++R) {
      const rtl::Variant LValue = LCube.SourceHolder().GetUniqueValueAsVariant(R, LField);
      if (LValue.IsEmptyOrNull()) {
        LTexts.push_back("null");
      } else if (LValue.VarType() == rtl::varString || LValue.VarType() == rtl::varOleStr) {
        LTexts.push_back("'" + LValue.AsString() + "'");
      } else {
        LTexts.push_back(std::to_string(LValue.AsDouble()));
      }
    }
    std::sort(LTexts.begin(), LTexts.end());
    LResult.push_back(std::move(LTexts));
  }
  AReport = LCube.LoadReport().Text();
  LCube.SetActive(false);
  return LResult;
}

class fcxDataLoaderDriverTest : public ::testing::TestWithParam<TDriverTarget> {
 protected:
  void SetUp() override {
    rtl::SetCollationLocale("en_US");
    const TDriverTarget& LTarget = GetParam();
    FConnection.SetDriverName(LTarget.Driver);
    if (!LTarget.Params(FConnection.Params(), FFile))
      GTEST_SKIP() << LTarget.Label << ": its test server is not running (scripts/test starts it)";
    Run("drop table if exists " + FTable, true);
    Run(LTarget.CreateTable + FTable + CColumns);
    for (const char* LRow : CDriverRows) Run("insert into " + FTable + " values " + LRow);
  }
  void TearDown() override {
    if (FConnection.Connected()) Run("drop table " + FTable, true);
    FConnection.Close();
    std::filesystem::remove(FFile);
  }

  void Run(const std::string& ASql, bool AMayFail = false) {
    rtl::TDBQuery LQuery;
    LQuery.SetConnection(&FConnection);
    LQuery.SetSQL(ASql);
    try {
      LQuery.ExecSQL();
    } catch (const rtl::EDatabaseError&) {
      if (!AMayFail) throw;
    }
  }

  rtl::Variant Scalar(const std::string& ASql) {
    rtl::TDBQuery LQuery;
    LQuery.SetConnection(&FConnection);
    LQuery.SetSQL(ASql);
    LQuery.Open();
    return LQuery.Fields(0)->Value();
  }

  const std::filesystem::path FFile =
      std::filesystem::temp_directory_path() /
      ("fcxDataLoader_driver_" + std::to_string(::getpid()) + ".db");
  // Tests run side by side on one server: each process has a table of its own.
  const std::string FTable = "t" + std::to_string(::getpid());
  rtl::TDBConnection FConnection;
};

// The expressions an analyst writes, each against the database's own count, distinct count and sum.
TEST_P(fcxDataLoaderDriverTest, EveryValueArrives) {
  const struct {
    const char* Expression;
    bool Numeric;
  } LCases[] = {{"n", true},
                {"r", true},
                {"coalesce(r, 0)", true},
                {"nullif(n, 1)", true},
                {"nullif(r, 3.0)", true},
                {"sum(r) over ()", true},
                {"s", false},
                {"dt", false}};
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Expression);
    const std::string LFrom =
        std::string(" from (select ") + LCase.Expression + " as c from " + FTable + ") q";
    std::string LReport;
    const auto LValues =
        CubeValues(FConnection, std::string("select ") + LCase.Expression + " as c from " + FTable,
                   LReport);
    ASSERT_EQ(LValues.size(), 1u);
    EXPECT_EQ(LReport, "");
    const bool LComputed = std::string_view(LCase.Expression).size() > 1;
    bool LNumbers = LCase.Numeric;
    int64_t LHeld = 0;
    std::set<std::string> LDistinct;
    double LSum = 0;
    for (const std::string& LText : LValues[0]) {
      if (LText == "null") continue;
      ++LHeld;
      LDistinct.insert(LText);
      if (LText.front() == '\'') {
        LNumbers = false;
      } else if (LNumbers) {
        LSum += std::stod(LText);
      }
    }
    EXPECT_EQ(LHeld, Scalar("select count(c)" + LFrom).AsInt64());
    EXPECT_EQ(static_cast<int64_t>(LDistinct.size()),
              Scalar("select count(distinct c)" + LFrom).AsInt64());
    if (!(LComputed && GetParam().ComputedAsText)) {
      EXPECT_EQ(LNumbers, LCase.Numeric);
    }
    if (LNumbers) {
      EXPECT_DOUBLE_EQ(LSum, Scalar("select sum(c)" + LFrom).AsDouble());
    }
  }
}

// The whole table through the driver gives every field the values SQLite gives.
TEST_P(fcxDataLoaderDriverTest, TheCubeHoldsWhatSqliteHolds) {
  std::string LReport;
  const auto LValues = CubeValues(FConnection, "select n, r, s, dt from " + FTable, LReport);
  rtl::TDBConnection LSqlite;
  LSqlite.SetDriverName("SQLite");
  const std::filesystem::path LFile = FFile.string() + ".ref";
  SqliteFile(LSqlite.Params(), LFile);
  rtl::TDBQuery LWrite;
  LWrite.SetConnection(&LSqlite);
  LWrite.SetSQL(std::string("create table t") + CColumns);
  LWrite.ExecSQL();
  for (const char* LRow : CDriverRows) {
    LWrite.SetSQL(std::string("insert into t values ") + LRow);
    LWrite.ExecSQL();
  }
  const auto LReference = CubeValues(LSqlite, "select n, r, s, dt from t", LReport);
  LSqlite.Close();
  std::filesystem::remove(LFile);
  EXPECT_EQ(LValues, LReference);
}

INSTANTIATE_TEST_SUITE_P(Drivers, fcxDataLoaderDriverTest, ::testing::ValuesIn(CDriverTargets),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

}  // namespace
