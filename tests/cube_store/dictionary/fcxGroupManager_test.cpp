#include "cube_store/dictionary/fcxGroupManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/filter/fcxRange.h"
#include "platform/base/rtlCollation.h"
#include "platform/xml/rpXML.h"
#include "tests/cube_store/support/fcxTestUVField.h"

namespace {

// A dictionary of texts ("" standing for the null value), loaded as after a data source load.
struct TDictionary {
  explicit TDictionary(const std::vector<std::string>& AValues) : Field(fcdt_String), Values(Field, nullptr, false) {
    rtl::SetCollationLocale("en_US");
    Values.SetLoading(true);
    for (const std::string& LValue : AValues) {
      TfcxCommonUV LEntry;
      Values.AddNewValue(LValue.empty() ? TfcxRawValue() : TfcxRawValue::OfText(LValue), LEntry);
    }
    Values.Sort(true);
    Values.SetIndex();
    Values.SetLoading(false);
    Values.ResetManagersAfterLoad();
  }
  TfcxCommonGroupManager& Groups() {
    Values.SetWithGroup(true);
    return Values.GroupManager();
  }
  int Position(const std::string& AValue) const {
    return Values.UVIndex(AValue.empty() ? rtl::Variant::Null() : rtl::Variant(AValue));
  }
  // "caption:member,member;..." over the groups listed, then "|" and the values in no group.
  std::string Layout() const {
    const TfcxCommonGroupManager& LGroups = Values.GroupManager();
    std::string LResult;
    for (int G = 0; G < LGroups.GroupCount(); ++G) {
      LResult += LGroups.Caption(G) + ":";
      for (int O = 0; O < LGroups.CountInGroup(G); ++O)
        LResult += (O ? "," : "") + LGroups.CaptionInGroup(G, O);
      LResult += ";";
    }
    LResult += "|";
    for (int O = 0; O < LGroups.CountInNonGroups(); ++O)
      LResult += (O ? "," : "") + LGroups.CaptionInNonGroups(O);
    return LResult;
  }
  TfcxTestUVField Field;
  TfcxBaseUniqueValues Values;
};

const std::vector<std::string> CCities = {"Oslo", "Bergen", "Rome", "Milan", "Paris"};

TEST(fcxGroupManagerTest, NamedGroupsAndTheOtherGroup) {
  TDictionary D(CCities);
  TfcxCommonGroupManager& G = D.Groups();
  EXPECT_EQ(G.GroupCount(), 0);
  EXPECT_FALSE(G.ExistsOther());
  EXPECT_EQ(G.CountInNonGroups(), 5);

  const int LNorth = G.CreateGroup("North").Index;
  for (const char* LCity : {"Oslo", "Bergen", "Paris"}) G.AddUVInGroup(D.Position(LCity), LNorth);
  EXPECT_EQ(G.CountInAllGroups(), 3);
  EXPECT_EQ(G.CountInNonGroups(), 2);
  EXPECT_EQ(D.Layout(), "North:Bergen,Oslo,Paris;|Milan,Rome");
  EXPECT_EQ(D.Values.GroupIndexOfUV(D.Position("Oslo")), LNorth);
  EXPECT_EQ(D.Values.GroupIndexOfUV(D.Position("Rome")), -1);

  // "Other" stays last: a group made after it goes before it.
  G.CreateOtherGroup();
  const int LSouth = G.CreateGroup("South").Index;
  EXPECT_EQ(LSouth, 1);
  EXPECT_EQ(G.OtherGroupIndex(), 2);
  G.AddUVInGroup(D.Position("Rome"), LSouth);
  EXPECT_EQ(D.Layout(), "North:Bergen,Oslo,Paris;South:Rome;Other:Milan;|");
  EXPECT_EQ(D.Values.GroupIndexOfUV(D.Position("Milan")), 2);
  G.RemoveUVFromGroup(D.Position("Paris"));
  EXPECT_EQ(D.Layout(), "North:Bergen,Oslo;South:Rome;Other:Milan,Paris;|");

  // The same caption finds the group; a caption differing in case makes another.
  EXPECT_EQ(G.CreateGroup("North").Index, LNorth);
  EXPECT_EQ(G.CreateGroup("north").Index, 2);
  EXPECT_EQ(G.GroupIndex("north"), 2);
  EXPECT_EQ(G.GroupCount(), 4);

  // A value already in "Other" stays; one of a named group cannot be moved there.
  G.AddUVInGroup(D.Position("Milan"), G.OtherGroupIndex());
  try {
    G.AddUVInGroup(D.Position("Oslo"), G.OtherGroupIndex());
    FAIL() << "a value moved into Other";
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 3);
  }

