/*
 * Checks the registry that links highlight classes to names and editor frames, first the shared
 * one with its standard entries, then a local one that can be changed freely, and finally that a
 * registered class can create rules.
 */
#include "slice_engine/highlight/fcxRegisteredHighlights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "slice_engine/highlight/fcxHighlights.h"

TEST(fcxRegisteredHighlights, TheStandardClassesInTheEditorsOrder) {
  const TfcxRegisteredHighlights& LRegistry = fcxRegisteredHighlights();
  std::vector<std::string> LNames;
  for (int I = 0; I < LRegistry.Count(); ++I) {
    LNames.emplace_back(LRegistry.Items(I).ClassType->Name);
    EXPECT_EQ(LRegistry.Items(I).FrameType, nullptr);
  }
  // Only the last five entries are compared, so classes registered ahead of the standard ones do
  // no harm.
  const std::vector<std::string> CTail = {"TfcxRangeHighlight", "TfcxTopHighlight",
                                          "TfcxAverageHighlight", "TfcxUniqueHighlight",
                                          "TfcxExpressionHighlight"};
  // With fewer names, the subtraction below would step before the start of the vector.
  ASSERT_GE(LNames.size(), CTail.size());
  EXPECT_EQ(std::vector<std::string>(LNames.end() - CTail.size(), LNames.end()), CTail);
  EXPECT_EQ(LRegistry.FindHighlightClass("TfcxTopHighlight"), fcxHighlightClass<TfcxTopHighlight>());
  // Names are matched with case, as they are when stored.
  EXPECT_EQ(LRegistry.FindHighlightClass("tfcxtophighlight"), nullptr);
  EXPECT_EQ(LRegistry.FindByName("TfcxUnknown"), nullptr);
}

TEST(fcxRegisteredHighlights, RegisteringClassesAndEditors) {
  TfcxRegisteredHighlights LRegistry;
  const TfcxHighlightClass LTop = fcxHighlightClass<TfcxTopHighlight>();
  const TfcxHighlightClass LUnique = fcxHighlightClass<TfcxUniqueHighlight>();
  // Only its address counts, as a recognisable frame type.
  const int LFrame = 0;
  LRegistry.RegisterHighlightClass(LTop);
  // Registering a class twice leaves one entry.
  LRegistry.RegisterHighlightClass(LTop);
  EXPECT_EQ(LRegistry.Count(), 1);
  EXPECT_EQ(LRegistry.FindEditorClass(LTop), nullptr);
  LRegistry.RegisterHighlightEditor(LTop, &LFrame);
  EXPECT_EQ(LRegistry.Count(), 1);
  EXPECT_EQ(LRegistry.FindEditorClass(LTop), &LFrame);
  // An editor for an unknown class registers that class too.
  LRegistry.RegisterHighlightEditor(LUnique, &LFrame);
  EXPECT_EQ(LRegistry.Count(), 2);
  EXPECT_EQ(LRegistry.FindItem(LUnique)->FrameType, &LFrame);
  EXPECT_EQ(LRegistry.FindEditorClass(fcxHighlightClass<TfcxAverageHighlight>()), nullptr);
  LRegistry.Delete(0);
  EXPECT_EQ(LRegistry.FindItem(LTop), nullptr);
  EXPECT_THROW(LRegistry.Delete(5), rtl::EListError);
  EXPECT_THROW(LRegistry.Items(-1), rtl::EListError);
}

TEST(fcxRegisteredHighlights, AClassMakesRulesOfItself) {
  TfcxCustomHighlights LRules(nullptr);
  const TfcxHighlightClass LClass = fcxHighlightClass<TfcxAverageHighlight>();
  // The new rule knows its collection, but the caller owns it.
  std::unique_ptr<TfcxCustomHighlight> LRule = LClass->Create(&LRules);
  EXPECT_EQ(LRule->ClassType(), LClass);
  EXPECT_EQ(LRule->Collection(), &LRules);
  EXPECT_NE(dynamic_cast<TfcxAverageHighlight*>(LRule.get()), nullptr);
}
