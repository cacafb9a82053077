/*
 * Answers the prompt's questions with modal Qt dialogs over FParent, so a call returns only once
 * the user has closed the dialog. Questions that return values share one pattern: the result stays
 * in a local or in the dialog object, and the reference arguments are assigned only after
 * acceptance, which leaves them unchanged on a cancel. Message boxes carry the application's
 * display name as their title.
 */
#include "workbench/windows/tsrDialogPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "workbench/windows/tsrPromptDialogs.h"

namespace {

QString Title() { return QApplication::applicationDisplayName(); }

}  // namespace

bool TtsrDialogPrompt::YesNo(const QString& AText) {
  // No is the default button, and closing the box does not yield Yes either, so only a deliberate
  // Yes returns true.
  return QMessageBox::question(FParent, Title(), AText, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

TtsrAnswer TtsrDialogPrompt::YesNoCancel(const QString& AText) {
  switch (QMessageBox::question(FParent, Title(), AText,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return TtsrAnswer::Yes;
    case QMessageBox::No:
      return TtsrAnswer::No;
    // Escape and closing the box arrive here as well, since Cancel is the box's escape button.
    default:
      return TtsrAnswer::Cancel;
  }
}

void TtsrDialogPrompt::Message(TtsrMessageKind AKind, const QString& AText) {
  switch (AKind) {
    case TtsrMessageKind::Information:
      QMessageBox::information(FParent, Title(), AText);
      break;
    case TtsrMessageKind::Warning:
      QMessageBox::warning(FParent, Title(), AText);
      break;
    case TtsrMessageKind::Error:
      QMessageBox::critical(FParent, Title(), AText);
      break;
  }
}

bool TtsrDialogPrompt::NameAndDescription(const QString& ATitle, QString& AName,
                                          QString& ADescription) {
  TtsrNameDescriptionDialog dialog(ATitle, AName, ADescription, FParent);
  if (dialog.exec() != QDialog::Accepted) return false;
  AName = dialog.Name();
  ADescription = dialog.Description();
  return true;
}

bool TtsrDialogPrompt::Text(const QString& ATitle, const QString& ALabel, QString& AValue) {
  // getText returns an empty string both on a cancel and for an emptied field. Only this flag
  // tells them apart, so an empty answer can be accepted.
  bool ok = false;
  const QString value =
      QInputDialog::getText(FParent, ATitle, ALabel, QLineEdit::Normal, AValue, &ok);
  if (ok) AValue = value;
  return ok;
}

bool TtsrDialogPrompt::OpenFileName(const QString& ATitle, const QString& AFilter,
                                    QString& AFileName) {
  // The incoming AFileName sets the starting folder or the preselected file. An empty result is
  // how the dialog reports a cancel.
  const QString name = QFileDialog::getOpenFileName(FParent, ATitle, AFileName, AFilter);
  if (name.isEmpty()) return false;
  AFileName = name;
  return true;
}

bool TtsrDialogPrompt::SaveFileName(const QString& ATitle, const QString& AFilter,
                                    QString& AFileName) {
  // With the default options the dialog itself asks before an existing file is chosen for
  // overwriting.
  const QString name = QFileDialog::getSaveFileName(FParent, ATitle, AFileName, AFilter);
  if (name.isEmpty()) return false;
  AFileName = name;
  return true;
}

bool TtsrDialogPrompt::LogOn(QString& AUserName, QString& APassword) {
  // The proposed user name is filled in, but an incoming APassword is ignored and its field opens
  // empty.
  TtsrLogOnDialog dialog(AUserName, FParent);
  if (dialog.exec() != QDialog::Accepted) return false;
  AUserName = dialog.UserName();
  APassword = dialog.Password();
  return true;
}

bool TtsrDialogPrompt::Password(const QString& ATitle, QString& APassword) {
  bool accepted = false;
  // The field starts from {} and not from APassword, so a password the caller already holds is not
  // shown, not even by its length.
  const QString value =
      QInputDialog::getText(FParent, ATitle, QStringLiteral("Password:"), QLineEdit::Password, {}, &accepted);
  if (!accepted) return false;
  APassword = value;
  return true;
}

bool TtsrDialogPrompt::NewPassword(QString& APassword) {
  TtsrNewPasswordDialog dialog(FParent);
  // The dialog enables OK only for two equal, non-empty entries, so the accepted password needs no
  // second check here.
  if (dialog.exec() != QDialog::Accepted) return false;
  APassword = dialog.Password();
  return true;
}
