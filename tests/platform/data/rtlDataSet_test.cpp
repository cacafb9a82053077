/*
 * Checks the cursor rules of TDataSet through a small descendant that stores no rows and works out
 * its values from a counter. The bool that DoOpen, DoFirst and DoNext return says whether there is
 * a current row, and the tests observe it through Eof. The fields hold no value either: they read
 * the owner's Row at the moment of the call, so moving the cursor changes what an already fetched
 * field returns.
 */
#include "platform/data/rtlDataSet.h"

#include <gtest/gtest.h>

#include "platform/base/rtlCollation.h"

namespace rtl {
namespace {

// Rows 1..FRows of one integer column; opening fails on request.
class TCountDataSet : public TDataSet {
 public:
  explicit TCountDataSet(int ARows) : FRows(ARows) {}
  // Close has to run here: once the base destructor runs, a virtual call no longer reaches this
  // class's DoClose.
  ~TCountDataSet() override { Close(); }

  bool FailOpen = false;
  int Closes = 0;
  int Row = 0;

 protected:
  class TCountField : public TField {
   public:
    TCountField(TCountDataSet& AOwner, std::string AName, int AIndex)
        : TField(AOwner, std::move(AName), ftInteger, 0, AIndex), FOwner(AOwner) {}

   protected:
    // Even rows are null, so three rows read as 1, null, 3.
    bool ReadIsNull() const override { return FOwner.Row % 2 == 0; }
    void ReadValue(Variant& AOut) const override {
      if (ReadIsNull()) {
        AOut.SetNull();
      } else {
        AOut = Variant(static_cast<int32_t>(FOwner.Row));
      }
    }

   private:
    TCountDataSet& FOwner;
  };

  bool DoOpen() override {
    // Thrown before anything is changed, so a failed open leaves the field list and Row as they
    // were.
    if (FailOpen) throw EDatabaseError("cannot open");
    // DoOpen runs again on a reopen; without clearing, "Number" and "Größe" would be added a
    // second time.
    ClearFields();
    AddField(std::make_unique<TCountField>(*this, "Number", 0));
    AddField(std::make_unique<TCountField>(*this, "Größe", 1));
    Row = 1;
    return FRows > 0;
  }
  bool DoFirst() override {
    Row = 1;
    return FRows > 0;
  }
  // With three rows, Row goes from 1 to 2 and 3, then to 4, which returns false.
  bool DoNext() override { return ++Row <= FRows; }
  void DoClose() override { ++Closes; }

 private:
  int FRows;
};

class rtlDataSet : public ::testing::Test {
 protected:
  void SetUp() override { SetCollationLocale("en_US"); }
};

TEST_F(rtlDataSet, WalksRowsAndReadsValues) {
  TCountDataSet ds(3);
  EXPECT_TRUE(ds.Eof());
  ds.Open();
  ASSERT_TRUE(ds.Active());
  std::vector<std::string> seen;
  Variant v;
  for (; !ds.Eof(); ds.Next()) {
    TField& f = ds.FieldByName("number");
    f.GetValue(v);
    seen.push_back(v.IsNull() ? "null" : v.AsString());
    EXPECT_EQ(f.IsNull(), v.IsNull());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "null", "3"}));
  ds.Next();  // at Eof: nothing
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Fields(0)->Value().IsNull());  // no current row
  TFieldCell atEnd;
  // Set to a kind other than fcNull, so that the check below proves GetCell wrote the cell.
  atEnd.Kind = TFieldCell::fcInt;
  EXPECT_TRUE(ds.Fields(0)->GetCell(atEnd));  // nor a cell: a null
  EXPECT_EQ(atEnd.Kind, TFieldCell::fcNull);
  ds.First();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.Fields(0)->Value().VarType(), varInteger);
  // A dataset that keeps no stored rows offers no column views and knows no row count, and its
  // fields give no cells.
  EXPECT_EQ(ds.Fields(0)->ColumnView().Kind, TColumnView::cvNone);
  TFieldCell cell;
  EXPECT_FALSE(ds.Fields(0)->GetCell(cell));
  EXPECT_EQ(ds.RowPosition(), -1);
  EXPECT_EQ(ds.RecordCount(), -1);
}

TEST_F(rtlDataSet, FieldLookupAndDescription) {
  TCountDataSet ds(1);
  ds.Open();
  EXPECT_EQ(ds.FindField("NUMBER"), ds.Fields(0));
  // Case is ignored beyond ASCII too: Ö matches ö.
  EXPECT_EQ(ds.FindField("GRÖßE"), ds.Fields(1));
  EXPECT_EQ(ds.FindField("Numbers"), nullptr);
  try {
    ds.FieldByName("Missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Missing' not found");
  }
  EXPECT_THROW(ds.Fields(2), EListError);
  EXPECT_THROW(ds.Fields(-1), EListError);
  TField& f = *ds.Fields(1);
  EXPECT_EQ(f.Index(), 1);
  EXPECT_EQ(f.DisplayLabel(), "Größe");
  f.SetDisplayLabel("Size");
  EXPECT_EQ(f.DisplayLabel(), "Size");
  // An empty label brings back the field name as the label.
  f.SetDisplayLabel("");
  EXPECT_EQ(f.DisplayLabel(), "Größe");
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(&f.DataSet(), &ds);
  EXPECT_EQ(ds.GetFieldNames(), (std::vector<std::string>{"Number", "Größe"}));
}

TEST_F(rtlDataSet, ClosedDatasetRefusesNavigationAndReads) {
  TCountDataSet ds(2);
  EXPECT_THROW(ds.First(), EDatabaseError);
  EXPECT_THROW(ds.Next(), EDatabaseError);
  ds.Open();
  TField* field = ds.Fields(0);
  ds.Close();
  EXPECT_EQ(ds.Closes, 1);
  ds.Close();  // closed already: nothing
  // The counter is raised in DoClose, so an unchanged 1 shows that the second Close did not reach
  // it.
  EXPECT_EQ(ds.Closes, 1);
  EXPECT_TRUE(ds.Eof());
  Variant v;
  EXPECT_THROW(field->GetValue(v), EDatabaseError);
  EXPECT_THROW(field->IsNull(), EDatabaseError);
  EXPECT_EQ(field->FieldName(), "Number");  // the description stays until the next Open
}

TEST_F(rtlDataSet, FailedOpenLeavesTheDatasetClosed) {
  TCountDataSet ds(2);
  ds.FailOpen = true;
  EXPECT_THROW(ds.SetActive(true), EDatabaseError);
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(ds.Eof());
  // The same object must open normally after a failed attempt.
  ds.FailOpen = false;
  ds.SetActive(true);
  EXPECT_TRUE(ds.Active());
  ds.SetActive(false);
  EXPECT_FALSE(ds.Active());
}

TEST_F(rtlDataSet, EmptyDatasetIsAtEofAfterOpen) {
  TCountDataSet ds(0);
  ds.Open();
  EXPECT_TRUE(ds.Eof());
  EXPECT_FALSE(ds.HasRecord());
  // DoOpen sets Row to 1 even with no rows, and ReadIsNull would call row 1 not null; the null
  // therefore comes from the missing record.
  EXPECT_TRUE(ds.Fields(0)->IsNull());
}

}  // namespace
}  // namespace rtl
