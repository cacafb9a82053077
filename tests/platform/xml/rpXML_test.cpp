/*
 * Exercises the XML tree and the document around it. The item tests cover finding children and
 * attributes ignoring case, index bounds, and the typed getters and setters, whose stored text
 * forms are compared literally and then round-tripped. The document tests load and save through
 * strings, streams and files, and require that reading adds nothing and that a failed load leaves
 * the old tree in place. The last test covers the version and timestamp that rpStampHead puts on
 * an element.
 */
#include "platform/xml/rpXML.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "platform/base/rtlCollation.h"
#include "platform/base/rtlDateTime.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(rpXMLItem, ChildrenAreFoundIgnoringCase) {
  // Set before the names below are compared, since they differ in the case of letters outside
  // ASCII.
  rtl::SetCollationLocale("en_US");
  TrpXMLItem root("root");
  // This reference is used after more children have been added, so an item must keep its address
  // while its parent grows.
  TrpXMLItem& first = root.Add("Field");
  root.Add("\xC3\x84rger");  // "Ärger"
  root.Add("field");
  EXPECT_EQ(root.Count(), 3);
  EXPECT_EQ(first.Parent(), &root);
  // Two children match here, at 0 and 2; the first one wins.
  EXPECT_EQ(root.Find("FIELD"), 0);
  EXPECT_EQ(root.Find("\xC3\xA4RGER"), 1);  // "äRGER"
  EXPECT_EQ(root.Find("measure"), -1);
  EXPECT_EQ(root.FindChild("fIeLd"), &first);
  EXPECT_EQ(root.FindChild("measure"), nullptr);
  EXPECT_EQ(root.Count(), 3);
  EXPECT_EQ(&root.FindItem("FIELD"), &first);
  // Unlike Find and FindChild, which report a missing name and leave the tree alone, FindItem
  // appends a child of that name and returns it.
  TrpXMLItem& added = root.FindItem("measure");
  EXPECT_EQ(root.Count(), 4);
  EXPECT_EQ(&root.Items(3), &added);
  EXPECT_EQ(added.Name(), "measure");
  EXPECT_TRUE(
      rpXMLSameName("stra\xC3\x9F"
                    "e",
                    "STRASSE"));  // "straße"
  // Names that count as the same must also give equal keys, even when folding changes their
  // length, as with ß and ss.
  EXPECT_EQ(rpXMLNameKey("stra\xC3\x9F"
                         "e"),
            rpXMLNameKey("Strasse"));
  EXPECT_FALSE(rpXMLSameName("a", "b"));
}

TEST(rpXMLItem, DeleteClearAndBounds) {
  TrpXMLItem root("root");
  root.Add("a");
  root.Add("b").Add("c");
  root.SetProp("x", "1");
  // With two children the valid indexes are 0 and 1. Reading and deleting both raise outside that
  // range.
  EXPECT_THROW(root.Items(2), rtl::EListError);
  EXPECT_THROW(root.Items(-1), rtl::EListError);
  EXPECT_THROW(root.Delete(2), rtl::EListError);
  // Later children move down, so "b" is at index 0 afterwards.
  root.Delete(0);
  ASSERT_EQ(root.Count(), 1);
  EXPECT_EQ(root.Items(0).Name(), "b");
  // Removes the children and the attributes but keeps the element's name, which the typed tests
  // below use to reuse one item.
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
  EXPECT_TRUE(root.Props().empty());
  EXPECT_EQ(root.Name(), "root");
}

