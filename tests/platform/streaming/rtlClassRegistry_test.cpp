/*
 * Both tests work on the one global registry, so RegisterSampleClasses runs first in each and must
 * bear a repeated call in the same process. The first test looks classes up and reads their
 * property tables; the second tries registrations that must end in EClassNotFound.
 */
#include "platform/streaming/rtlClassRegistry.h"

#include <gtest/gtest.h>

#include "support/SampleClasses.h"

namespace {

TEST(rtlClassRegistry, ClassesAreFoundByTypeAndNameWithInheritedProperties) {
  sample::RegisterSampleClasses();
  const rtl::TClassRegistry& registry = rtl::TClassRegistry::Global();
  sample::TPanel panel;
  const rtl::TClassInfo* info = registry.Find(panel);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ClassName(), "TPanel");
  // Both lookups give the same TClassInfo pointer, so descriptors can be compared by address; the
  // name match ignores case.
  EXPECT_EQ(registry.FindByName("tpanel"), info);
  EXPECT_EQ(info->Parent(), registry.FindByName("TWidget"));
  const auto properties = info->Properties();
  ASSERT_FALSE(properties.empty());
  // Inherited properties come before the class's own, so Tag leads and Columns closes the list.
  EXPECT_EQ(properties.front()->Name, "Tag");
  EXPECT_EQ(properties.back()->Name, "Columns");
  EXPECT_EQ(info->FindProperty("TAG")->Kind, rtl::TPropertyKind::pkInteger);
  EXPECT_EQ(info->FindProperty("Small")->Max, 255);
  EXPECT_EQ(info->FindProperty("Align")->Kind, rtl::TPropertyKind::pkEnum);
  EXPECT_EQ(info->FindProperty("Nothing"), nullptr);
  EXPECT_TRUE(info->Creatable());
  EXPECT_FALSE(registry.FindByName("THidden")->Creatable());
  EXPECT_NE(dynamic_cast<sample::TPanel*>(info->Create().get()), nullptr);
  EXPECT_EQ(registry.FindByName("TMissing"), nullptr);
}

TEST(rtlClassRegistry, UnsoundRegistrationsAreRefused) {
  sample::RegisterSampleClasses();
  class TOther : public rtl::TComponent {};
  class TOrphan : public TOther {};
  rtl::TClassRegistry& registry = rtl::TClassRegistry::Global();
  // The name already belongs to another class.
  EXPECT_THROW(registry.Register<TOther>("TWidget"), rtl::EClassNotFound);
  EXPECT_THROW(registry.Register<TOther>("not valid"), rtl::EClassNotFound);
  // TOther has no registration of its own here, so it can't serve as a parent. The extra
  // parentheses keep the template comma from splitting the macro arguments.
  EXPECT_THROW((registry.Register<TOrphan, TOther>("TOrphan")), rtl::EClassNotFound);
  EXPECT_THROW(registry.Register<sample::TFont>("TFont")
                   .Property("Size", &sample::TFont::Size, &sample::TFont::SetSize)
                   .Property("size", &sample::TFont::Size, &sample::TFont::SetSize),
               rtl::EClassNotFound);
  EXPECT_THROW(registry.Register<sample::TParam>("TParam")
                   .Property("Value", &sample::TParam::Value, &sample::TParam::SetValue)
                   .Default(rtl::Variant()),
               rtl::EClassNotFound);
  EXPECT_TRUE(rtl::IsValidIdent("_a1"));
  EXPECT_FALSE(rtl::IsValidIdent("1a"));
  EXPECT_FALSE(rtl::IsValidIdent(""));
}

}  // namespace
