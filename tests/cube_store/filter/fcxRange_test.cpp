/*
 * Checks single ranges, which test a variant against a value, text, date or null condition, and
 * lists that chain ranges with and/or operators into one answer. A table of settings and probes
 * covers matching, and further tests cover change events, deletion, copying, display text and XML.
 * Changes made to a range also reach the list that holds it, and BeginUpdate and EndUpdate on
 * either one merge several changes into a single event.
 */
#include "cube_store/filter/fcxRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlSqlTimeStamp.h"
#include "platform/xml/rpXML.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of settings for a new range, plus a probe and the expected answer. All settings are
// applied even when the compare object ignores them, so 0, rtcContains and "" often just fill a
// column.
struct TMatchCase {
  const char* Name;
  TfcxRangeCompareObject Object;
  TfcxRangeValueCondition Value;
  double Low, High;
  TfcxRangeTextCondition TextCondition;
  const char* Text;
  bool IgnoreCase;
  // A variant keeps the type of the literal, which matters: the text "5" fails a value range that
  // a number passes.
  rtl::Variant Probe;
  bool Expected;
};

TEST(fcxRangeTest, MatchTable) {
  const rtl::Variant LNoon = rtl::Variant::FromDate(45000.5);
  // Between includes its ends and beyond is its opposite: for 1 to 5, beyond accepts 0 and 6 but
  // not 1 or 5. Conditions with one operand use the low bound, so the high bound of 0 has no
  // effect there. Dates compare by whole day: 45000.5 equals 45000.9 but not 45001.1, and noon on
  // 45000 lies between 44999 and 45000.2 although 45000.5 is the larger number.
  const std::vector<TMatchCase> LCases = {
      {"default, a number", rcoValue, rvcBetween, -kInf, kInf, rtcContains, "", true, 1e300, true},
      {"default, empty is 0", rcoValue, rvcBetween, -kInf, kInf, rtcContains, "", true,
       rtl::Variant(), true},
      {"default, null is 0", rcoValue, rvcBetween, 1, 2, rtcContains, "", true,
       rtl::Variant::Null(), false},
      {"default, a text never", rcoValue, rvcBetween, -kInf, kInf, rtcContains, "", true, "5",
       false},
      {"beyond 0", rcoValue, rvcBeyond, 1, 5, rtcContains, "", true, 0, true},
      {"beyond 1", rcoValue, rvcBeyond, 1, 5, rtcContains, "", true, 1, false},
      {"beyond 5", rcoValue, rvcBeyond, 1, 5, rtcContains, "", true, 5, false},
      {"beyond 6", rcoValue, rvcBeyond, 1, 5, rtcContains, "", true, 6, true},
      {"equal", rcoValue, rvcEqual, 2.5, 0, rtcContains, "", true, 2.5, true},
      {"not equal", rcoValue, rvcNotEqual, 2.5, 0, rtcContains, "", true, 2.5, false},
      {"greater", rcoValue, rvcGreater, 2, 0, rtcContains, "", true, 3, true},
      {"less", rcoValue, rvcLess, 2, 0, rtcContains, "", true, 2, false},
      {"greater or equal", rcoValue, rvcGreaterOrEqual, 2, 0, rtcContains, "", true, 2, true},
      {"less or equal", rcoValue, rvcLessOrEqual, 2, 0, rtcContains, "", true, 3, false},
      {"contains, ignoring case", rcoText, rvcBetween, 0, 0, rtcContains, "ABC", true, "xabcx",
       true},
      {"contains, with case", rcoText, rvcBetween, 0, 0, rtcContains, "ABC", false, "xabcx",
       false},
      {"not contains", rcoText, rvcBetween, 0, 0, rtcNotContains, "b", true, "abc", false},
      {"starts with", rcoText, rvcBetween, 0, 0, rtcStartsWith, "Ab", true, "abc", true},
      {"ends with", rcoText, rvcBetween, 0, 0, rtcEndsWith, "bc", true, "abc", true},
      {"text of a number", rcoText, rvcBetween, 0, 0, rtcStartsWith, "12", true, 123, true},
      {"date at noon, same day", rcoDate, rvcEqual, 45000.5, 0, rtcContains, "", true,
       rtl::Variant::FromDate(45000.9), true},
      {"date, next day", rcoDate, rvcEqual, 45000.5, 0, rtcContains, "", true,
       rtl::Variant::FromDate(45001.1), false},
      {"date, a number is no date", rcoDate, rvcEqual, 45000.5, 0, rtcContains, "", true,
       45000.0, false},
      {"date between", rcoDate, rvcBetween, 44999, 45000.2, rtcContains, "", true, LNoon, true},
      {"null: null", rcoNull, rvcBetween, 0, 0, rtcContains, "", true, rtl::Variant::Null(), true},
      {"null: empty", rcoNull, rvcBetween, 0, 0, rtcContains, "", true, rtl::Variant(), true},
      {"null: 0", rcoNull, rvcBetween, 0, 0, rtcContains, "", true, 0, false},
      {"not null: 0", rcoNotNull, rvcBetween, 0, 0, rtcContains, "", true, 0, true},
      {"not null: null", rcoNotNull, rvcBetween, 0, 0, rtcContains, "", true,
       rtl::Variant::Null(), false},
  };
  for (const TMatchCase& C : LCases) {
    TfcxRange LRange;
    LRange.SetCompareObject(C.Object);
    LRange.SetValueCondition(C.Value);
    LRange.SetLowRange(C.Low);
    LRange.SetHighRange(C.High);
    LRange.SetTextCondition(C.TextCondition);
    LRange.SetText(C.Text);
    LRange.SetIgnoreCase(C.IgnoreCase);
    // Streaming the row name shows which case failed, as all rows share this line.
    EXPECT_EQ(LRange.Match(C.Probe), C.Expected) << C.Name;
  }
}