TEST(rpXMLItem, PropertiesKeepTheirOrderAndMatchIgnoringCase) {
  TrpXMLItem item("a");
  item.SetProp("Name", "n");
  item.SetProp(
      "\xC3\x9C"
      "ber",
      "u");  // "Über"
  item.SetProp("size", "1");
  // Matches "Name", so the value is replaced where it stands. The order and the spelling of the
  // first write stay, and the item ends with three attributes after five calls.
  item.SetProp("NAME", "m");
  item.SetProp(
      "\xC3\xBC"
      "BER",
      "v");  // "üBER"
  ASSERT_EQ(item.Props().size(), 3u);
  EXPECT_EQ(item.Props()[0].Name, "Name");
  EXPECT_EQ(item.Props()[0].Value, "m");
  EXPECT_EQ(item.Props()[1].Value, "v");
  EXPECT_EQ(item.Props()[2].Name, "size");
  EXPECT_EQ(item.GetProp("SIZE"), "1");
  EXPECT_TRUE(item.PropExists("name"));
  EXPECT_FALSE(item.PropExists("missing"));
  // A missing attribute reads as empty text, so PropExists is needed to tell it from one that is
  // present but empty.
  EXPECT_EQ(item.GetProp("missing"), "");
}

TEST(rpXMLItem, TypedReadsFallBackToTheDefault) {
  TrpXMLItem item("a");
  // Clears first, so that nullptr really leaves the attribute missing and no value carries over
  // from the case before.
  const auto set = [&](const char* AText) {
    item.Clear();
    if (AText) item.SetProp("v", AText);
  };

  // The whole text has to be a number in range, though blanks around it are allowed. 2147483648 is
  // one above the int range, so the int read gives the default 3 while the 64-bit read succeeds;
  // 9223372036854775808 is too large for both.
  const struct {
    const char* Text;  // nullptr: the attribute is missing
    int64_t Default, AsInteger, AsInt64;
  } integers[] = {
      {"42", 0, 42, 42},
      {"-7", 0, -7, -7},
      {" 12 ", 0, 12, 12},
      {"abc", 5, 5, 5},
      {"", 5, 5, 5},
      {nullptr, 5, 5, 5},
      {"1.5", 5, 5, 5},
      {"2147483648", 3, 3, 2147483648LL},
      {"-9223372036854775808", 3, 3, INT64_MIN},
      {"9223372036854775808", 3, 3, 3},
  };
  for (const auto& c : integers) {
    set(c.Text);
    EXPECT_EQ(item.GetPropAsInteger("v", static_cast<int>(c.Default)), c.AsInteger)
        << (c.Text ? c.Text : "-");
    // Asks for "V" where "v" was set, so the typed read is also checked to ignore case.
    EXPECT_EQ(item.GetPropAsInt64("V", c.Default), c.AsInt64) << (c.Text ? c.Text : "-");
  }
  set(nullptr);
  EXPECT_EQ(item.GetPropAsInteger("v"), 0);
  EXPECT_EQ(item.GetPropAsInt64("v"), 0);

  // Numbers other than 0 are true, and the words true and false count whatever their case. "yes"
  // appears with both defaults to show that the result follows the default.
  const struct {
    const char* Text;
    bool Default, Expected;
  } booleans[] = {
      {"-1", false, true},   {"True", false, true}, {"TRUE", false, true},  {"true", false, true},
      {"5", false, true},    {"0", true, false},    {"False", true, false}, {"yes", true, true},
      {"yes", false, false}, {"", true, true},      {nullptr, true, true},
  };
  for (const auto& c : booleans) {
    set(c.Text);
    EXPECT_EQ(item.GetPropAsBoolean("v", c.Default), c.Expected) << (c.Text ? c.Text : "-");
  }
  set(nullptr);
  EXPECT_FALSE(item.GetPropAsBoolean("v"));

  // A comma serves as the decimal sign, but a comma and a point together are refused. A number too
  // large for a double, such as 1e999, gives the default and not infinity, which has to be spelled
  // INF. The default 7 differs from every parsed result.
  const struct {
    const char* Text;
    double Default, Expected;
  } floats[] = {
      {"1.5", 0, 1.5},   {"1,5", 0, 1.5}, {"-2.5E3", 0, -2500}, {" 0.25 ", 0, 0.25}, {"+3", 0, 3},
      {"1e-2", 0, 0.01}, {"INF", 0, Inf}, {"-INF", 0, -Inf},    {"1.5x", 7, 7},      {"1,000.5", 7, 7},
      {"1e999", 7, 7},   {"+-1", 7, 7},   {"", 7, 7},           {nullptr, 7, 7},
  };
  for (const auto& c : floats) {
    set(c.Text);
    EXPECT_EQ(item.GetPropAsFloat("v", c.Default), c.Expected) << (c.Text ? c.Text : "-");
  }
  set("NAN");
  // NaN is unequal to itself, so it cannot stand in the table above.
  EXPECT_TRUE(std::isnan(item.GetPropAsFloat("v")));
  set(nullptr);
  EXPECT_EQ(item.GetPropAsFloat("v"), 0.0);

  const rtl::TDateTime fallback = rtl::EncodeDate(2000, 1, 1);
  // The order is day, month, year. The part after the seconds is a count of milliseconds, not a
  // fraction: ".5" means 5 ms. For -1.25 the whole part is one day before 30.12.1899 and the
  // fraction still counts forward from midnight, which gives 06:00 on the 29th. Impossible dates
  // are refused, not rolled over into the next month.
  const struct {
    const char* Text;
    rtl::TDateTime Expected;
  } dates[] = {
      {"29.02.2024 13:45:06:789", rtl::EncodeDateTime(2024, 2, 29, 13, 45, 6, 789)},
      {"29.02.2024", rtl::EncodeDate(2024, 2, 29)},
      {"1.2.2024 7:05", rtl::EncodeDateTime(2024, 2, 1, 7, 5, 0, 0)},
      {"01.02.2024 07:05:09.5", rtl::EncodeDateTime(2024, 2, 1, 7, 5, 9, 5)},
      {"29.12.1899 06:00:00:000", -1.25},
      {"01.01.0001", rtl::EncodeDate(1, 1, 1)},
      {"31.02.2024", fallback},
      {"2024-02-29", fallback},
      {"29.02.2024 25:00:00:000", fallback},
      {"29.02.2024 13:45:06:789 x", fallback},
      {"", fallback},
      {nullptr, fallback},
  };
  for (const auto& c : dates) {
    set(c.Text);
    EXPECT_EQ(item.GetPropAsDateTime("v", fallback), c.Expected) << (c.Text ? c.Text : "-");
  }
  set(nullptr);
  EXPECT_EQ(item.GetPropAsDateTime("v"), 0.0);
}

