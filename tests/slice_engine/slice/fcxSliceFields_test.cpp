/*
 * Covers the field list of a slice: how it mirrors the cube's fields, sorts and finds them,
 * arranges them in a tree and goes through XML. GetItem goes by the position in the list, while
 * GetItemsByOrder reads through the order chosen on the slice, so the order tests use a helper
 * built on the latter. The XML tests save a list that was set up, load the text into a slice on a
 * second cube and compare, then feed in elements that have to be ignored.
 */
#include "slice_engine/slice/fcxSliceFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/format/fcxFormats.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

using Names = std::vector<std::string>;

Names InOrder(const TfcxSliceFields& AFields) {
  Names LNames;
  for (int I = 0; I < AFields.Count(); ++I)
    LNames.push_back(AFields.GetItemsByOrder(I)->FieldName());
  return LNames;
}

class fcxSliceFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override { FSlice.SetCube(&FCube.Cube()); }
  TfcxSliceFields& Fields() { return FSlice.SliceFields(); }

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

TEST_F(fcxSliceFieldsTest, OneSliceFieldPerCubeFieldInCubeOrder) {
  ASSERT_EQ(Fields().Count(), 5);
  for (int I = 0; I < 5; ++I) {
    auto* LField = dynamic_cast<TfcxCommonUVSliceCubeField*>(Fields().GetItem(I));
    ASSERT_NE(LField, nullptr);
    EXPECT_EQ(LField->CubeField(), FCube.Cube().Fields().GetItem(I));
    EXPECT_EQ(Fields().IndexOfCubeField(LField->CubeField()), I);
    EXPECT_EQ(Fields().GetItemByCubeField(LField->CubeField()), LField);
  }
  EXPECT_EQ(Fields().IndexOfCubeField(nullptr), -1);
  EXPECT_EQ(Fields().GetItemByCubeField(nullptr), nullptr);
}

TEST_F(fcxSliceFieldsTest, TheFieldOrder) {
  const struct {
    const char* Name;
    TfcxFieldsOrder Order;
    bool WithHandler;
    Names Expected;
  } LCases[] = {
      {"data set", fcfloByDataSet, false, {"region", "product", "qty", "price", "year"}},
      {"field name", fcfloByFieldName, false, {"price", "product", "qty", "region", "year"}},
      {"caption", fcfloByFieldDisplayLabel, false, {"year", "price", "product", "qty", "region"}},
      {"custom without handler", fcfloCustom, false, {"region", "product", "qty", "price", "year"}},
      {"custom", fcfloCustom, true, {"year", "region", "qty", "product", "price"}},
  };
  // With this caption year comes first among captions and last among field names, so the two sorts
  // cannot be mistaken for each other.
  FSlice.GetSliceFieldByName("year")->SetCaption("Annual");
  for (const auto& C : LCases) {
    // Cleared in each round so that the case without a handler really has none; custom order then
    // falls back to the data-set order.
    FSlice.OnFieldsListSortCompare = nullptr;
    if (C.WithHandler)
      FSlice.OnFieldsListSortCompare = [](const TfcxString& A, const TfcxString& B) {
        // The swapped arguments turn the comparison round, which gives a descending order that
        // none of the other cases produces.
        return fcxCompareText(B, A);
      };
    // Through another order, so that the order asked for is applied anew.
    FSlice.SetFieldsOrder(C.Order == fcfloByDataSet ? fcfloByFieldName : fcfloByDataSet);
    FSlice.SetFieldsOrder(C.Order);
    EXPECT_EQ(InOrder(Fields()), C.Expected) << C.Name;
  }
}

