/*
 * Loads form text into sample widgets and checks what survives. Well-formed text is read
 * leniently: entries that don't fit the classes are skipped and reading goes on, while text that
 * fails to parse throws and leaves the target as it was. A load also replaces the components the
 * target owned before. The fixture registers the sample classes first, since children are created
 * by class name.
 */
#include "platform/streaming/rtlFormReader.h"

#include <gtest/gtest.h>

#include "platform/streaming/rtlFormWriter.h"
#include "support/SampleClasses.h"

namespace {

using sample::TWidget;

class rtlFormReader : public ::testing::Test {
 protected:
  void SetUp() override { sample::RegisterSampleClasses(); }
};

TEST_F(rtlFormReader, UnknownClassesPropertiesAndMisfitsAreSkipped) {
  TWidget w;
  rtl::ReadComponentText(
      "object W: TWidget\n"
      "  Gone = 'old property'\n"
      "  Tag = 'not a number'\n"
      "  Small = 256\n"
      "  Align = alNowhere\n"
      "  Options = [opSort, opUnknown]\n"
      "  Font.Missing = 1\n"
      "  Font.Size.Deeper = 1\n"
      "  Caption.Sub = 'x'\n"
      "  Params = 3\n"
      "  Params = <\n    item\n      Name = 'A'\n      Nope = 1\n    end>\n"
      "  object Ghost: TNoSuchClass\n"
      "    Tag = 1\n"
      "    object Deep: TPanel\n    end\n"
      "  end\n"
      "  object Secret: THidden\n  end\n"
      "  inherited Missing: TPanel\n  end\n"
      "  object Kept: TPanel\n    Columns = 3\n    Stray = 1\n  end\n"
      "  Big = 5\n"
      "  Font.Size = 11\n"
      "end\n",
      w);
  EXPECT_EQ(w.Tag(), 0);
  // 256 is one above the maximum of 255 and is dropped, not clamped to 255.
  EXPECT_EQ(w.Small(), 0);
  EXPECT_EQ(w.Align(), sample::TAlign::alNone);
  // One unknown name voids the whole set, so opSort is not kept either.
  EXPECT_EQ(w.Options(), 0u);
  EXPECT_EQ(w.Big(), 5);
  EXPECT_EQ(w.Font().Size(), 11);
  ASSERT_EQ(w.Params().Count(), 1);
  EXPECT_EQ(w.Params().Items(0).Name(), "A");
  // Ghost goes with its whole subtree, Secret can't be created and Missing has no existing
  // component to refer to, which leaves Kept.
  ASSERT_EQ(w.ComponentCount(), 1);
  auto* kept = dynamic_cast<sample::TPanel*>(w.Components(0));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Name(), "Kept");
  EXPECT_EQ(kept->Columns(), 3);
}

TEST_F(rtlFormReader, LoadingTwiceDoesNotDuplicateOwnedComponents) {
  TWidget source;
  source.CreateOwned<sample::TPanel>()->SetName("A");
  source.CreateOwned<sample::TPanel>()->SetName("B");
  source.Params().Add();
  const std::string text = rtl::WriteComponentText(source);
  TWidget target;
  target.CreateOwned<TWidget>()->SetName("Old");
  rtl::ReadComponentText(text, target);
  rtl::ReadComponentText(text, target);
  ASSERT_EQ(target.ComponentCount(), 2);
  EXPECT_EQ(target.Components(0)->Name(), "A");
  EXPECT_EQ(target.Components(1)->Name(), "B");
  EXPECT_EQ(target.Params().Count(), 1);
  // The target lives through both loads and counts 2, while its A was created anew by the second
  // load and counts 1.
  EXPECT_EQ(target.LoadedCount(), 2);
  EXPECT_EQ(static_cast<TWidget*>(target.Components(0))->LoadedCount(), 1);
}

TEST_F(rtlFormReader, BrokenTextChangesNothing) {
  TWidget target;
  target.CreateOwned<TWidget>()->SetName("Kept");
  target.SetTag(4);
  EXPECT_THROW(rtl::ReadComponentText("object W: TWidget\n  Tag = 1\n  Caption = 'x\nend", target),
               rtl::EParserError);
  EXPECT_EQ(target.ComponentCount(), 1);
  // Tag = 1 stands before the unclosed string, yet the old 4 stays.
  EXPECT_EQ(target.Tag(), 4);
  EXPECT_EQ(target.Name(), "");
}

TEST_F(rtlFormReader, InheritedChildrenAndDuplicateNames) {
  TWidget target;
  rtl::ReadComponentText(
      "object W: TWidget\n"
      "  object A: TPanel\n    Tag = 1\n  end\n"
      "  object A: TPanel\n    Tag = 2\n  end\n"
      "  inherited A: TPanel\n    Columns = 9\n  end\n"
      "end\n",
      target);
  ASSERT_EQ(target.ComponentCount(), 1);
  auto& a = static_cast<sample::TPanel&>(*target.Components(0));
  // The second A is dropped because the name is taken, so Tag keeps 1; the inherited entry then
  // finds the first A and sets its Columns.
  EXPECT_EQ(a.Tag(), 1);
  EXPECT_EQ(a.Columns(), 9);
}

}  // namespace