TEST(rpXMLItem, TypedWritesUseTheStoredForms) {
  // Setters of different types share one table by being wrapped in functions. True is stored as
  // -1. A date at midnight is written without a time, and otherwise the time is complete down to
  // three digits of milliseconds.
  const struct {
    std::function<void(TrpXMLItem&)> Set;
    const char* Text;
  } cases[] = {
      {[](TrpXMLItem& i) { i.SetPropAsBoolean("v", true); }, "-1"},
      {[](TrpXMLItem& i) { i.SetPropAsBoolean("v", false); }, "0"},
      {[](TrpXMLItem& i) { i.SetPropAsInteger("v", -5); }, "-5"},
      {[](TrpXMLItem& i) { i.SetPropAsInt64("v", INT64_MIN); }, "-9223372036854775808"},
      {[](TrpXMLItem& i) { i.SetPropAsFloat("v", 0.1); }, "0.1"},
      {[](TrpXMLItem& i) { i.SetPropAsFloat("v", 2.5); }, "2.5"},
      {[](TrpXMLItem& i) { i.SetPropAsFloat("v", 100); }, "100"},
      {[](TrpXMLItem& i) { i.SetPropAsFloat("v", Inf); }, "INF"},
      {[](TrpXMLItem& i) { i.SetPropAsFloat("v", -Inf); }, "-INF"},
      {[](TrpXMLItem& i) { i.SetPropAsFloat("v", std::nan("")); }, "NAN"},
      {[](TrpXMLItem& i) { i.SetPropAsDateTime("v", rtl::EncodeDate(2024, 2, 29)); }, "29.02.2024"},
      {[](TrpXMLItem& i) { i.SetPropAsDateTime("v", rtl::EncodeDateTime(2024, 2, 29, 13, 45, 6, 789)); },
       "29.02.2024 13:45:06:789"},
      {[](TrpXMLItem& i) { i.SetPropAsDateTime("v", -1.25); }, "29.12.1899 06:00:00:000"},
  };
  for (const auto& c : cases) {
    TrpXMLItem item("a");
    c.Set(item);
    EXPECT_EQ(item.GetProp("v"), c.Text);
  }
  TrpXMLItem item("a");
  // Not a number, infinite, far beyond the year 9999, and before the year 1, which begins near day
  // -693593.
  for (const double bad : {std::nan(""), Inf, 1e10, -700000.0})
    EXPECT_THROW(item.SetPropAsDateTime("v", bad), rtl::EConvertError) << bad;
  // One item serves all four attempts, so this shows that none of them left a partial value
  // behind.
  EXPECT_FALSE(item.PropExists("v"));
}

