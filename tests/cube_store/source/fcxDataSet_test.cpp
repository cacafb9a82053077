/*
 * Checks the adapter through which the cube reads rows from rtl datasets, mostly with in-memory
 * data. Two tests look at column metadata alone: how column types are mapped and how columns are
 * described by name or index. The others drive a load: Open where needed, then First, Eof and
 * Next, then Close or EndLoad. Eof does more than report the end, since with multi-load on it asks
 * OnGetNextDataset for a follow-up, opens it and makes it current. The remaining checks follow
 * from that: which dataset is current, which are closed again, and what happens when a follow-up
 * fails or is destroyed.
 */
#include "cube_store/source/fcxDataSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/db/rtlDBQuery.h"

namespace {

// One integer column "n" holding AValues; left open or closed.
std::unique_ptr<rtl::TMemDataSet> Numbers(std::vector<int> AValues, bool AActive) {
  // CreateDataSet leaves the dataset open. Closing it once the rows are in keeps them, so a later
  // Open finds them again.
  auto LData = std::make_unique<rtl::TMemDataSet>();
  LData->AddFieldDef("n", rtl::ftInteger);
  LData->CreateDataSet();
  for (int LValue : AValues) LData->AppendRecord({int32_t(LValue)});
  if (!AActive) LData->Close();
  return LData;
}

// Every row the adapter delivers, from First to Eof; counts the moves to a follow-up dataset.
std::vector<int> ReadAll(TfcxDBDataSet& AAdapter, int* AMoves = nullptr) {
  std::vector<int> LValues;
  // Eof has to be called before a row is read, because it is the call that steps into a follow-up
  // dataset when the current one has run out.
  for (AAdapter.First(); !AAdapter.Eof(); AAdapter.Next()) {
    // The adapter raises this flag on a move and the reader takes it back; left set, it would be
    // counted again on the following row.
    if (AAdapter.NeedInitDataSource()) {
      if (AMoves != nullptr) ++*AMoves;
      AAdapter.SetNeedInitDataSource(false);
    }
    // The dataset is fetched anew for each row, since a pointer kept from before the loop would
    // still name the first dataset after a move.
    LValues.push_back(AAdapter.DataSet()->Fields(0)->Value().AsInteger());
  }
  return LValues;
}

TEST(fcxDataSetTest, ColumnTypesAndCategories) {
  const struct {
    rtl::TFieldType FieldType;
    TfcxDataType DataType;
    TfcxFieldClassCategory Category;
  } LCases[] = {
      {rtl::ftString, fcdt_String, fcfcc_GetData},
      {rtl::ftFixedChar, fcdt_String, fcfcc_GetData},
      {rtl::ftMemo, fcdt_String, fcfcc_Error},  // a blob
      {rtl::ftFmtMemo, fcdt_String, fcfcc_Error},
      {rtl::ftWideString, fcdt_WideString, fcfcc_GetData},
      {rtl::ftSmallint, fcdt_SmallInteger, fcfcc_GetData},
      {rtl::ftInteger, fcdt_Integer, fcfcc_GetData},
      {rtl::ftAutoInc, fcdt_Integer, fcfcc_GetData},
      {rtl::ftWord, fcdt_Word, fcfcc_GetData},
      {rtl::ftBoolean, fcdt_Boolean, fcfcc_GetData},
      {rtl::ftFloat, fcdt_Double, fcfcc_GetData},
      {rtl::ftCurrency, fcdt_Currency, fcfcc_GetData},
      {rtl::ftBCD, fcdt_BCD, fcfcc_GetData},
      {rtl::ftFMTBcd, fcdt_BCD, fcfcc_GetData},
      {rtl::ftDate, fcdt_Date, fcfcc_GetData},
      {rtl::ftTime, fcdt_Time, fcfcc_GetData},
      {rtl::ftDateTime, fcdt_DateTime, fcfcc_GetData},
      {rtl::ftLargeint, fcdt_LargeInteger, fcfcc_GetData},
      {rtl::ftTimeStamp, fcdt_TimeStamp, fcfcc_GetData},
      {rtl::ftShortint, fcdt_ShortInteger, fcfcc_GetData},
      {rtl::ftByte, fcdt_Byte, fcfcc_GetData},
      {rtl::ftSingle, fcdt_Single, fcfcc_GetData},
      {rtl::ftGuid, fcdt_NotImplemented, fcfcc_Error},
      {rtl::ftBlob, fcdt_NotImplemented, fcfcc_Error},
      {rtl::ftWideMemo, fcdt_NotImplemented, fcfcc_Error},
      {rtl::ftFixedWideChar, fcdt_NotImplemented, fcfcc_Error},
      {rtl::ftLongWord, fcdt_NotImplemented, fcfcc_Error},
      {rtl::ftExtended, fcdt_NotImplemented, fcfcc_Error},
      {rtl::ftBytes, fcdt_NotImplemented, fcfcc_Error},
  };
  rtl::TMemDataSet LData;
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(rtl::FieldTypeName(LCase.FieldType));
    EXPECT_EQ(fcxColumnDataType(LCase.FieldType), LCase.DataType);
    // Types without a variant type get no column here, so for them the Category in the table is
    // not compared.
    if (rtl::FieldTypeVarType(LCase.FieldType) == rtl::varEmpty) continue;
    // FieldCount grows with each added column, which gives the distinct names c0, c1, c2 and so
    // on.
    const rtl::TField& LField =
        LData.AddFieldDef(std::string("c") + std::to_string(LData.FieldCount()), LCase.FieldType);
    EXPECT_EQ(fcxFieldClassCategoryOf(LField), LCase.Category);
  }
}

