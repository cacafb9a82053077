#include "cube_store/cube/fcxRowFetch.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

using rtl::Variant;

// Rows "k" (integer) and "name" (text) with the values AFrom .. ATo: more than one batch of rows.
std::unique_ptr<rtl::TMemDataSet> Rows(int AFrom, int ATo) {
  auto LData = std::make_unique<rtl::TMemDataSet>();
  LData->AddFieldDef("k", rtl::ftInteger);
  LData->AddFieldDef("name", rtl::ftString, 20);
  LData->CreateDataSet();
  for (int K = AFrom; K <= ATo; ++K) LData->AppendRecord({int32_t(K), "n" + std::to_string(K)});
  return LData;
}

// The values of record R, field by field, as texts.
std::vector<std::string> Records(TfcxCube& ACube) {
  std::vector<std::string> LValues;
  for (int R = 0; R < ACube.RecordsCount(); ++R) {
    std::string LRow;
    for (int F = 0; F < ACube.Fields().Count(); ++F) {
      const Variant LValue =
          ACube.SourceHolder().GetUniqueValueAsVariant(R, *ACube.Fields().GetItem(F));
      LRow += (F > 0 ? "|" : "") + (LValue.IsEmptyOrNull() ? std::string("null") : LValue.AsString());
    }
    LValues.push_back(LRow);
  }
  return LValues;
}

std::vector<std::string> Expected(int AFrom, int ATo) {
  std::vector<std::string> LValues;
  for (int K = AFrom; K <= ATo; ++K)
    LValues.push_back(std::to_string(K) + "|n" + std::to_string(K));
  return LValues;
}

// What the handler of OnGetNextDataset does to the dataset read before it hands on the next.
enum class TAct { Keep, Free, Empty, Refill };

class fcxRowFetchMultiTest : public ::testing::TestWithParam<TAct> {
 protected:
  void SetUp() override {
    FFirst = Rows(1, 100);
    FSource.SetSourceDataSet(FFirst.get());
    FSource.Rows().SetUseMultiLoad(true);
    FSource.Rows().OnGetNextDataset = [this](TfcxDBDataSet*, rtl::TDataSet*& ADataSet) {
      if (FSecond == nullptr) return false;
      switch (GetParam()) {
        case TAct::Keep: break;
        case TAct::Free: FFirst.reset(); break;
        case TAct::Empty: FFirst->EmptyDataSet(); break;
        case TAct::Refill:
          FFirst->EmptyDataSet();
          for (int K = 0; K < 100; ++K) FFirst->AppendRecord({int32_t(-K), "other"});
          break;
      }
      FNext = std::move(FSecond);
      ADataSet = FNext.get();
      return true;
    };
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
  }

  std::unique_ptr<rtl::TMemDataSet> FFirst, FSecond, FNext;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
};

// Every row of every dataset arrives as it was read, whatever the handler does to the dataset the
// rows came from.
TEST_P(fcxRowFetchMultiTest, LoadTakesEveryRowBeforeMovingOn) {
  FSecond = Rows(1001, 1050);
  FCube.Open();
  ASSERT_TRUE(FCube.Active());
  std::vector<std::string> LExpected = Expected(1, 100);
  for (const std::string& LRow : Expected(1001, 1050)) LExpected.push_back(LRow);
  EXPECT_EQ(Records(FCube), LExpected);
}

// An append binds the follow-up dataset's columns as a load does.
TEST_P(fcxRowFetchMultiTest, AppendBindsEveryFollowUpDataSet) {
  auto LStart = Rows(1, 3);
  FSource.SetSourceDataSet(LStart.get());
  FCube.Open();
  ASSERT_EQ(FCube.RecordsCount(), 3);
  FSource.SetSourceDataSet(FFirst.get());
  FSecond = Rows(1001, 1050);
  FCube.AppendData();
  ASSERT_TRUE(FCube.Active());
  std::vector<std::string> LExpected = Expected(1, 3);
  for (const std::string& LRow : Expected(1, 100)) LExpected.push_back(LRow);
  for (const std::string& LRow : Expected(1001, 1050)) LExpected.push_back(LRow);
  EXPECT_EQ(Records(FCube), LExpected);
}

INSTANTIATE_TEST_SUITE_P(Handlers, fcxRowFetchMultiTest,
                         ::testing::Values(TAct::Keep, TAct::Free, TAct::Empty, TAct::Refill));

// An error that ends the fetch ends its progress too, and the cube stays closed.
TEST(fcxRowFetchTest, AnErrorEndsTheProgressAndLeavesTheCubeClosed) {
  const struct {
    const char* Name;
    TfcxDataType Type;
    bool Throws;  // the handler raises; otherwise it gives a value that is no date
  } LCases[] = {
      {"handler raises", fcdt_Integer, true},
      {"custom date that is no date", fcdt_Date, false},
  };
  for (const auto& LCase : LCases) {
    auto LData = Rows(1, 200);
    TfcxTestDataSource LSource(LData.get());
    LSource.AddReference("k");
    TfcxSourceField& LCustom = LSource.Fields().Add();
    LCustom.SetSourceFieldType(fcxsft_Custom);
    LCustom.GetDataField().SetCubeFieldName("c");
    LCustom.GetDataField().SetCubeFieldType(LCase.Type);
    int LCalls = 0;
    LSource.OnGetCustomValue = [&](rtl::TComponent*, const TfcxString&, Variant& AValue) {
      if (++LCalls < 150) {
        AValue = LCase.Type == fcdt_Date ? Variant::FromDate(45000) : Variant(int32_t(LCalls));
        return true;
      }
      if (LCase.Throws) throw std::runtime_error("no value");
      AValue = Variant("not a date");
      return true;
    };
    TfcxCube LCube;
    LCube.SetDataSource(&LSource);
    LCube.SetCubeSource(fccs_DataSource);
    std::vector<std::string> LLog;
    LCube.OnProgressStart = [&](TfcxCube*, TfcxProgressType, int) { LLog.push_back("start"); };
    LCube.OnProgressStop = [&](TfcxCube*, TfcxProgressType, int) { LLog.push_back("stop"); };
    LCube.AfterOpen = [&](TfcxComponent*) { LLog.push_back("AfterOpen"); };
    EXPECT_ANY_THROW(LCube.Open()) << LCase.Name;
    EXPECT_EQ(LLog, (std::vector<std::string>{"start", "stop"})) << LCase.Name;
    EXPECT_FALSE(LCube.Active()) << LCase.Name;
    EXPECT_EQ(LCube.Fields().Count(), 0) << LCase.Name;
  }
}

}  // namespace