TEST(fcxRangeTest, SqlTimeStampsAreDates) {
  TfcxRange LRange;
  LRange.SetCompareObject(rcoDate);
  LRange.SetValueCondition(rvcEqual);
  const rtl::TDateTime LDay = rtl::EncodeDate(2024, 3, 5);
  // Low bound and probe are 06:00 and 18:00 of one day, so equality holds only because the time is
  // ignored.
  LRange.SetLowRange(LDay + 0.25);
  EXPECT_TRUE(LRange.Match(rtl::Variant(rtl::DateTimeToSQLTimeStamp(LDay + 0.75))));
}

TEST(fcxRangeTest, ChangesAreReportedOnceAndOnlyWhenReal) {
  TfcxRanges LRanges;
  int LListChanges = 0;
  LRanges.OnChange = [&](TfcxRanges*) { ++LListChanges; };
  TfcxRange& LRange = LRanges.Add();
  int LChanges = 0;
  // This handler belongs to the item alone. The list must still hear of the item's changes, as its
  // own counter shows below.
  LRange.OnChange = [&](TfcxRange*) { ++LChanges; };
  // Discards anything Add reported, so the counts below start at zero.
  LListChanges = 0;
  LRange.SetLowRange(-kInf);  // the default already
  LRange.SetIgnoreCase(true);
  EXPECT_EQ(LChanges, 0);
  LRange.BeginUpdate();
  // Updates nest: the first EndUpdate leaves one level open and stays silent, and the second sends
  // one event for both setters.
  LRange.BeginUpdate();
  LRange.SetLowRange(1);
  LRange.SetText("x");
  LRange.EndUpdate();
  EXPECT_EQ(LChanges, 0);
  LRange.EndUpdate();
  EXPECT_EQ(LChanges, 1);
  EXPECT_EQ(LListChanges, 1);
  // The list has its own update level, which merges the operator change and the added item into
  // one event.
  LRanges.BeginUpdate();
  LRanges.SetOperator(0, rboOr);
  LRanges.Add();
  EXPECT_EQ(LListChanges, 1);
  LRanges.EndUpdate();
  EXPECT_EQ(LListChanges, 2);
}

