/*
 * Checks how the fields of a data source get their properties class, names, options, split paths
 * and bound rows. The fixture puts two one-row datasets behind adapters and gives the main adapter
 * to the data source. Tests add top-level fields through Fields() and attributes through the split
 * property of a master. The type is set first, since it decides which properties and data field
 * classes the later casts may name. InitField on a master then runs down its attributes, after
 * which the raw values of the current rows can be read.
 */
#include "cube_store/source/fcxSourceField.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlExceptions.h"
#include "platform/data/rtlMemDataSet.h"

namespace {

// Every test starts from one order whose CustId 2 matches the Id 2 of the single customer, so a
// lookup joined on these columns has exactly one row to find, Oslo.
class fcxSourceFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    // The locale is set explicitly so that text comparison does not follow the locale of the
    // machine.
    rtl::SetCollationLocale("en_US");
    FOrders.AddFieldDef("CustId", rtl::ftInteger);
    FOrders.AddFieldDef("Amount", rtl::ftFloat);
    FOrders.CreateDataSet();
    FOrders.AppendRecord({int32_t(2), 9.5});
    FCustomers.AddFieldDef("Id", rtl::ftInteger);
    FCustomers.AddFieldDef("City", rtl::ftString, 20);
    FCustomers.CreateDataSet();
    FCustomers.AppendRecord({int32_t(2), "Oslo"});
    FMain.SetDataSet(&FOrders);
    FLookup.SetDataSet(&FCustomers);
    // Only the main adapter is given to the data source; the lookup adapter reaches a field solely
    // through the SetDataSet call in AddAttribute.
    FSource.SetDataSet(&FMain);
  }

  // A top-level reference field on AColumn.
  TfcxSourceField& AddReference(const char* AColumn) {
    TfcxSourceField& LField = FSource.Fields().Add();
    // A new field is a custom one, so the type must be set before the cast below; otherwise the
    // static_cast would name a class the object does not have.
    LField.SetSourceFieldType(fcxsft_Reference);
    static_cast<TfcxReferenceSourceFieldProperties&>(LField.SourceFieldProperties())
        .DataField()
        .SetDataFieldName(AColumn);
    return LField;
  }
  // A reference attribute of AMaster on AColumn of AAdapter, joined by AKey.
  static TfcxSourceField& AddAttribute(TfcxSourceField& AMaster, TfcxDataSet* AAdapter,
                                       const char* AKey, const char* AColumn) {
    // Attributes hang from the split property of the master's properties, which is what makes the
    // new field not top-level.
    TfcxSourceField& LField = AMaster.SourceFieldProperties().SplitProperty().Attributes().Add();
    LField.SetSourceFieldType(fcxsft_Reference);
    // A reference below a master has another properties class than a top-level reference, so this
    // cast differs from the one in AddReference and again depends on the type set just before.
    auto& LProperties =
        static_cast<TfcxReferenceAttributeSFProperties&>(LField.SourceFieldProperties());
    LProperties.SetDataSet(AAdapter);
    // AKey may be empty when AAdapter is the main one, because then the value comes from the same
    // row and nothing has to be looked up.
    LProperties.IdField().SetDataFieldName(AKey);
    LProperties.DataField().SetDataFieldName(AColumn);
    return LField;
  }

  // Members are destroyed in reverse order, so the source goes before the adapters it points to,
  // and these go before their datasets.
  rtl::TMemDataSet FOrders;
  rtl::TMemDataSet FCustomers;
  TfcxDBDataSet FMain;
  TfcxDBDataSet FLookup;
  TfcxDataSource FSource;
};

