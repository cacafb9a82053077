/*
 * Types and clicks in the prompt dialogs as a user would. The state of the OK button follows the
 * edits at once, and the tests read it after each entry to see which input a dialog accepts.
 */
#include "workbench/windows/tsrPromptDialogs.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

namespace {

bool OkEnabled(QDialogButtonBox* AButtons) {
  return AButtons->button(QDialogButtonBox::Ok)->isEnabled();
}

TEST(tsrPromptDialogs, NameAndDescriptionNeedsAName) {
  TtsrNameDescriptionDialog dialog("Solution", "", "old text");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Solution");
  EXPECT_FALSE(OkEnabled(dialog.Buttons()));
  // The spaces around the name are typed on purpose: Name() gives "Sales" for "  Sales ".
  QTest::keyClicks(dialog.NameEdit(), "  Sales ");
  EXPECT_TRUE(OkEnabled(dialog.Buttons()));
  EXPECT_EQ(dialog.Name(), "Sales");
  EXPECT_EQ(dialog.Description(), "old text");
  QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(tsrPromptDialogs, LogOnMasksThePassword) {
  TtsrLogOnDialog dialog("admin");
  dialog.show();
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  // The user name comes filled in as "admin", so OK is enabled while the password is still empty.
  // Clearing the name is what disables it.
  EXPECT_TRUE(OkEnabled(dialog.Buttons()));
  QTest::keyClicks(dialog.PasswordEdit(), "s3cret");
  EXPECT_EQ(dialog.Password(), "s3cret");
  dialog.UserNameEdit()->clear();
  EXPECT_FALSE(OkEnabled(dialog.Buttons()));
  QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(tsrPromptDialogs, NewPasswordNeedsTwoEqualEntries) {
  // Equal entries are not enough: two empty ones match and are still refused.
  const struct {
    const char* First;
    const char* Second;
    bool Ok;
  } cases[] = {{"", "", false}, {"abc", "", false}, {"abc", "abd", false}, {"abc", "abc", true}};
  for (const auto& c : cases) {
    // A new dialog for each case, since keyClicks adds to the text that an edit already holds.
    TtsrNewPasswordDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.FirstEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.SecondEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.FirstEdit(), c.First);
    QTest::keyClicks(dialog.SecondEdit(), c.Second);
    EXPECT_EQ(OkEnabled(dialog.Buttons()), c.Ok) << c.First << "/" << c.Second;
  }
}

}  // namespace