// Items named by letter, each matching exactly the probes that hold its letter.
void FillChain(TfcxRanges& ARanges, const std::string& ALetters,
               const std::vector<TfcxRangeBinaryOperator>& AOperators) {
  // AOperators needs at least one entry per letter, since the index is unchecked. The case of a
  // probe does not matter, because new ranges ignore case.
  for (size_t I = 0; I < ALetters.size(); ++I) {
    TfcxRange& LRange = ARanges.Add();
    LRange.SetCompareObject(rcoText);
    LRange.SetText(std::string(1, ALetters[I]));
    // An item's operator joins it to the item after it, so the last one has no effect on a match.
    LRange.SetOperator(AOperators[I]);
  }
}

TEST(fcxRangeTest, ChainsGoLeftToRightAndDeletionHandsOnTheOperator) {
  TfcxRanges LRanges;
  // An empty list accepts any probe.
  EXPECT_TRUE(LRanges.Match("anything"));
  // For "a" the steps are true or false, giving true, then and false, giving false. Grouping from
  // the right would give true.
  FillChain(LRanges, "ABC", {rboOr, rboAnd, rboAnd});
  // (A or B) and C, not A or (B and C).
  EXPECT_FALSE(LRanges.Match("a"));
  EXPECT_TRUE(LRanges.Match("ac"));
  EXPECT_TRUE(LRanges.Match("bc"));
  // Removing B hands its "and" to A, leaving A and C. Had A kept its "or", the probe "a" would now
  // pass.
  LRanges.Delete(1);
  ASSERT_EQ(LRanges.Count(), 2);
  EXPECT_EQ(LRanges.Operator(0), rboAnd);
  EXPECT_EQ(LRanges.Items(1).Text(), "C");
  EXPECT_FALSE(LRanges.Match("a"));
  EXPECT_TRUE(LRanges.Match("ac"));
  // Two items remain, so index 2 is just past the end.
  EXPECT_THROW(LRanges.Delete(2), rtl::EListError);
}

TEST(fcxRangeTest, AssignCopiesEverythingAndNewItemsTakeTheDefaultObject) {
  TfcxRanges LSource;
  LSource.SetDefaultCompareObject(rcoText);
  FillChain(LSource, "AB", {rboOr, rboAnd});
  LSource.Items(1).SetIgnoreCase(false);
  // FillChain sets the compare object itself, so only this plain Add shows that the default is
  // used.
  EXPECT_EQ(LSource.Add().CompareObject(), rcoText);
  TfcxRanges LCopy;
  // Gives the target an item of its own, so a count of 3 after Assign proves that the old content
  // is replaced and not extended.
  LCopy.Add();
  int LChanges = 0;
  LCopy.OnChange = [&](TfcxRanges*) { ++LChanges; };
  LCopy.Assign(LSource);
  // The whole copy counts as one change, however many items it brings.
  EXPECT_EQ(LChanges, 1);
  ASSERT_EQ(LCopy.Count(), 3);
  EXPECT_EQ(LCopy.DefaultCompareObject(), rcoText);
  EXPECT_EQ(LCopy.Operator(0), rboOr);
  EXPECT_EQ(LCopy.Items(1).Text(), "B");
  EXPECT_FALSE(LCopy.Items(1).IgnoreCase());
}