TEST(fcxDataSetTest, ColumnDescriptions) {
  rtl::TMemDataSet LData;
  LData.AddFieldDef("Name", rtl::ftString, 30).SetDisplayLabel("Customer");
  LData.AddFieldDef("Photo", rtl::ftBlob).SetVisible(false);
  // Without a dataset the queries answer with false, zero or fcfcc_Error, and Eof is true so that
  // a read loop ends at once, while Open throws.
  TfcxDBDataSet LAdapter;
  EXPECT_FALSE(LAdapter.AssignedDataSet());
  EXPECT_FALSE(LAdapter.FieldExists("Name"));
  EXPECT_EQ(LAdapter.FieldCount(), 0);
  EXPECT_EQ(LAdapter.DataFieldClassCategoryByName("Name"), fcfcc_Error);
  EXPECT_TRUE(LAdapter.Eof());
  EXPECT_THROW(LAdapter.Open(), EfcError);

  LAdapter.SetDataSet(&LData);
  EXPECT_TRUE(LAdapter.AssignedDataSet());
  EXPECT_EQ(LAdapter.FieldCount(), 2);
  EXPECT_EQ(LAdapter.GetFieldNames(), (std::vector<TfcxString>{"Name", "Photo"}));
  EXPECT_TRUE(LAdapter.FieldExists("NAME"));

  // Names are matched without regard to case, but the description returns the column's own
  // spelling: asking for "name" gives "Name".
  const TfcxDataFieldPropery LName = LAdapter.DataFieldByName("name");
  EXPECT_EQ(LName.FieldName, "Name");
  EXPECT_EQ(LName.DisplayLabel, "Customer");
  EXPECT_EQ(LName.Index, 0);
  EXPECT_EQ(LName.Size, 30);
  EXPECT_TRUE(LName.Visible);
  EXPECT_EQ(LName.FieldType, rtl::ftString);
  const TfcxDataFieldPropery LPhoto = LAdapter.DataFieldAt(1);
  EXPECT_EQ(LPhoto.Index, 1);
  EXPECT_FALSE(LPhoto.Visible);
  EXPECT_EQ(LAdapter.DataFieldClassCategoryAt(0), fcfcc_GetData);
  EXPECT_EQ(LAdapter.DataFieldClassCategoryAt(1), fcfcc_Error);

  // An unknown name does not throw; the result carries Index -1, by which a caller can tell it
  // from a real column.
  const TfcxDataFieldPropery LMissing = LAdapter.DataFieldByName("Nope");
  EXPECT_EQ(LMissing.Index, -1);
  EXPECT_EQ(LMissing.FieldType, rtl::ftUnknown);
  EXPECT_EQ(LMissing.Size, 0);
  EXPECT_FALSE(LMissing.Visible);
  EXPECT_EQ(LAdapter.DataFieldClassCategoryByName("Nope"), fcfcc_Error);
}

TEST(fcxDataSetTest, OpensReadsAndClosesOneDataSet) {
  auto LData = Numbers({1, 2, 3}, false);
  TfcxDBDataSet LAdapter;
  LAdapter.SetDataSet(LData.get());
  LAdapter.SetUseMultiLoad(true);  // without the event: one dataset
  LAdapter.Open();
  EXPECT_TRUE(LAdapter.Active());
  EXPECT_EQ(ReadAll(LAdapter), (std::vector<int>{1, 2, 3}));
  rtl::Variant LValue;
  LAdapter.First();
  LAdapter.GetFieldValue(0, LValue);
  EXPECT_EQ(LValue.AsInteger(), 1);
  // Open found the dataset closed, so Close has to close it again.
  LAdapter.Close();
  EXPECT_FALSE(LData->Active());
}

