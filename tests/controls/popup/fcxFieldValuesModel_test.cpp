#include "controls/popup/fcxFieldValuesModel.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "cube_store/cube/fcxFields.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "cube_store/filter/fcxRange.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/controls/support/fcxTestSliceLayout.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

// Cities with one empty city; the kind splits them so that another field's filter can leave
// cities without records.
class fcxFieldValuesModelTest : public ::testing::Test {
 protected:
  fcxFieldValuesModelTest()
      : FCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("city", rtl::ftString, 20);
          AData.AddFieldDef("kind", rtl::ftString, 10);
          AData.AddFieldDef("qty", rtl::ftInteger);
          AData.CreateDataSet();
          AData.AppendRecord({"Oslo", "a", int32_t(1)});
          AData.AppendRecord({"Bergen", "a", int32_t(2)});
          AData.AppendRecord({"Tromsø", "b", int32_t(3)});
          AData.AppendRecord({rtl::Variant::Null(), "b", int32_t(4)});
          AData.AppendRecord({"Bodø", "a", int32_t(5)});
        }) {
    fcxLayOutTestSlice(FSlice, FCube.Cube(), {"city"}, {}, {{"qty", "qty", "", af_Sum}}, false);
  }
  TfcxSliceField* City() { return FSlice.GetSliceFieldByName("city"); }
  TfcxSliceField* Kind() { return FSlice.GetSliceFieldByName("kind"); }
  static QStringList Rows(const TfcxFieldValuesModel& AModel) {
    QStringList LRows;
    for (int R = 0; R < AModel.rowCount(); ++R)
      LRows << AModel.data(AModel.index(R), Qt::DisplayRole).toString();
    return LRows;
  }
  static QStringList Checked(const TfcxFieldValuesModel& AModel) {
    QStringList LRows;
    for (int R = 0; R < AModel.rowCount(); ++R)
      if (AModel.data(AModel.index(R), Qt::CheckStateRole).toInt() == Qt::Checked)
        LRows << AModel.data(AModel.index(R), Qt::DisplayRole).toString();
    return LRows;
  }
  std::string NullCaption() {
    return static_cast<TfcxCommonUVField&>(*FCube.Cube().Fields().GetItem(0)).NullStr();
  }

  TfcxMemTestCube FCube;
  TfcxSlice FSlice;
};

TEST_F(fcxFieldValuesModelTest, ListsTheValuesInTheFieldsOrderWithTheirCaptions) {
  TfcxFieldValuesModel LModel(*City());
  ASSERT_EQ(LModel.ValueCount(), 5);
  QStringList LExpected;
  for (int O = 0; O < City()->UVCount(); ++O)
    LExpected << QString::fromStdString(City()->GetUVCaption(City()->GetUVIndexByOrder(O)));
  EXPECT_EQ(Rows(LModel), LExpected);
  // The null value shows by the field's null caption; the texts keep their accents.
  EXPECT_TRUE(LExpected.contains(QString::fromStdString(NullCaption())));
  EXPECT_TRUE(LExpected.contains(QStringLiteral("Tromsø")));
  EXPECT_EQ(LModel.CheckedCount(), 5);
  EXPECT_FALSE(LModel.Modified());
}

// The search ignores case and accents stay significant; the commands act on the rows shown.
TEST_F(fcxFieldValuesModelTest, SearchNarrowsAndCommandsActOnTheRowsShown) {
  TfcxFieldValuesModel LModel(*City());
  const struct {
    QString Search;
    QStringList Rows;
  } Cases[] = {
      {"o", {"Bodø", "Oslo", "Tromsø"}},
      {"BO", {"Bodø"}},
      {"ø", {"Bodø", "Tromsø"}},
      {"x", {}},
  };
  for (const auto& C : Cases) {
    LModel.SetSearchText(C.Search);
    QStringList LRows = Rows(LModel);
    LRows.sort();
    EXPECT_EQ(LRows, C.Rows) << C.Search.toStdString();
  }
  LModel.SetSearchText("o");
  LModel.SetVisibleChecked(false);
  EXPECT_EQ(LModel.CheckedCount(), 2);
  LModel.SetSearchText("");
  QStringList LChecked = Checked(LModel);
  LChecked.sort();
  EXPECT_EQ(LChecked, (QStringList{"Bergen", QString::fromStdString(NullCaption())}));
  LModel.SetSearchText("b");
  LModel.InvertVisible();  // Bergen off, Bodø on
  LModel.SetSearchText("");
  LChecked = Checked(LModel);
  LChecked.sort();
  EXPECT_EQ(LChecked, (QStringList{"Bodø", QString::fromStdString(NullCaption())}));
  EXPECT_TRUE(LModel.Modified());
}

// A condition checks the values meeting it, shown or not; the null value meets none.
TEST_F(fcxFieldValuesModelTest, AConditionChecksTheValuesMeetingIt) {
  TfcxFieldValuesModel LModel(*City());
  LModel.SetSearchText("Oslo");
  TfcxRanges LRanges;
  TfcxRange& LRange = LRanges.Add();
  LRange.SetCompareObject(rcoText);
  LRange.SetTextCondition(rtcNotContains);
  LRange.SetText("o");
  LModel.CheckMatching(LRanges);
  LModel.SetSearchText("");
  EXPECT_EQ(Checked(LModel), QStringList{"Bergen"});
}

