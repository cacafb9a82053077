#include "cube_store/cube/fcxDataLoader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/base/rtlCollation.h"
#include "platform/data/rtlMemDataSet.h"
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

// What a loaded cube holds: per field the captions in dictionary order (with the bits of a float,
// so that -0.0 and 0.0 differ), per record and field the dictionary position.
struct TLoaded {
  std::vector<std::vector<std::string>> Captions;
  std::vector<std::vector<int>> Records;
};

TLoaded Load(rtl::TDataSet& ADataSet) {
  TfcxTestDataSource LSource(&ADataSet);
  TfcxCube LCube;
  LCube.SetDataSource(&LSource);
  LCube.SetCubeSource(fccs_DataSource);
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
    LLoaded.Captions.push_back(LCaptions);
  }
  for (int R = 0; R < LCube.RecordsCount(); ++R) {
    std::vector<int> LRecord;
    for (int F = 0; F < LFields; ++F)
      LRecord.push_back(LCube.SourceHolder().GetUniqueValueIndex(R, *LCube.Fields().GetItem(F)));
    LLoaded.Records.push_back(LRecord);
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
    ASSERT_EQ(LByColumn.Records.size(), static_cast<size_t>(LRows));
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
      TfcxTestDataSource LSource(LRows);
      TfcxCube LCube;
      LCube.SetDataSource(&LSource);
      LCube.SetCubeSource(fccs_DataSource);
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

}  // namespace
