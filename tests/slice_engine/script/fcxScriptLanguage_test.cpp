/*
 * Tests how bracketed names in a formula are rewritten for each script language, then runs the
 * rewritten code. The fixture exposes the slice's measure objects to a script engine, compiles one
 * quotient formula per language and calls it at each cell. Each result is checked against a
 * division done in C++, and each language's list of cells against the Pascal one.
 */
#include "slice_engine/script/fcxScriptLanguage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cube_store/script/fcxScriptCode.h"
#include "platform/script/rtlScript.h"
#include "slice_engine/script/fcxScriptMeasures.h"
#include "tests/slice_engine/script/fcxScriptObjectsFixture.h"

namespace {

// Pascal is in the list as well, so it is compiled a second time on the reused engine and compared
// with its own first run.
const char* const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};

// Equal values; two NaNs (0 / 0 at a cell without records) count as equal.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(fcxScriptLanguage, TheFourLanguagesInAnyCase) {
  for (const char* l : {"PascalScript", "c++script", "BASICSCRIPT", "JScript"})
    EXPECT_TRUE(fcxIsScriptLanguage(l)) << l;
  for (const char* l : {"", "Pascal", "JavaScript", "VBScript"})
    EXPECT_FALSE(fcxIsScriptLanguage(l)) << l;
}

struct TRewriteCase {
  const char* Language;
  const char* Text;
  bool UseFields;
  const char* Expected;
};

// The cases cover a measure, a dimension, a name that is neither (only the brackets go), and
// quoted text, which is left alone. Quotes inside a name follow the language: Pascal doubles the
// apostrophe, JScript puts a backslash before the double quote.
TEST(fcxScriptLanguage, RewritesBracketedNamesInTheLanguage) {
  const TRewriteCase kCases[] = {
      {"PascalScript", "[Sales]/[Qty]", false,
       "Measures.ItemByName['Sales'].CurrentValue/Measures.ItemByName['Qty'].CurrentValue"},
      {"BasicScript", "[Sales] * 2", false, "Measures.ItemByName(\"Sales\").CurrentValue * 2"},
      {"C++Script", "[Region] + '[Sales]'", false,
       "Dimensions.ItemByName[\"Region\"].CurrentValue + '[Sales]'"},
      {"JScript", "[Sales]", true, "SliceFields.ItemByName[\"Sales\"].CurrentValue"},
      {"PascalScript", "[Nothing] + [O'Neil]", false, "Nothing + O'Neil"},
      {"PascalScript", "[It's] + 1", true, "SliceFields.ItemByName['It''s'].CurrentValue + 1"},
      {"JScript", "[a\"b]", true, "SliceFields.ItemByName[\"a\\\"b\"].CurrentValue"},
  };
  // The two lookups stand in for a slice. With UseFields set, the expected text uses SliceFields
  // even for Sales, which the measure lookup knows.
  auto LMeasure = [](const std::string& n) { return n == "Sales" || n == "Qty"; };
  auto LDimension = [](const std::string& n) { return n == "Region"; };
  for (const TRewriteCase& c : kCases)
    EXPECT_EQ(fcxRewriteFormula(c.Language, {c.Text, c.UseFields}, LMeasure, LDimension),
              c.Expected)
        << c.Language << ": " << c.Text;
}

