/*
 * Checks that TWForm takes its colour from the window it is given and sets it there, and that the
 * class registry knows it.
 */
#include "workbench/windows/tsrWForm.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/streaming/rtlClassRegistry.h"

namespace {

TEST(tsrWForm, ColourComesFromAndGoesToTheWindow) {
  TWForm loose;
  // Without a window the colour reads as clWindow, whatever was set.
  EXPECT_EQ(loose.Color(), clWindow);
  loose.SetColor(0x0000FF);  // nothing to colour
  EXPECT_EQ(loose.Color(), clWindow);

  QWidget window;
  TWForm form(&window);
  form.SetColor(0x00FF8000);  // blue 255, green 128, red 0
  EXPECT_EQ(window.palette().color(window.backgroundRole()), QColor(0, 0x80, 0xFF));
  EXPECT_EQ(form.Color(), 0x00FF8000);
  EXPECT_TRUE(window.autoFillBackground());
  form.SetColor(clWindow);
  // The system colour is shown as the palette's Base colour, and FillForm() below must leave it
  // so.
  EXPECT_EQ(window.palette().color(window.backgroundRole()),
            QApplication::palette().color(QPalette::Base));
  form.FillForm();
  EXPECT_EQ(window.palette().color(window.backgroundRole()),
            QApplication::palette().color(QPalette::Base));
}

TEST(tsrWForm, IsRegisteredWithItsPublishedProperties) {
  const rtl::TClassInfo* info = rtl::TClassRegistry::Global().FindByName("TWForm");
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info->FindProperty("Name"), nullptr);
  EXPECT_NE(info->FindProperty("Color"), nullptr);
  // The registry describes the class but cannot create an object of it.
  EXPECT_FALSE(info->Creatable());
}

}  // namespace
