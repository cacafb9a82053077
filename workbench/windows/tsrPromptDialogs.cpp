/*
 * Builds three small form dialogs whose OK button is enabled only while the entries are
 * acceptable. Each constructor adds its fields, then the buttons, then connects a check to the
 * text changes and runs it once by hand, because the initial text sends no change signal to it.
 */
#include "workbench/windows/tsrPromptDialogs.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The buttons belong to the dialog, which deletes them; callers keep the returned pointer only to
// reach OK later.
QDialogButtonBox* AddButtons(QDialog& ADialog, QFormLayout& AForm) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ADialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &ADialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &ADialog, &QDialog::reject);
  AForm.addRow(buttons);
  return buttons;
}

QLineEdit* MaskedEdit(QWidget* AParent) {
  auto* edit = new QLineEdit(AParent);
  // The echo mode changes only the display; text() still returns the typed characters.
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

TtsrNameDescriptionDialog::TtsrNameDescriptionDialog(const QString& ATitle, const QString& AName,
                                                     const QString& ADescription, QWidget* AParent)
    : QDialog(AParent),
      FName(new QLineEdit(AName, this)),
      FDescription(new QPlainTextEdit(ADescription, this)) {
  setWindowTitle(ATitle);
  auto* form = new QFormLayout(this);
  form->addRow(tr("Name"), FName);
  form->addRow(tr("Description"), FDescription);
  FButtons = AddButtons(*this, *form);
  // Reads FButtons through this, so it may run only after AddButtons has returned. An empty
  // description does not disable OK.
  auto update = [this] { FButtons->button(QDialogButtonBox::Ok)->setEnabled(!Name().isEmpty()); };
  connect(FName, &QLineEdit::textChanged, this, update);
  update();
}

TtsrLogOnDialog::TtsrLogOnDialog(const QString& AUserName, QWidget* AParent)
    : QDialog(AParent), FUserName(new QLineEdit(AUserName, this)), FPassword(MaskedEdit(this)) {
  setWindowTitle(tr("Server Log On Details"));
  auto* form = new QFormLayout(this);
  form->addRow(tr("User name:"), FUserName);
  form->addRow(tr("Password:"), FPassword);
  FButtons = AddButtons(*this, *form);
  auto update = [this] {
    // Only the user name is required; an empty password can be submitted.
    FButtons->button(QDialogButtonBox::Ok)->setEnabled(!UserName().isEmpty());
  };
  connect(FUserName, &QLineEdit::textChanged, this, update);
  update();
  // With the name already filled in, the user can start typing at the password.
  if (!AUserName.isEmpty()) FPassword->setFocus();
}

TtsrNewPasswordDialog::TtsrNewPasswordDialog(QWidget* AParent)
    : QDialog(AParent), FFirst(MaskedEdit(this)), FSecond(MaskedEdit(this)) {
  setWindowTitle(tr("New password"));
  auto* form = new QFormLayout(this);
  form->addRow(tr("New password"), FFirst);
  form->addRow(tr("Repeat the password"), FSecond);
  FButtons = AddButtons(*this, *form);
  auto update = [this] {
    // Two empty fields are equal too, so the emptiness test is what refuses an empty password.
    // "ab" against "a" keeps OK disabled until the second field also reads "ab".
    FButtons->button(QDialogButtonBox::Ok)
        ->setEnabled(!FFirst->text().isEmpty() && FFirst->text() == FSecond->text());
  };
  // Both fields are watched, since an edit in either can make or break the match.
  connect(FFirst, &QLineEdit::textChanged, this, update);
  connect(FSecond, &QLineEdit::textChanged, this, update);
  update();
}
