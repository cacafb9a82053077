/*
 * Runs the main window with a scripted prompt in place of real dialogs. The page is changed in two
 * ways, by a click on a button of the page bar and by OpenFile, which chooses it by the extension;
 * both show in ActivePage() and in the checked page actions.
 */
#include "workbench/windows/tsrMainForm.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QTest>
#include <QToolButton>

#include "workbench/windows/tsrScreenshot.h"
#include "workbench/windows/tsrScriptedPrompt.h"

namespace {

QToolButton* ButtonOf(TFormMain& AWindow, TtsrPage APage) {
  // Gives null if the bar holds no tool button for the action, so callers check the result before
  // they click it.
  return qobject_cast<QToolButton*>(AWindow.PageBar()->widgetForAction(AWindow.PageAction(APage)));
}

TEST(tsrMainForm, OpensOnTheFilesPageAndSwitchesByItsButtons) {
  TtsrScriptedPrompt prompt;
  TFormMain window(prompt);
  window.show();
  EXPECT_EQ(window.windowTitle(), "ORVO TESSAR BI");
  EXPECT_EQ(window.ActivePage(), TtsrPage::Files);
  EXPECT_TRUE(window.PageAction(TtsrPage::Files)->isChecked());
  EXPECT_EQ(window.PageSheet(TtsrPage::Database)->objectName(), "TabSheetDatabase");

  // Files stands last because the window opens on it: clicked after Dashboard, it is a real change
  // of page.
  const struct {
    TtsrPage Page;
    const char* Caption;
  } pages[] = {{TtsrPage::Database, "Database"},
               {TtsrPage::Workspace, "Workspace"},
               {TtsrPage::Dashboard, "Dashboard"},
               {TtsrPage::Files, "Files"}};
  for (const auto& p : pages) {
    QToolButton* button = ButtonOf(window, p.Page);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), p.Caption);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window.ActivePage(), p.Page);
    EXPECT_TRUE(button->isChecked());
    for (const auto& other : pages) {
      if (other.Page != p.Page) {
        EXPECT_FALSE(window.PageAction(other.Page)->isChecked());
      }
    }
  }
  EXPECT_TRUE(prompt.Asked().isEmpty());
}

TEST(tsrMainForm, OpenRoutesByTheExtension) {
  // Case and outer spaces do not matter, as "  /data/SALES.WCB  " shows. A path that is not taken
  // leaves the window on Files.
  const struct {
    const char* Path;
    bool Taken;
    TtsrPage Page;
  } cases[] = {
      {"/data/sales.wcb", true, TtsrPage::Workspace},
      {"  /data/SALES.WCB  ", true, TtsrPage::Workspace},
      {"a.wsol", true, TtsrPage::Workspace},
      {"a.fr3", true, TtsrPage::Workspace},
      {"a.fp3", true, TtsrPage::Workspace},
      {"a.wqb", true, TtsrPage::Workspace},
      {"board.WDash", true, TtsrPage::Dashboard},
      {"notes.txt", false, TtsrPage::Files},
      {"no-extension", false, TtsrPage::Files},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    TtsrScriptedPrompt prompt;
    TFormMain window(prompt);
    EXPECT_EQ(window.OpenFile(c.Path), c.Taken);
    EXPECT_EQ(window.ActivePage(), c.Page);
    // This window is not shown. For "notes.txt" ActivePage() gives Files, yet no action is
    // expected to be checked, not even that of Files; the test above finds it checked after
    // show().
    for (int i = 0; i < 4; ++i) {
      const auto page = static_cast<TtsrPage>(i);
      EXPECT_EQ(window.PageAction(page)->isChecked(), c.Taken && page == c.Page);
    }
  }
}

TEST(tsrMainForm, PaintsOffscreenWithFonts) {
  EXPECT_FALSE(QFontDatabase::families().isEmpty());
  TtsrScriptedPrompt prompt;
  TFormMain window(prompt);
  const QImage image = PaintWindow(window);
  EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
  EXPECT_TRUE(ImageHasColours(image, 3));
}

}  // namespace