// Three datasets in a row; the second was open before, the third closed: after Close each is as
// it was, and the first is current again. An empty one between them is passed over.
TEST(fcxDataSetTest, MultiLoadDeliversEveryDataSetAndPutsBackTheirStates) {
  auto LFirst = Numbers({1, 2}, false);
  auto LSecond = Numbers({3}, true);
  auto LEmpty = Numbers({}, false);
  auto LThird = Numbers({4, 5}, false);
  LSecond->Next();  // at its end: the load must start it from its first row
  std::vector<rtl::TDataSet*> LQueue{LSecond.get(), LEmpty.get(), LThird.get()};
  TfcxDBDataSet LAdapter;
  LAdapter.SetDataSet(LFirst.get());
  LAdapter.SetUseMultiLoad(true);
  // Position in LQueue; once it reaches 3 the handler answers false, which ends the load.
  size_t LAsked = 0;
  LAdapter.OnGetNextDataset = [&](TfcxDBDataSet* ASender, rtl::TDataSet*& ADataSet) {
    EXPECT_EQ(ASender, &LAdapter);
    if (LAsked == LQueue.size()) return false;
    ADataSet = LQueue[LAsked++];
    return true;
  };
  LAdapter.Open();
  int LMoves = 0;
  EXPECT_EQ(ReadAll(LAdapter, &LMoves), (std::vector<int>{1, 2, 3, 4, 5}));
  // Three follow-ups are handed out but two moves are seen, because the empty one yields no row at
  // which the loop could look at the flag.
  EXPECT_EQ(LMoves, 2);
  // Reaching the end does not lead back to the first dataset; that waits for Close or EndLoad. The
  // empty one has already been closed on the way.
  EXPECT_EQ(LAdapter.DataSet(), LThird.get());
  EXPECT_TRUE(LSecond->Active());
  EXPECT_FALSE(LEmpty->Active());

  LAdapter.Close();
  EXPECT_EQ(LAdapter.DataSet(), LFirst.get());
  EXPECT_FALSE(LFirst->Active());
  EXPECT_TRUE(LSecond->Active());
  EXPECT_FALSE(LThird->Active());

  // A second load starts again from the first dataset.
  LAsked = 0;
  // The handler's position had to go back to 0 as well: at 3 it would refuse at once and the load
  // would stop after 1 and 2.
  LAdapter.Open();
  EXPECT_EQ(ReadAll(LAdapter), (std::vector<int>{1, 2, 3, 4, 5}));
  // EndLoad makes the first dataset current and closes the third as Close does, but leaves the
  // first one open.
  LAdapter.EndLoad();
  EXPECT_EQ(LAdapter.DataSet(), LFirst.get());
  EXPECT_TRUE(LFirst->Active());
  EXPECT_FALSE(LThird->Active());
}

TEST(fcxDataSetTest, AFollowUpThatFailsToOpenPassesItsError) {
  auto LFirst = Numbers({1}, true);
  auto LSecond = Numbers({2}, false);
  rtl::TDBQuery LBroken;  // no connection: opening it fails
  std::vector<rtl::TDataSet*> LQueue{LSecond.get(), &LBroken};
  size_t LAsked = 0;
  TfcxDBDataSet LAdapter;
  LAdapter.SetDataSet(LFirst.get());
  LAdapter.SetUseMultiLoad(true);
  LAdapter.OnGetNextDataset = [&](TfcxDBDataSet*, rtl::TDataSet*& ADataSet) {
    if (LAsked == LQueue.size()) return false;
    ADataSet = LQueue[LAsked++];
    return true;
  };
  // No Open is needed, as the first dataset is already active; for the same reason it must still
  // be active at the end.
  LAdapter.First();
  ASSERT_FALSE(LAdapter.Eof());
  LAdapter.Next();
  ASSERT_FALSE(LAdapter.Eof());
  EXPECT_EQ(LAdapter.DataSet(), LSecond.get());
  LAdapter.Next();
  // Next merely passes the last row of the second dataset. Eof then asks for the follow-up, and
  // the failed open undoes the load before the error gets out: the second dataset is closed and
  // the first is current.
  EXPECT_THROW(LAdapter.Eof(), rtl::EDatabaseError);
  EXPECT_EQ(LAdapter.DataSet(), LFirst.get());
  EXPECT_FALSE(LSecond->Active());
  EXPECT_TRUE(LFirst->Active());
}

TEST(fcxDataSetTest, ADataSetThatGoesAwayIsForgotten) {
  auto LFirst = Numbers({1}, true);
  auto LSecond = Numbers({2}, false);
  TfcxDBDataSet LAdapter;
  // The adapter is given plain pointers to datasets owned by the test, so it has to learn of their
  // destruction or it would go on using freed memory.
  LAdapter.SetDataSet(LFirst.get());
  LAdapter.SetUseMultiLoad(true);
  bool LGiven = false;
  LAdapter.OnGetNextDataset = [&](TfcxDBDataSet*, rtl::TDataSet*& ADataSet) {
    if (LGiven) return false;
    LGiven = true;
    ADataSet = LSecond.get();
    return true;
  };
  LAdapter.First();
  LAdapter.Next();
  ASSERT_FALSE(LAdapter.Eof());
  LSecond.reset();  // the follow-up goes: the first is current again
  EXPECT_EQ(LAdapter.DataSet(), LFirst.get());
  LFirst.reset();
  EXPECT_EQ(LAdapter.DataSet(), nullptr);
  EXPECT_TRUE(LAdapter.Eof());
}

}  // namespace