// Runs a table of type changes over one top-level field and one attribute. The same two fields
// serve all rows, so a row also tests the change from the type that the row before it left.
TEST_F(fcxSourceFieldTest, TheKindDecidesThePropertiesClass) {
  TfcxSourceField& LTop = FSource.Fields().Add();
  TfcxSourceField& LMaster = FSource.Fields().Add();
  TfcxSourceField& LBelow = LMaster.SourceFieldProperties().SplitProperty().Attributes().Add();
  EXPECT_TRUE(LTop.IsTopLevel());
  EXPECT_FALSE(LBelow.IsTopLevel());
  EXPECT_EQ(LBelow.Collection().MasterField(), &LMaster);
  EXPECT_EQ(LBelow.DataSource(), &FSource);
  // Result differs from Set where the kind does not fit the level: a top-level field asked for
  // Date or Time becomes Reference, while an attribute keeps both. The second custom row checks
  // the way back from reference properties.
  const struct {
    bool Top;
    TfcxAttributeType Set;
    TfcxAttributeType Result;
    const std::type_info& Properties;
    const std::type_info& DataField;
  } LCases[] = {
      {true, fcxsft_Custom, fcxsft_Custom, typeid(TfcxCustomSourceFieldProperties),
       typeid(TfcxMainCustomDataField)},
      {true, fcxsft_Reference, fcxsft_Reference, typeid(TfcxReferenceSourceFieldProperties),
       typeid(TfcxMainReferenceDataField)},
      {true, fcxsft_Date, fcxsft_Reference, typeid(TfcxReferenceSourceFieldProperties),
       typeid(TfcxMainReferenceDataField)},
      {true, fcxsft_Time, fcxsft_Reference, typeid(TfcxReferenceSourceFieldProperties),
       typeid(TfcxMainReferenceDataField)},
      {true, fcxsft_Custom, fcxsft_Custom, typeid(TfcxCustomSourceFieldProperties),
       typeid(TfcxMainCustomDataField)},
      {false, fcxsft_Reference, fcxsft_Reference, typeid(TfcxReferenceAttributeSFProperties),
       typeid(TfcxMainReferenceDataField)},
      {false, fcxsft_Date, fcxsft_Date, typeid(TfcxDateSourceFieldProperties),
       typeid(TfcxMainDateDataField)},
      {false, fcxsft_Time, fcxsft_Time, typeid(TfcxTimeSourceFieldProperties),
       typeid(TfcxMainTimeDataField)},
  };
  for (const auto& LCase : LCases) {
    TfcxSourceField& LField = LCase.Top ? LTop : LBelow;
    // The properties are fetched again after this call because another type brings an object of
    // another class; a reference taken earlier would not describe the field any more.
    LField.SetSourceFieldType(LCase.Set);
    EXPECT_EQ(LField.SourceFieldType(), LCase.Result);
    // With a polymorphic class, typeid of a reference gives the type of the actual object, so this
    // tells the derived properties classes apart.
    EXPECT_EQ(typeid(LField.SourceFieldProperties()), LCase.Properties);
    EXPECT_EQ(typeid(LField.GetDataField()), LCase.DataField);
    // Compares addresses: the field's data field must be the very object its properties hold, not
    // an equal one.
    EXPECT_EQ(&LField.GetDataField(), &LField.SourceFieldProperties().DataField());
  }
}

