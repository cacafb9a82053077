/*
 * Takes one TfcxDataSetSource through its whole use: choosing fields, testing them, reading a row,
 * and failing to open. The steps share LSource, LData and LMessage and build on each other, so
 * each check sees the field list and dataset left by the calls before it.
 */
#include "cube_store/fcxDataSetSource.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "platform/data/rtlMemDataSet.h"
#include "platform/db/rtlDBQuery.h"

namespace {

TEST(fcxDataSetSource, FieldsTestAndRows) {
  rtl::TMemDataSet LData;
  LData.AddFieldDef("name", rtl::ftString, 10);
  LData.AddFieldDef("note", rtl::ftMemo);
  LData.AddFieldDef("qty", rtl::ftInteger);
  LData.CreateDataSet();
  LData.AppendRecord({"a", "long text", int32_t(1)});
  // Closed on purpose: Close on the source is later expected to leave the dataset closed, as Open
  // found it.
  LData.Close();
  TfcxDataSetSource LSource(&LData);
  LSource.AddFields();  // memos are not loadable
  ASSERT_EQ(LSource.SourceFieldCount(), 2);
  EXPECT_EQ(LSource.SourceField(1)->CubeFieldName(), "qty");

  TfcxString LMessage;
  EXPECT_TRUE(LSource.Test(LMessage, false));
  // AddFields has already added "name", and names are matched without regard to case.
  LSource.AddField("NAME");
  EXPECT_FALSE(LSource.Test(LMessage, false));
  EXPECT_EQ(LMessage, "Duplicate Field Name: NAME;\r\n");
  LSource.DeleteFields();
  LSource.AddField("name");
  LSource.AddField("missing");
  EXPECT_FALSE(LSource.Test(LMessage, false));
  EXPECT_EQ(LMessage, "Field missing not exists in DataSet ;\r\n");
  // With true the missing field is tolerated, and the message of the previous call is cleared.
  EXPECT_TRUE(LSource.Test(LMessage, true));
  EXPECT_EQ(LMessage, "");
  LSource.InitFields(false);
  EXPECT_TRUE(LSource.SourceField(0)->Initialised());
  // The field the dataset lacks stays in the list uninitialised, and Open below succeeds all the
  // same.
  EXPECT_FALSE(LSource.SourceField(1)->Initialised());

  // Open opens the dataset it found closed and Close closes it again.
  ASSERT_TRUE(LSource.Open());
  EXPECT_EQ(LSource.OpenErrorMessage(), "");
  EXPECT_TRUE(LData.Active());
  LSource.First();
  ASSERT_FALSE(LSource.Eof());
  TfcxRawValue LRaw;
  EXPECT_TRUE(LSource.SourceField(0)->GetData(LRaw));
  EXPECT_EQ(LRaw.Text, "a");
  LSource.Next();
  // There is a single record, so one Next reaches the end.
  EXPECT_TRUE(LSource.Eof());
  LSource.Close();
  EXPECT_FALSE(LData.Active());

  // A failed open tells why: the dataset's error, or the missing dataset.
  rtl::TDBQuery LBroken;  // no connection
  std::string LExpected;
  try {
    LBroken.Open();
  } catch (const std::exception& E) {
    LExpected = E.what();
  }
  // Guards the comparison below: had Open not thrown, an empty text would be compared with the
  // source's message.
  ASSERT_FALSE(LExpected.empty());
  LSource.SetSourceDataSet(&LBroken);
  EXPECT_FALSE(LSource.Open());
  EXPECT_EQ(LSource.OpenErrorMessage(), LExpected);
  LSource.SetSourceDataSet(nullptr);
  EXPECT_FALSE(LSource.Open());
  // Replaces the error of the broken query, so the message belongs to the latest Open.
  EXPECT_EQ(LSource.OpenErrorMessage(), "Main DataSet is not assigned;\r\n");
  EXPECT_EQ(LSource.DataSet(), nullptr);
  EXPECT_FALSE(LSource.Test(LMessage, false));
  EXPECT_EQ(LMessage, "Main DataSet is not assigned;\r\n");
}

}  // namespace