TEST_F(fcxFieldValuesModelTest, UnavailableValuesAreGreyedOrHidden) {
  Kind()->SetUVFilterOfValue(rtl::Variant("b"), false);
  TfcxFieldValuesModel LModel(*City());
  int LGrey = 0;
  for (int R = 0; R < LModel.rowCount(); ++R) {
    const QModelIndex LIndex = LModel.index(R);
    const bool LAvailable = LModel.data(LIndex, TfcxFieldValuesModel::AvailableRole).toBool();
    EXPECT_EQ(LModel.data(LIndex, Qt::ForegroundRole).isValid(), !LAvailable);
    LGrey += LAvailable ? 0 : 1;
  }
  EXPECT_EQ(LGrey, 2);  // Tromsø and the null city have only "b" records
  LModel.SetOnlyAvailable(true);
  QStringList LRows = Rows(LModel);
  LRows.sort();
  EXPECT_EQ(LRows, (QStringList{"Bergen", "Bodø", "Oslo"}));
}

TEST_F(fcxFieldValuesModelTest, SingleValueKeepsExactlyOneValue) {
  TfcxFieldValuesModel LModel(*City());
  LModel.SetSingleValue(true);
  EXPECT_EQ(LModel.CheckedCount(), 1);
  const int LOslo = Rows(LModel).indexOf("Oslo");
  LModel.ToggleRow(LOslo);
  EXPECT_EQ(Checked(LModel), QStringList{"Oslo"});
  LModel.ToggleRow(LOslo);  // a checked value stays checked
  LModel.SetVisibleChecked(false);
  EXPECT_EQ(Checked(LModel), QStringList{"Oslo"});
  LModel.ApplyTo(*City());
  EXPECT_EQ(City()->UVFilterType(), uvft_Single);
  EXPECT_EQ(QString::fromStdString(City()->GetUVCaption(City()->UVSingleIndex())), "Oslo");
  // Read back, the single-value filter shows as its one value.
  TfcxFieldValuesModel LAgain(*City());
  EXPECT_TRUE(LAgain.SingleValue());
  EXPECT_EQ(Checked(LAgain), QStringList{"Oslo"});
  EXPECT_FALSE(LAgain.Modified());
}

// Groups come first with their members below them, then the values outside every group; a
// header's check box stands for its members.
TEST_F(fcxFieldValuesModelTest, GroupsListTheirMembersUnderTheirHeader) {
  auto& LCity = static_cast<TfcxCommonUVField&>(*FCube.Cube().Fields().GetItem(0));
  LCity.SetCanGroup(true);
  TfcxCommonGroupManager& LGroups = LCity.UniqueValues()->GroupManager();
  const int LNorth = LGroups.CreateGroup("North").Index;
  LGroups.AddUVValueInGroup(rtl::Variant("Tromsø"), LNorth);
  LGroups.AddUVValueInGroup(rtl::Variant("Bodø"), LNorth);
  ASSERT_TRUE(City()->HasGroups());
  TfcxFieldValuesModel LModel(*City());
  QStringList LRows = Rows(LModel);
  ASSERT_EQ(LRows.size(), 6);
  EXPECT_EQ(LRows[0], "North");
  EXPECT_EQ(LModel.data(LModel.index(0), TfcxFieldValuesModel::UVIndexRole).toInt(), -1);
  EXPECT_EQ(LModel.data(LModel.index(1), TfcxFieldValuesModel::GroupRole).toInt(), LNorth);
  EXPECT_EQ(LModel.data(LModel.index(3), TfcxFieldValuesModel::GroupRole).toInt(), -1);
  QStringList LMembers{LRows[1], LRows[2]};
  LMembers.sort();
  EXPECT_EQ(LMembers, (QStringList{"Bodø", "Tromsø"}));
  // Unchecking one member greys the header; the header's toggle checks the group again.
  LModel.ToggleRow(1);
  EXPECT_EQ(LModel.data(LModel.index(0), Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  LModel.ToggleRow(0);
  EXPECT_EQ(LModel.data(LModel.index(0), Qt::CheckStateRole).toInt(), Qt::Checked);
  LModel.ToggleRow(0);
  EXPECT_EQ(LModel.CheckedCount(), 3);
  // A search on the group's caption keeps the group whole; one on a member keeps its header.
  LModel.SetSearchText("nor");
  EXPECT_EQ(LModel.rowCount(), 3);
  LModel.SetSearchText("tro");
  EXPECT_EQ(Rows(LModel), (QStringList{"North", "Tromsø"}));
  // Typing on narrows what the header's match had brought.
  LModel.SetSearchText("o");
  EXPECT_EQ(LModel.rowCount(), 4);  // North with both members, Oslo
  LModel.SetSearchText("ro");
  EXPECT_EQ(Rows(LModel), (QStringList{"North", "Tromsø"}));
  LModel.SetSearchText("oslo");
  EXPECT_EQ(Rows(LModel), QStringList{"Oslo"});
  // In single-value mode a header lets its whole group through, even when searched away.
  LModel.SetSearchText("tro");
  LModel.SetSingleValue(true);
  LModel.ToggleRow(0);
  EXPECT_EQ(LModel.CheckedCount(), 2);
  EXPECT_EQ(LModel.data(LModel.index(0), Qt::CheckStateRole).toInt(), Qt::Checked);
  LModel.ApplyTo(*City());
  EXPECT_EQ(City()->UVFilterType(), uvft_Set);
  EXPECT_EQ(City()->UVFilteredValuesCount(), 3);
  EXPECT_TRUE(City()->GetUVFilterOfValue(rtl::Variant("Bodø")));
  EXPECT_FALSE(LModel.Modified());
  // A value then replaces the group.
  LModel.ToggleRow(1);
  EXPECT_EQ(Checked(LModel), QStringList{"Tromsø"});
  EXPECT_EQ(LModel.data(LModel.index(0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(LModel.Modified());
}

}  // namespace