TEST_F(fcxSliceFieldsTest, LookupsIgnoreCase) {
  EXPECT_EQ(Fields().IndexOfField("QTY"), 2);
  EXPECT_EQ(Fields().IndexOfField("nothing"), -1);
  int LIndex = 0;
  EXPECT_TRUE(Fields().Find("Price", LIndex));
  EXPECT_EQ(LIndex, 3);
  EXPECT_FALSE(Fields().Find("", LIndex));
  // A failed Find overwrites the index with -1, so the 3 found before does not linger.
  EXPECT_EQ(LIndex, -1);
  EXPECT_EQ(Fields().GetItemByName("YEAR"), Fields().GetItem(4));
  FSlice.GetSliceFieldByName("qty")->SetCaption("Amount");
  EXPECT_EQ(Fields().GetItemByCaption("amount"), Fields().GetItem(2));
  // The field name is still qty, but a caption search goes by the current caption and no longer
  // finds it.
  EXPECT_EQ(Fields().GetItemByCaption("qty"), nullptr);
  EXPECT_THROW(Fields().GetItem(5), rtl::EListError);
}

TEST_F(fcxSliceFieldsTest, DeleteCubeField) {
  // Deleting takes the field out of the slice's list alone; the cube keeps its own, which is why
  // LQty can be used again afterwards, and a second delete has to change nothing.
  const TfcxCommonField* LQty = FCube.Cube().Fields().GetItem(2);
  Fields().DeleteCubeField(LQty);
  EXPECT_EQ(Fields().Count(), 4);
  EXPECT_EQ(Fields().IndexOfCubeField(LQty), -1);
  Fields().DeleteCubeField(LQty);
  EXPECT_EQ(Fields().Count(), 4);
  EXPECT_THROW(Fields().AddCubeField(nullptr), std::invalid_argument);
}

TEST_F(fcxSliceFieldsTest, TheTreeHasAFieldPerNodeInListOrder) {
  auto LTree = Fields().BuildTree();
  Names LNames;
  for (auto* LNode = LTree->First(); LNode != nullptr; LNode = LNode->NextSibling) {
    EXPECT_EQ(LNode->FirstChild, nullptr);  // top-level fields have no master
    LNames.push_back(LNode->Data->FieldName());
  }
  EXPECT_EQ(LNames, (Names{"region", "product", "qty", "price", "year"}));
}

TEST(fcxSliceFieldsSubFieldTest, SubFieldsFollowTheirMasterAndHangUnderIt) {
  TfcxSliceTestCube LCube;
  // The attribute zone is added to field 0, so in data-set order it comes right behind region and
  // ahead of product, while the tree puts it below region.
  LCube.AddAttribute(0, "zone");
  TfcxSlice LSlice;
  LSlice.SetFieldsOrder(fcfloByDataSet);
  LSlice.SetCube(&LCube.Cube());
  TfcxSliceFields& LFields = LSlice.SliceFields();
  EXPECT_EQ(InOrder(LFields), (Names{"region", "zone", "product", "qty", "price", "year"}));
  auto* LZone = dynamic_cast<TfcxSliceAttributeCubeField*>(LFields.GetItem(1));
  ASSERT_NE(LZone, nullptr);
  EXPECT_EQ(LZone->AttributeName(), "zone");
  auto LTree = LFields.BuildTree();
  auto* LRegion = LTree->First();
  ASSERT_NE(LRegion, nullptr);
  EXPECT_EQ(LRegion->Data->FieldName(), "region");
  ASSERT_NE(LRegion->FirstChild, nullptr);
  EXPECT_EQ(LRegion->FirstChild->Data, LZone);
  EXPECT_EQ(LRegion->NextSibling->Data->FieldName(), "product");
}

