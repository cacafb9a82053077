/*
 * Writes sample widgets as form text and reads them back with ReadComponentText, so these tests
 * guard the agreement between writer and reader. The first compares the full text and then each
 * property, the second checks that a variant's spelling carries its type, and the last covers
 * components that can't be written. Properties left at their defaults don't appear in the text, so
 * a new widget must start with the same defaults for the round trip to hold. The fixture registers
 * the sample classes, without which writing would throw.
 */
#include "platform/streaming/rtlFormWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlFormReader.h"
#include "support/SampleClasses.h"

namespace {

using sample::TWidget;

class rtlFormWriter : public ::testing::Test {
 protected:
  void SetUp() override { sample::RegisterSampleClasses(); }
};

TEST_F(rtlFormWriter, EveryPropertyKindIsWrittenAndReadBackExactly) {
  TWidget w;
  w.SetName("Main");
  w.SetTag(-7);
  w.SetBig(INT64_MAX);
  w.SetSmall(255);
  w.SetRatio(0.1);
  w.SetEnabled(false);
  w.SetCaption("Sales 'Q1'\r\n\xE2\x82\xAC");
  w.SetAlign(sample::TAlign::alClient);
  // Bits 0 and 2 are set, so two names appear in the written set.
  w.SetOptions(0b101);
  // The raw currency value is scaled by 10000, so 123456 is written as 12.3456c and must come back
  // as the same integer.
  w.SetValue(rtl::Variant::FromCurrency(123456));
  w.SetLines({"select *", "", "from t"});
  w.SetData({0x00, 0xAB, 0xFF});
  w.Font().SetName("Mono");
  w.Params().Add().SetName("P1");
  // Null is a value of its own, distinct from the unset value of the first item, and is therefore
  // written.
  w.Params().Add().SetValue(rtl::Variant::Null());
  w.CreateOwned<sample::TPanel>()->SetName("Side");
  const std::string text = rtl::WriteComponentText(w);
  // Pins order and layout as well as content: scalar properties, then the nested Font and Params,
  // then the owned components. The empty Name of the second item is written too.
  EXPECT_EQ(text,
            "object Main: TWidget\n"
            "  Tag = -7\n"
            "  Big = 9223372036854775807\n"
            "  Small = 255\n"
            "  Ratio = 0.1\n"
            "  Enabled = False\n"
            "  Caption = 'Sales ''Q1'''#13#10'\xE2\x82\xAC'\n"
            "  Align = alClient\n"
            "  Options = [opSort, opWrap]\n"
            "  Value = 12.3456c\n"
            "  Lines = (\n    'select *'\n    ''\n    'from t')\n"
            "  Data = {\n    00ABFF}\n"
            "  Font.Name = 'Mono'\n"
            "  Params = <\n    item\n      Name = 'P1'\n    end\n    item\n"
            "      Name = ''\n      Value = Null\n    end>\n"
            "  object Side: TPanel\n"
            "  end\n"
            "end\n");

  TWidget back;
  rtl::ReadComponentText(text, back);
  EXPECT_EQ(back.Name(), "Main");
  EXPECT_EQ(back.Tag(), -7);
  EXPECT_EQ(back.Big(), INT64_MAX);
  EXPECT_EQ(back.Small(), 255);
  // Exact equality is intended: the text 0.1 must read back as the very same double.
  EXPECT_EQ(back.Ratio(), 0.1);
  EXPECT_FALSE(back.Enabled());
  EXPECT_EQ(back.Caption(), w.Caption());
  EXPECT_EQ(back.Align(), sample::TAlign::alClient);
  EXPECT_EQ(back.Options(), 0b101u);
  EXPECT_EQ(back.Value().VarType(), rtl::varCurrency);
  EXPECT_EQ(back.Value().RawInt64(), 123456);
  EXPECT_EQ(back.Lines(), w.Lines());
  EXPECT_EQ(back.Data(), w.Data());
  EXPECT_EQ(back.Font().Name(), "Mono");
  // Font.Size is not in the text, so this is the value a new widget starts with.
  EXPECT_EQ(back.Font().Size(), 8);
  ASSERT_EQ(back.Params().Count(), 2);
  EXPECT_TRUE(back.Params().Items(1).Value().IsNull());
  ASSERT_EQ(back.ComponentCount(), 1);
  EXPECT_NE(dynamic_cast<sample::TPanel*>(back.Components(0)), nullptr);
  // Writing the copy again must give identical text, which also catches differences the single
  // checks above miss.
  EXPECT_EQ(rtl::WriteComponentText(back), text);
}

TEST_F(rtlFormWriter, VariantValuesKeepTheirType) {
  struct Case {
    rtl::Variant Value;
    const char* Text;
    // Type after reading back, which may differ from the one stored: 16-bit integers widen to
    // varInteger, wide strings return as varString, and a single infinity returns as varDouble.
    rtl::TVarType Type;
  } cases[] = {
      {rtl::Variant::Null(), "Null", rtl::varNull},
      {rtl::Variant(int32_t{-5}), "-5", rtl::varInteger},
      {rtl::Variant(int16_t{7}), "7", rtl::varInteger},
      {rtl::Variant(int64_t{1} << 40), "1099511627776", rtl::varInt64},
      {rtl::Variant(2.0), "2.0", rtl::varDouble},
      {rtl::Variant(1e300), "1e+300", rtl::varDouble},
      {rtl::Variant(0.1f), "0.1s", rtl::varSingle},
      {rtl::Variant::FromCurrency(-5), "-0.0005c", rtl::varCurrency},
      {rtl::Variant::FromDate(45000.25), "45000.25d", rtl::varDate},
      {rtl::Variant("x"), "'x'", rtl::varString},
      {rtl::Variant(u"w"), "'w'", rtl::varString},
      {rtl::Variant(true), "True", rtl::varBoolean},
      {rtl::Variant(std::numeric_limits<double>::infinity()), "INF", rtl::varDouble},
      {rtl::Variant(-std::numeric_limits<float>::infinity()), "-INF", rtl::varDouble},
  };
  // The spelling has to settle the type: 2.0 keeps its point or it would read as an integer, s
  // marks a single, c a currency and d a date. An integer too big for 32 bits, such as
  // 1099511627776, returns as varInt64.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TWidget w;
    w.SetValue(c.Value);
    const std::string text = rtl::WriteComponentText(w);
    // The indent and line end are part of the search, so a longer value that merely starts the
    // same doesn't match.
    EXPECT_NE(text.find(std::string("  Value = ") + c.Text + "\n"), std::string::npos) << text;
    TWidget back;
    rtl::ReadComponentText(text, back);
    EXPECT_EQ(back.Value().VarType(), c.Type);
    // For Null the type check above is enough.
    if (!c.Value.IsNull()) {
      EXPECT_EQ(back.Value().AsString(), c.Value.AsString());
    }
  }
  TWidget w;
  // The last element is an empty variant, which must keep its place so that the count stays 3.
  w.SetValue(rtl::Variant::ArrayOf({rtl::Variant(1), rtl::Variant("a"), rtl::Variant()}));
  TWidget back;
  rtl::ReadComponentText(rtl::WriteComponentText(w), back);
  ASSERT_TRUE(back.Value().IsArray());
  ASSERT_EQ(back.Value().ArrayCount(), 3u);
  EXPECT_EQ(back.Value()[1].AsString(), "a");
  EXPECT_TRUE(back.Value()[2].IsEmpty());
  TWidget empty;
  // With no name and only defaults, just the class and end remain.
  EXPECT_EQ(rtl::WriteComponentText(empty), "object TWidget\nend\n");
}

TEST_F(rtlFormWriter, UnregisteredClassesAndBadNamesAreRefused) {
  class TStranger : public rtl::TComponent {};
  TStranger stranger;
  EXPECT_THROW(rtl::WriteComponentText(stranger), rtl::EClassNotFound);
  TWidget w;
  w.CreateOwned<TStranger>();
  // A registered root is not enough: an owned component of an unknown class makes the whole write
  // throw instead of being left out.
  EXPECT_THROW(rtl::WriteComponentText(w), rtl::EClassNotFound);
  TWidget named;
  named.SetName("two words");
  // The name would not parse back as an identifier, so it is refused when writing.
  EXPECT_THROW(rtl::WriteComponentText(named), rtl::EParserError);
}

}  // namespace