TEST(fcxRangeTest, Texts) {
  rtl::TFormatSettings& LSettings = rtl::UserFormatSettings();
  const std::string LSeparator = LSettings.DecimalSeparator;
  // These settings are shared, so the separator is fixed here to make "2.50" independent of the
  // locale and put back at the end. A fatal ASSERT in between would return early and leave it
  // changed for later tests.
  LSettings.DecimalSeparator = ".";
  TfcxRange LRange;
  EXPECT_EQ(LRange.AsString(), "Cell value between -INF and INF");
  LRange.SetValueCondition(rvcLessOrEqual);
  LRange.SetLowRange(2.5);
  EXPECT_EQ(LRange.AsString(), "Cell value <= 2.50");
  LRange.SetCompareObject(rcoText);
  LRange.SetTextCondition(rtcNotContains);
  LRange.SetText("ab");
  EXPECT_EQ(LRange.AsString(), "Cell text not contains 'ab'");
  LRange.SetCompareObject(rcoDate);
  // A date range yields an empty text.
  EXPECT_EQ(LRange.AsString(), "");
  TfcxRanges LRanges;
  LRanges.Add().SetCompareObject(rcoNull);
  LRanges.Add().SetCompareObject(rcoNotNull);
  // Item texts are joined with neither a separator nor the operator between them.
  EXPECT_EQ(LRanges.AsString(), "Cell value is nullCell value is not null");
  LSettings.DecimalSeparator = LSeparator;
}

TEST(fcxRangeTest, XmlRoundTripWithInfinities) {
  TfcxRange LRange;
  LRange.SetCompareObject(rcoText);
  LRange.SetValueCondition(rvcBeyond);
  LRange.SetHighRange(0.1);
  LRange.SetTextCondition(rtcEndsWith);
  // These characters have to be escaped in XML, so the text survives only if writing and reading
  // agree.
  LRange.SetText("<&\"'>");
  LRange.SetIgnoreCase(false);
  // Differs from the default rboAnd, so finding rboAnd in the copy shows that the operator was
  // left out.
  LRange.SetOperator(rboOr);
  TrpXMLDocument LDocument;
  LDocument.Root().SetName("range");
  LRange.SaveToXML(LDocument.Root());
  std::vector<std::string> LNames;
  for (const TrpXMLProp& LProp : LDocument.Root().Props()) LNames.push_back(LProp.Name);
  // The order of attributes is fixed too, and LowRange is written although it still has its
  // default.
  EXPECT_EQ(LNames, (std::vector<std::string>{"CompareObject", "LowRange", "HighRange",
                                              "ValueCondition", "TextCondition", "IgnoreCase",
                                              "Text"}));
  EXPECT_EQ(LDocument.Root().GetProp("LowRange"), "-INF");
  TrpXMLDocument LRead;
  // Going through a string tests the written text itself and not just the item tree in memory.
  LRead.LoadFromString(LDocument.SaveToString());
  TfcxRange LCopy;
  // Both bounds start with values other than the saved ones, so loading has to overwrite them,
  // including with -INF.
  LCopy.SetLowRange(7);
  LCopy.SetHighRange(kInf);
  LCopy.LoadFromXML(LRead.Root());
  EXPECT_EQ(LCopy.CompareObject(), rcoText);
  EXPECT_EQ(LCopy.ValueCondition(), rvcBeyond);
  EXPECT_EQ(LCopy.LowRange(), -kInf);
  // Exact equality: the stored text must keep enough digits to give back the same double.
  EXPECT_EQ(LCopy.HighRange(), 0.1);
  EXPECT_EQ(LCopy.TextCondition(), rtcEndsWith);
  EXPECT_EQ(LCopy.Text(), "<&\"'>");
  EXPECT_FALSE(LCopy.IgnoreCase());
  EXPECT_EQ(LCopy.Operator(), rboAnd);  // not stored

  // Unknown names and missing attributes keep what the range holds.
  TrpXMLItem LBad("range");
  LBad.SetProp("CompareObject", "rcoNothing");
  TfcxRange LKept;
  // Neither value is a default, so a load that reset the range would be noticed.
  LKept.SetCompareObject(rcoNull);
  LKept.SetLowRange(3);
  LKept.LoadFromXML(LBad);
  EXPECT_EQ(LKept.CompareObject(), rcoNull);
  EXPECT_EQ(LKept.LowRange(), 3);
  EXPECT_TRUE(std::isinf(LKept.HighRange()));
}

}  // namespace