  // Deleting a named group returns its members to "Other"; deleting "Other" only hides it.
  G.DeleteGroup(LNorth);
  EXPECT_EQ(D.Layout(), "South:Rome;north:;Other:Bergen,Milan,Oslo,Paris;|");
  EXPECT_EQ(G.OtherGroupIndex(), 2);
  G.DeleteGroup(G.OtherGroupIndex());
  EXPECT_EQ(D.Layout(), "South:Rome;north:;|Bergen,Milan,Oslo,Paris");
}

TEST(fcxGroupManagerTest, GroupByRangeTakesTheMatchingValues) {
  TDictionary D({"", "Oslo", "Bergen", "Rome", "Milan", "Paris"});
  TfcxCommonGroupManager& G = D.Groups();
  const int LNorth = G.CreateGroup("North").Index;
  G.AddUVInGroup(D.Position("Oslo"), LNorth);
  G.AddUVInGroup(D.Position("Paris"), LNorth);
  G.CreateOtherGroup();
  // Texts holding an "o" in any case, or the null value.
  TfcxRanges LRanges;
  TfcxRange& LText = LRanges.Add();
  LText.SetCompareObject(rcoText);
  LText.SetText("O");
  LText.SetOperator(rboOr);
  LRanges.Add().SetCompareObject(rcoNull);

  // Oslo leaves North; the new group goes before "Other".
  const TfcxGroupValue& LGroup = G.CreateGroupByRange("With o", LRanges);
  EXPECT_EQ(LGroup.Index, 1);
  EXPECT_EQ(G.Caption(LGroup.Index), "With o");
  EXPECT_EQ(D.Layout(), "North:Paris;With o:Null,Oslo,Rome;Other:Bergen,Milan;|");
  EXPECT_EQ(G.CountInAllGroups(), 4);
  // The caption of an existing group fills that group.
  LText.SetText("an");
  EXPECT_EQ(&G.CreateGroupByRange("North", LRanges), &G.Group(LNorth));
  EXPECT_EQ(D.Layout(), "North:Null,Milan,Paris;With o:Oslo,Rome;Other:Bergen;|");

  // Naming "Other": its own values stay, a value of a named group is refused before any move.
  LRanges.Delete(1);
  LText.SetText("berg");
  EXPECT_TRUE(G.CreateGroupByRange("Other", LRanges).IsOther);
  LText.SetText("r");
  try {
    G.CreateGroupByRange("Other", LRanges);
    FAIL() << "a value moved into Other";
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 3);
  }
  EXPECT_EQ(D.Layout(), "North:Null,Milan,Paris;With o:Oslo,Rome;Other:Bergen;|");
}

TEST(fcxGroupManagerTest, MembersFollowInsertedAndDeletedValues) {
  TDictionary D({"b", "d"});
  TfcxCommonGroupManager& G = D.Groups();
  G.AddUVInGroup(D.Position("d"), G.CreateGroup("D").Index);
  TfcxCommonUV LEntry;
  int LPosition;
  const TfcxRawValue LNew = TfcxRawValue::OfText("c");
  ASSERT_FALSE(D.Values.FindUValue(LNew, LEntry, LPosition));
  D.Values.InsertUValue(LNew, LPosition);
  EXPECT_EQ(D.Layout(), "D:d;|b,c");
  D.Values.Delete(D.Position("b"));
  D.Values.SetIndex();
  EXPECT_EQ(D.Layout(), "D:d;|c");
}

