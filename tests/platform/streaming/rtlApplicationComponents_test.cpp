/*
 * Checks that a component list ignores null and repeated entries, finds names whatever their case,
 * and holds plain links that vanish when a component is destroyed.
 */
#include "platform/streaming/rtlApplicationComponents.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(rtlApplicationComponents, LinksWithoutOwningAndForgetsDestroyedComponents) {
  rtl::TApplicationComponents list;
  auto a = std::make_unique<rtl::TComponent>();
  a->SetName("Query");
  rtl::TComponent b;
  list.Add(a.get());
  list.Add(a.get());
  list.Add(&b);
  list.Add(nullptr);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FindByName("QUERY"), a.get());
  EXPECT_EQ(list.FindByName("Cube"), nullptr);
  a.reset();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindByName("Query"), nullptr);
  list.Remove(&b);
  EXPECT_FALSE(list.Contains(&b));
  // Being listed never made the list its owner.
  EXPECT_EQ(b.Owner(), nullptr);
}

}  // namespace