// A formula measure [s1] / [s2] over the sums of qty (s1) and price (s2), written in each language,
// called at every cell through the measure objects of the slice.
class fcxScriptLanguageFormula : public fcxScriptObjectsTest {
 protected:
  // The measures must be in the slice before the script objects are used, and the TMeasure class
  // must be registered before ItemByName can return values of it.
  void SetUp() override {
    fcxScriptObjectsTest::SetUp();
    FSlice.BeginUpdate();
    ASSERT_GE(FSlice.XAxisContainer()->AddDimension(Field("year")), 0);
    ASSERT_GE(FSlice.YAxisContainer()->AddDimension(Field("region")), 0);
    ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(Field("qty"), "s1", "s1", af_Sum), 0);
    ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(Field("price"), "s2", "s2", af_Sum), 1);
    FSlice.EndUpdate();
    FMeasures = fcxCreateMeasures(&FSlice);
    FMeasure = &FEngine.AddClass("TMeasure", "TPersistent");
    FMeasure->AddProperty("CurrentValue", [](void* m, const rtl::TScriptArgs&, rtl::TScriptValue& r) {
      r = rtl::TScriptValue{static_cast<TMeasure*>(m)->CurrentValue()};
    });
    rtl::TScriptClass& LMeasures = FEngine.AddClass("TMeasures", "TPersistent");
    LMeasures.AddIndexedProperty(
        "ItemByName", 1,
        [this](void* m, const rtl::TScriptArgs& a, rtl::TScriptValue& r) {
          // The result carries the class along with the pointer; this lets the script go on to
          // read CurrentValue from what ItemByName returned.
          r = rtl::TScriptValue{static_cast<TMeasures*>(m)->ItemByName(a[0].V.AsString()), FMeasure};
        },
        {}, true);
    // The engine gets a bare pointer while the fixture keeps ownership, so FMeasures must stay
    // alive for as long as scripts are called.
    FEngine.AddObject("Measures", FMeasures.get(), &LMeasures);
  }

  // The formula's value at every cell (grand totals included), in one language.
  std::vector<rtl::Variant> Cells(const std::string& ALanguage) {
    TfcxScriptStringList LLines;
    // The new script's frame comes first, because the value procedure is then added to these same
    // lines.
    fcxCodeNewScript(LLines, ALanguage);
    auto LHasMeasure = [this](const std::string& n) { return FSlice.HasMeasure(n); };
    auto LHasDimension = [this](const std::string& n) { return FSlice.HasDimension(n); };
    fcxCodeAddValueProc(LLines, ALanguage, "fcxExpression_0",
                        fcxRewriteFormula(ALanguage, {"[s1] / [s2]", false}, LHasMeasure,
                                          LHasDimension));
    FEngine.SetLanguage(ALanguage);
    FEngine.SetLines(LLines.Lines());
    EXPECT_TRUE(FEngine.Compile()) << ALanguage << ": " << FEngine.ErrorMsg();
    // Looked up again after each compilation, since the engine is reused and its script has just
    // been replaced.
    const rtl::TScriptProc* LProc = FEngine.FindProc("fcxExpression_0");
    std::vector<rtl::Variant> r;
    // An empty list makes the caller's size check fail, so a failed compilation is reported and
    // not dereferenced.
    if (!LProc) return r;
    // Years on X (the base axis), regions on Y; level -1 is the grand total.
    for (int LBase = -1; LBase <= 0; ++LBase)
      for (int i = 0; i < (LBase < 0 ? 1 : 2); ++i)
        for (int LSecond = -1; LSecond <= 0; ++LSecond)
          for (int j = 0; j < (LSecond < 0 ? 1 : 3); ++j) {
            // The arguments are base level, second index, base index, second level. The loops give
            // (1 + 2) base nodes times (1 + 3) second nodes, 12 cells in all, starting at the
            // grand total.
            FMeasures->Init(*FSlice.MeasuresContainer(), LBase, j, i, LSecond);
            rtl::Variant LResult[1];
            FEngine.Call(LProc, LResult);
            const rtl::Variant a = FMeasures->ItemByName("s1")->CurrentValue();
            const rtl::Variant b = FMeasures->ItemByName("s2")->CurrentValue();
            // A combination without records, such as 2023 and east, has no operands to divide. Its
            // result is still stored below, so the languages are compared there too.
            if (!a.IsEmptyOrNull() && !b.IsEmptyOrNull()) {
              EXPECT_TRUE(Same(LResult[0].AsDouble(), a.AsDouble() / b.AsDouble())) << ALanguage;
            }
            r.push_back(LResult[0]);
          }
    return r;
  }

  rtl::TScript FEngine;
  std::unique_ptr<TMeasures> FMeasures;
  rtl::TScriptClass* FMeasure = nullptr;
};

TEST_F(fcxScriptLanguageFormula, EveryLanguageGivesThePascalCells) {
  const std::vector<rtl::Variant> LPascal = Cells("PascalScript");
  ASSERT_EQ(LPascal.size(), 12u);
  // Guards against twelve empty results passing as agreement; the first cell is the grand total,
  // which has records.
  EXPECT_FALSE(LPascal[0].IsEmptyOrNull());
  for (const char* l : kLanguages) {
    const std::vector<rtl::Variant> LCells = Cells(l);
    ASSERT_EQ(LCells.size(), LPascal.size()) << l;
    for (size_t i = 0; i < LCells.size(); ++i) {
      // The type is compared even where the value is empty, so Empty in one language and Null in
      // another would be a failure.
      EXPECT_EQ(LCells[i].VarType(), LPascal[i].VarType()) << l << " cell " << i;
      if (!LPascal[i].IsEmptyOrNull()) {
        EXPECT_TRUE(Same(LCells[i].AsDouble(), LPascal[i].AsDouble())) << l << " cell " << i;
      }
    }
  }
}

}  // namespace