TEST(fcxGroupManagerTest, BinaryBlockRoundTrip) {
  TDictionary D({"", "Oslo", "Rome"});
  TfcxCommonGroupManager& G = D.Groups();
  G.AddUVInGroup(D.Position(""), G.CreateGroup("Empty").Index);
  G.AddUVInGroup(D.Position("Rome"), G.CreateGroup("South").Index);
  G.SetOtherCaption("Rest");
  G.CreateOtherGroup();
  rtl::TMemoryStream LStream;
  D.Values.SaveToStream(LStream);
  LStream.SetPosition(0);
  TfcxTestUVField LField(fcdt_String);
  TfcxBaseUniqueValues LRead(LField, nullptr, false);
  LRead.LoadFromStream(LStream, 2, 1);
  const TfcxCommonGroupManager& R = LRead.GroupManager();
  // The groups and the other caption come back; the showing of "Other" does not.
  EXPECT_EQ(R.GroupCount(), 2);
  EXPECT_FALSE(R.ExistsOther());
  EXPECT_EQ(R.OtherCaption(), "Rest");
  EXPECT_EQ(LRead.GroupIndexOfUV(0), 0);
  EXPECT_EQ(LRead.GroupIndexOfUV(1), -1);
  EXPECT_EQ(LRead.GroupIndexOfUV(2), 1);
}

TEST(fcxGroupManagerTest, BadBlocksAreRefused) {
  // count, "Other" position, captions, member count, (position, group) pairs
  struct {
    const char* Name;
    std::vector<int32_t> Head;
    std::vector<int32_t> Tail;
  } const CBad[] = {
      {"negative count", {-1, -1}, {}},
      {"Other beyond the groups", {1, 3}, {0}},
      {"group index beyond the groups", {1, -1}, {1, 0, 7}},
      {"member in Other", {1, 0}, {1, 0, 0}},
      {"negative member", {1, -1}, {1, -4, 0}},
      {"short", {1, -1}, {2, 0, 0}},
  };
  for (const auto& C : CBad) {
    rtl::TMemoryStream LStream;
    for (const int32_t V : C.Head) LStream.WriteValue(V);
    if (C.Head[0] > 0) {
      LStream.WriteValue<uint16_t>(1);
      LStream.WriteValue<char>('G');
    }
    for (const int32_t V : C.Tail) LStream.WriteValue(V);
    LStream.SetPosition(0);
    EXPECT_THROW(TfcxCommonGroupManager::ReadBlock(LStream), EfcError) << C.Name;
  }
  // A member position beyond the values is refused when the block is applied.
  TDictionary D({"a"});
  TfcxGroupBlock LBlock;
  LBlock.Captions = {"G"};
  LBlock.Members = {{5, 0}};
  EXPECT_THROW(D.Groups().LoadBlock(LBlock), EfcError);
}

TEST(fcxGroupManagerTest, XMLRoundTripWithANullMember) {
  TDictionary D({"", "Oslo", "Bergen", "Rome"});
  TfcxCommonGroupManager& G = D.Groups();
  const int LNorth = G.CreateGroup("North").Index;
  G.AddUVInGroup(D.Position("Oslo"), LNorth);
  G.AddUVInGroup(D.Position(""), LNorth);
  G.CreateOtherGroup();
  TrpXMLItem LRoot("groups");
  D.Values.SaveGroupsToXML(LRoot, false);
  ASSERT_EQ(LRoot.Count(), 1);
  const TrpXMLItem& LField = LRoot.Items(0);
  EXPECT_EQ(LField.Name(), "Field");
  EXPECT_TRUE(LField.GetPropAsBoolean("ExistsOther"));
  EXPECT_EQ(LField.GetProp("fcxVarType"), "fcvtString");
  const TrpXMLItem& LGroups = LField.Items(LField.Count() - 1);
  ASSERT_EQ(LGroups.Count(), 2);
  EXPECT_EQ(LGroups.Items(0).GetProp("name"), "North");
  EXPECT_TRUE(LGroups.Items(0).Items(0).PropExists("nullvalue"));
  EXPECT_EQ(LGroups.Items(1).GetProp("name"), "Other");
  EXPECT_EQ(LGroups.Items(1).Count(), 0);

  // Read into a dictionary that lacks one member's value: that member is skipped.
  TDictionary R({"", "Bergen", "Rome"});
  R.Values.LoadGroupsFromXML(LField);
  EXPECT_EQ(R.Layout(), "North:Null;Other:Bergen,Rome;|");
  TfcxTestUVField LEmptyField(fcdt_String);
  TfcxBaseUniqueValues LEmpty(LEmptyField, nullptr, false);
  TrpXMLItem LNothing("groups");
  LEmpty.SaveGroupsToXML(LNothing, false);
  EXPECT_EQ(LNothing.Count(), 0);
}

}  // namespace