// A reference field is named after its data column, and the custom, date and time fields here
// after their cube field. The type follows in brackets in the display name.
TEST_F(fcxSourceFieldTest, NamesAndDisplayNames) {
  TfcxSourceField& LAmount = AddReference("Amount");
  TfcxSourceField& LBonus = FSource.Fields().Add();
  LBonus.GetDataField().SetCubeFieldName("Bonus");
  TfcxSourceField& LDay = LAmount.SourceFieldProperties().SplitProperty().Attributes().Add();
  LDay.SetSourceFieldType(fcxsft_Date);
  LDay.GetDataField().SetCubeFieldName("Day");
  TfcxSourceField& LHour = LAmount.SourceFieldProperties().SplitProperty().Attributes().Add();
  LHour.SetSourceFieldType(fcxsft_Time);
  LHour.GetDataField().SetCubeFieldName("Hour");
  LAmount.GetDataField().SetCubeFieldName("Sum");  // the source field name stays the column's
  EXPECT_EQ(LAmount.DisplayName(), "Amount (Reference)");
  EXPECT_EQ(LBonus.DisplayName(), "Bonus (Custom)");
  EXPECT_EQ(LDay.DisplayName(), "Day (Date)");
  EXPECT_EQ(LHour.DisplayName(), "Hour (Time)");

  // Lookup ignores case and uses the same name as the display name does. That is why Sum, only the
  // cube field name of a reference, finds nothing.
  EXPECT_EQ(FSource.Fields().GetFieldByName("AMOUNT"), &LAmount);
  EXPECT_EQ(FSource.Fields().GetFieldByName("bonus"), &LBonus);
  EXPECT_EQ(FSource.Fields().GetFieldByName("Sum"), nullptr);
  EXPECT_EQ(LAmount.Attribute(1), &LHour);
  // Two top-level fields exist, so 2 is the first index past the end; the attributes Day and Hour
  // do not count here.
  EXPECT_THROW(FSource.Fields().Items(2), rtl::EListError);
  EXPECT_THROW(FSource.Fields().Delete(-1), rtl::EListError);
  // Removing the first field moves Bonus from index 1 to 0, but its object stays where it was, so
  // LBonus remains usable.
  FSource.Fields().Delete(0);
  EXPECT_EQ(&FSource.Fields().Items(0), &LBonus);
}

// Saving is optional for a custom field and off at first, while a reference field is saved
// whatever is set.
TEST_F(fcxSourceFieldTest, OptionsOfThePropertiesKinds) {
  TfcxSourceField& LCustom = FSource.Fields().Add();
  EXPECT_FALSE(LCustom.Saved());
  LCustom.SourceFieldProperties().SetSaved(true);
  EXPECT_TRUE(LCustom.Saved());
  EXPECT_FALSE(LCustom.CalculateAfterAll());
  // The cast holds because the field still has its initial custom type.
  static_cast<TfcxCustomSourceFieldProperties&>(LCustom.SourceFieldProperties())
      .SetCalculateAfterAll(true);
  EXPECT_TRUE(LCustom.CalculateAfterAll());
  EXPECT_EQ(LCustom.ReferenceDataSet(), nullptr);

  TfcxSourceField& LReference = AddReference("Amount");
  EXPECT_TRUE(LReference.Saved());
  LReference.SourceFieldProperties().SetSaved(false);  // fixed
  EXPECT_TRUE(LReference.Saved());
  // AddReference sets no dataset; a top-level reference reports the main adapter of its data
  // source.
  EXPECT_EQ(LReference.ReferenceDataSet(), &FMain);
  EXPECT_FALSE(LReference.LoadAllValues());
  LReference.SourceFieldProperties().SetWithCustomCaption(true);
  LReference.SourceFieldProperties().SetCaptionSourceAttribute("City");
  LReference.SourceFieldProperties().SetOrderSourceAttribute("Rank");
  EXPECT_TRUE(LReference.WithCustomCaption());
  EXPECT_EQ(LReference.CaptionSourceAttribute(), "City");
  EXPECT_EQ(LReference.OrderSourceAttribute(), "Rank");
  // The type comes from the column: Amount was defined as ftFloat, which gives fcdt_Double for
  // both the cube field and its values.
  EXPECT_EQ(LReference.CubeFieldType(), fcdt_Double);
  EXPECT_EQ(LReference.ValueDataType(), fcdt_Double);

  TfcxSourceField& LCity = AddAttribute(LReference, &FLookup, "Id", "City");
  EXPECT_EQ(LCity.ReferenceDataSet(), &FLookup);
  static_cast<TfcxMainReferenceDataField&>(LCity.GetDataField()).SetLoadAllValues(true);
  EXPECT_TRUE(LCity.LoadAllValues());
  // Lookup rows are reported only for the attribute, which reads another adapter than the main
  // one; a field on the main rows gives null.
  EXPECT_EQ(LCity.LookupRows(), &FLookup);
  EXPECT_EQ(LReference.LookupRows(), nullptr);
}

