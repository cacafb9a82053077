// The dialogs behind TtsrDialogPrompt that Qt does not offer ready-made: a name with a
// description, a log-on, and a new password typed twice. OK is enabled only for an acceptable
// entry.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>

class TtsrNameDescriptionDialog : public QDialog {
 public:
  TtsrNameDescriptionDialog(const QString& ATitle, const QString& AName,
                            const QString& ADescription, QWidget* AParent = nullptr);
  // Outer spaces are cut, so " Sales " comes back as "Sales" and an entry of blanks as an empty
  // string.
  QString Name() const { return FName->text().trimmed(); }
  // Unlike the name, the text is returned untrimmed, line breaks included.
  QString Description() const { return FDescription->toPlainText(); }
  QLineEdit* NameEdit() const { return FName; }
  QPlainTextEdit* DescriptionEdit() const { return FDescription; }
  QDialogButtonBox* Buttons() const { return FButtons; }

 private:
  // No pointer here has an initialiser, so the constructor must set them all before a getter runs:
  // Name() and Description() dereference theirs unchecked.
  QLineEdit* FName;
  QPlainTextEdit* FDescription;
  QDialogButtonBox* FButtons;
};

class TtsrLogOnDialog : public QDialog {
 public:
  TtsrLogOnDialog(const QString& AUserName, QWidget* AParent = nullptr);
  QString UserName() const { return FUserName->text().trimmed(); }
  // Returned exactly as typed, since a space can be part of a password; only the user name is
  // trimmed.
  QString Password() const { return FPassword->text(); }
  QLineEdit* UserNameEdit() const { return FUserName; }
  QLineEdit* PasswordEdit() const { return FPassword; }
  QDialogButtonBox* Buttons() const { return FButtons; }

 private:
  QLineEdit* FUserName;
  QLineEdit* FPassword;
  QDialogButtonBox* FButtons;
};

class TtsrNewPasswordDialog : public QDialog {
 public:
  explicit TtsrNewPasswordDialog(QWidget* AParent = nullptr);
  // Reads the first field alone, so the value counts as confirmed only once the dialog was
  // accepted; until then the second field may differ.
  QString Password() const { return FFirst->text(); }
  QLineEdit* FirstEdit() const { return FFirst; }
  QLineEdit* SecondEdit() const { return FSecond; }
  QDialogButtonBox* Buttons() const { return FButtons; }

 private:
  QLineEdit* FFirst;
  QLineEdit* FSecond;
  QDialogButtonBox* FButtons;
};