TEST(rpXMLItem, FloatsAndDatesRoundTripExactly) {
  // Picks the edges of the format: the largest and smallest magnitudes, a denormal, negative zero,
  // and values with no short decimal form.
  const double floats[] = {0.1,         1e-300,  DBL_MAX,
                           -DBL_MAX,    DBL_MIN, std::numeric_limits<double>::denorm_min(),
                           1.0 / 3,     -0.0,    123456789.123456789,
                           1e22,        Inf,     -Inf,
                           std::nan("")};
  const rtl::TDateTime dates[] = {rtl::EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), rtl::EncodeDate(1, 1, 1),
                                  rtl::EncodeDateTime(1899, 12, 29, 6, 0, 0, 1), 0.0,
                                  rtl::EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)};
  TrpXMLDocument document;
  document.Root().SetName("values");
  // The floats go in first and the dates after them. The reading loops below share one running
  // index, so they must keep this order.
  for (const double value : floats) document.Root().Add("f").SetPropAsFloat("v", value);
  for (const rtl::TDateTime value : dates) document.Root().Add("d").SetPropAsDateTime("v", value);
  TrpXMLDocument again;
  again.LoadFromString(document.SaveToString());
  int index = 0;
  for (const double value : floats) {
    const double read = again.Root().Items(index++).GetPropAsFloat("v", 42);
    // Comparing the bytes also catches a lost sign on -0.0, which == would accept. NaN is tested
    // separately, because its bits need not survive the trip through text.
    EXPECT_EQ(std::memcmp(&read, &value, sizeof value) == 0 || (std::isnan(read) && std::isnan(value)), true)
        << value;
  }
  for (const rtl::TDateTime value : dates)
    EXPECT_EQ(again.Root().Items(index++).GetPropAsDateTime("v", 42), value);
}

const std::string Sample =
    R"(<?xml version="1.0" standalone="yes"?><slice version="2"><fields><field name="a"/></fields></slice>)";

TEST(rpXMLDocument, ReadingDoesNotChangeTheDocument) {
  TrpXMLDocument document;
  document.LoadFromString(Sample);
  const std::string before = document.SaveToString();
  // A const reference restricts the calls below to the const ones. A missing child or attribute
  // must then come back as nullptr or a default without being created.
  const TrpXMLDocument& reader = document;
  const TrpXMLItem* fields = reader.Root().FindChild("FIELDS");
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->FindChild("style"), nullptr);
  EXPECT_EQ(reader.Root().FindChild("filters"), nullptr);
  EXPECT_EQ(fields->Items(0).GetPropAsInteger("width", 80), 80);
  EXPECT_EQ(fields->Items(0).GetProp("caption"), "");
  EXPECT_EQ(document.SaveToString(), before);
}