// The None member is dropped by the setters of both the source and the split property, so readers
// of these sets need not filter it out.
TEST_F(fcxSourceFieldTest, SplitPathsStartAsTheDefaultsWithoutNone) {
  FSource.SetDefaultDateSplitPaths({odt_None, odt_Year, odt_Month});
  FSource.SetDefaultTimeSplitPaths({ott_None, ott_Hour});
  EXPECT_EQ(FSource.DefaultDateSplitPaths(), (TfcxDateTypes{odt_Year, odt_Month}));
  EXPECT_EQ(FSource.DefaultTimeSplitPaths(), (TfcxTimeTypes{ott_Hour}));
  // The field is added after the defaults were set and takes them from the source at its first
  // reading.
  TfcxSourceField& LField = FSource.Fields().Add();
  EXPECT_EQ(LField.DateSplitPaths(), (TfcxDateTypes{odt_Year, odt_Month}));
  EXPECT_EQ(LField.TimeSplitPaths(), (TfcxTimeTypes{ott_Hour}));
  TfcxSplitProperty& LSplit = LField.SourceFieldProperties().SplitProperty();
  EXPECT_EQ(LSplit.ParentComponent(), &FSource);
  // Paths set on the field replace the inherited ones instead of adding to them: Year and Month
  // are gone and Quarter alone remains. A set holding just None ends up empty.
  LSplit.SetDateSplitPaths({odt_None, odt_Quarter});
  LSplit.SetTimeSplitPaths({ott_None});
  EXPECT_EQ(LField.DateSplitPaths(), (TfcxDateTypes{odt_Quarter}));
  EXPECT_TRUE(LField.TimeSplitPaths().Empty());
}

// Covers a usable lookup, a lookup whose key column does not exist, an attribute on the main rows
// without a key, and a master whose own column is unknown.
TEST_F(fcxSourceFieldTest, InitFieldRunsDownTheAttributes) {
  TfcxSourceField& LCust = AddReference("CustId");
  TfcxSourceField& LCity = AddAttribute(LCust, &FLookup, "Id", "City");
  TfcxSourceField& LNoKey = AddAttribute(LCust, &FLookup, "Nope", "City");
  TfcxSourceField& LSameRows = AddAttribute(LCust, &FMain, "", "Amount");
  // The result speaks for the master alone: it is true although the attribute LNoKey cannot be
  // bound.
  ASSERT_TRUE(LCust.SourceFieldProperties().InitField());
  EXPECT_TRUE(LCity.Initialised());
  // A lookup adapter without the key column is skipped; the main rows need no key.
  EXPECT_FALSE(LNoKey.Initialised());
  EXPECT_TRUE(LSameRows.Initialised());

  TfcxRawValue LRaw;
  // The raw value carries an integer in Int and a string in Text, so the type decides which member
  // to read. The key is 2 and the looked-up text is Oslo.
  ASSERT_TRUE(LCity.GetIdData(LRaw));
  EXPECT_EQ(LRaw.Int, 2);
  EXPECT_EQ(LCity.IdValueDataType(), fcdt_Integer);
  ASSERT_TRUE(LCity.GetData(LRaw));
  EXPECT_EQ(LRaw.Text, "Oslo");
  // A field without an id column has no id to give: the read returns false and the type is
  // fcdt_NotImplemented.
  EXPECT_FALSE(LCust.GetIdData(LRaw));
  EXPECT_EQ(LCust.IdValueDataType(), fcdt_NotImplemented);

  // A master that cannot be read does not initialise its attributes.
  TfcxSourceField& LGone = AddReference("Gone");
  TfcxSourceField& LGoneCity = AddAttribute(LGone, &FLookup, "Id", "City");
  // Both columns of this attribute exist, so it could be bound by itself. Unbinding it first makes
  // the last check show that the failed master did not bind it again.
  static_cast<TfcxReferenceDataField&>(LGoneCity.GetDataField()).Unbind();
  EXPECT_FALSE(LGone.SourceFieldProperties().InitField());
  EXPECT_FALSE(LGoneCity.Initialised());
}

}  // namespace