TEST_F(fcxSliceFieldsTest, TheFieldsElementRoundTrips) {
  TfcxSliceField* LRegion = FSlice.GetSliceFieldByName("region");
  TfcxSliceField* LPrice = FSlice.GetSliceFieldByName("price");
  // The markup characters show that the caption is escaped on writing and restored on reading.
  LRegion->SetCaption("Area <north & south>");
  LRegion->SetWidth(140);
  LRegion->SetHeight(30);
  LRegion->SetPopupWidth(222);
  LRegion->SetPopupShowAvailable(true);
  LRegion->StoreCollapsed(true, true);
  TfcxFormat LFormat;
  LFormat.TypeFormat().SetKind(fkNumeric);
  LFormat.TypeFormat().SetFormatStr("%2.3n");
  LPrice->SetDisplayFormat(LFormat);
  ASSERT_TRUE(LPrice->HasOwnDisplayFormat());

  TrpXMLDocument LDocument;
  Fields().SaveToXML(LDocument.Root());
  EXPECT_EQ(LDocument.Root().Name(), "fields");
  ASSERT_EQ(LDocument.Root().Count(), 5);
  const TrpXMLItem& LItem = LDocument.Root().Items(0);
  EXPECT_EQ(LItem.GetProp("name"), "region");
  EXPECT_EQ(LItem.GetProp("caption"), "Area <north & south>");
  EXPECT_EQ(LDocument.Root().Items(1).GetProp("caption"), "product");
  // Price was given a format of its own and region was not, so Find gives 0, the first child, for
  // price and -1 for region.
  EXPECT_EQ(LDocument.Root().Items(3).Find("display_format"), 0);
  EXPECT_EQ(LDocument.Root().Items(0).Find("display_format"), -1);

  // Read back through text by a slice on another cube of the same fields.
  TrpXMLDocument LRead;
  LRead.LoadFromString(LDocument.SaveToString());
  TfcxSliceTestCube LOtherCube;
  TfcxSlice LOther;
  LOther.SetCube(&LOtherCube.Cube());
  LOther.SliceFields().LoadFromXML(LRead.Root());
  TfcxSliceField* LRegion2 = LOther.GetSliceFieldByName("region");
  EXPECT_EQ(LRegion2->Caption(), "Area <north & south>");
  EXPECT_EQ(LRegion2->Width(), 140);
  EXPECT_EQ(LRegion2->Height(), 30);
  EXPECT_EQ(LRegion2->PopupWidth(), 222);
  EXPECT_TRUE(LRegion2->PopupShowAvailable());
  EXPECT_TRUE(LRegion2->Collapsed());
  EXPECT_TRUE(LRegion2->CollapsedSubGroup());
  TfcxSliceField* LPrice2 = LOther.GetSliceFieldByName("price");
  ASSERT_TRUE(LPrice2->HasOwnDisplayFormat());
  EXPECT_TRUE(LPrice2->DisplayFormat()->IsEqual(LPrice->DisplayFormat()));
  EXPECT_EQ(LOther.GetSliceFieldByName("qty")->Caption(), "qty");
  TrpXMLDocument LAgain;
  LOther.SliceFields().SaveToXML(LAgain.Root());
  // Saving the loaded list again and comparing the texts also catches differences in written
  // values that the single checks above leave out.
  EXPECT_EQ(LAgain.SaveToString(), LDocument.SaveToString());
}

TEST_F(fcxSliceFieldsTest, ReadingSkipsWhatItDoesNotKnow) {
  TfcxSliceField* LQty = FSlice.GetSliceFieldByName("qty");
  LQty->StoreCollapsed(true, false);
  LQty->SetWidth(77);
  TrpXMLDocument LDocument;
  LDocument.LoadFromString(
      "<fields>"
      "<field name=\"nowhere\" caption=\"x\"/>"
      "<field name=\"QTY\" caption=\"Amount\"/>"
      "<other name=\"price\" caption=\"never\"/>"
      "</fields>");
  const std::string LBefore = LDocument.SaveToString();
  // The unknown field name and the unknown element have to be skipped without an error, while QTY
  // still finds qty in spite of its case.
  Fields().LoadFromXML(LDocument.Root());
  // Loading must not change the item it reads.
  EXPECT_EQ(LDocument.SaveToString(), LBefore);
  EXPECT_EQ(LQty->Caption(), "Amount");
  // Attributes that are missing keep what the field had.
  EXPECT_TRUE(LQty->Collapsed());
  EXPECT_EQ(LQty->Width(), 77);
  EXPECT_EQ(FSlice.GetSliceFieldByName("price")->Caption(), "price");
  TrpXMLDocument LWrongRoot;
  LWrongRoot.LoadFromString("<slice><field name=\"qty\" caption=\"No\"/></slice>");
  // A root that is not named fields is passed over whole, though its child would fit, so the
  // caption stays Amount.
  Fields().LoadFromXML(LWrongRoot.Root());
  EXPECT_EQ(LQty->Caption(), "Amount");
}

}  // namespace