TEST(rpXMLDocument, AFailedLoadLeavesTheDocumentAsItWas) {
  TrpXMLDocument document;
  document.LoadFromString(Sample);
  // Kept to show at the end that the root is still the same object, not an equal copy put back
  // after a failure.
  TrpXMLItem* root = &document.Root();
  EXPECT_EQ(root->Name(), "slice");
  EXPECT_EQ(root->Items(0).Parent(), root);
  const std::string before = document.SaveToString();
  for (const std::string bad : {"", "<slice>", "<slice version=\"2\"><fields></slice>", "<a/><b/>"}) {
    EXPECT_THROW(document.LoadFromString(bad), EXMLError) << bad;
    EXPECT_EQ(document.SaveToString(), before);
  }
  rtl::TMemoryStream truncated;
  // Drops the last three characters, so the text stops inside the closing tag of slice.
  truncated.WriteBuffer(Sample.data(), Sample.size() - 3);
  // Writing left the position at the end of the data; loading starts from the current position.
  truncated.SetPosition(0);
  EXPECT_THROW(document.LoadFromStream(truncated), EXMLError);
  EXPECT_EQ(document.SaveToString(), before);
  EXPECT_EQ(&document.Root(), root);
}

TEST(rpXMLDocument, StreamsFromTheirPositionAndFiles) {
  TrpXMLDocument document;
  document.SetAutoIndent(true);
  document.Root().SetName("groups");
  rpStampHead(document.Root(), "stamp");
  document.Root().Add("group").SetProp("name", "x");

  rtl::TMemoryStream stream;
  // Four bytes in front of the document: saving must append after them, and loading must start at
  // position 4 and not at 0.
  stream.WriteBuffer("JUNK", 4);
  document.SaveToStream(stream);
  stream.SetPosition(4);
  TrpXMLDocument fromStream;
  fromStream.LoadFromStream(stream);
  // Indenting is a setting of the document object that SaveToString depends on, so both need the
  // same one before their texts are compared.
  fromStream.SetAutoIndent(true);
  EXPECT_EQ(fromStream.SaveToString(), document.SaveToString());

  // The process id keeps test runs that happen at the same time from sharing a file.
  const auto path =
      std::filesystem::temp_directory_path() / ("rpXML_test_" + std::to_string(::getpid()) + ".xml");
  document.SaveToFile(path.string());
  TrpXMLDocument fromFile;
  fromFile.LoadFromFile(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(fromFile.Root().GetPropAsInteger("version"), 2);
  EXPECT_EQ(fromFile.Root().GetProp("timestamp"), "stamp");
  EXPECT_EQ(fromFile.Root().Items(0).GetProp("name"), "x");
  // The file has just been removed. Opening it must fail, and the document must keep what it
  // loaded before.
  EXPECT_THROW(fromFile.LoadFromFile(path.string()), rtl::EFOpenError);
  EXPECT_EQ(fromFile.Root().Name(), "groups");
}

TEST(rpXMLDocument, StampHeadWithTheCurrentTime) {
  TrpXMLItem head("filters");
  // Present in another case beforehand, so the stamp has to replace this value in place. It stays
  // the first attribute, and version becomes the second.
  head.SetProp("TIMESTAMP", "old");
  rpStampHead(head, rtl::TFormatSettings::Invariant());
  ASSERT_EQ(head.Props().size(), 2u);
  EXPECT_EQ(head.Props()[0].Name, "TIMESTAMP");
  // The time comes from the clock, so the test can ask for no more than a new, non-empty value.
  EXPECT_NE(head.GetProp("timestamp"), "old");
  EXPECT_FALSE(head.GetProp("timestamp").empty());
  EXPECT_EQ(head.GetProp("version"), "2");
}

}  // namespace
