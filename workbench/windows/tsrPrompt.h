// Every question the workbench asks the user goes through this interface, which windows receive
// from their creator: the program answers with dialogs (TtsrDialogPrompt), tests with scripted
// answers (TtsrScriptedPrompt), so that no test waits on a modal dialog.
#pragma once

#include <QString>

enum class TtsrAnswer { Yes, No, Cancel };
enum class TtsrMessageKind { Information, Warning, Error };

class TtsrPrompt {
 public:
  virtual ~TtsrPrompt() = default;

  virtual bool YesNo(const QString& AText) = 0;
  virtual TtsrAnswer YesNoCancel(const QString& AText) = 0;
  virtual void Message(TtsrMessageKind AKind, const QString& AText) = 0;
  // The value arguments hold the proposal and receive the answer; each returns false, leaving them
  // as they were, when the user cancels.
  virtual bool NameAndDescription(const QString& ATitle, QString& AName,
                                  QString& ADescription) = 0;
  virtual bool Text(const QString& ATitle, const QString& ALabel, QString& AValue) = 0;
  // AFilter in the form "Cube files (*.wcb);;All files (*)".
  virtual bool OpenFileName(const QString& ATitle, const QString& AFilter, QString& AFileName) = 0;
  virtual bool SaveFileName(const QString& ATitle, const QString& AFilter, QString& AFileName) = 0;
  // A user name and a masked password.
  virtual bool LogOn(QString& AUserName, QString& APassword) = 0;
  // A new password typed twice, masked; only two equal entries are accepted.
  virtual bool NewPassword(QString& APassword) = 0;
  // A masked password that ATitle names (a database's, asked at its connect).
  virtual bool Password(const QString& ATitle, QString& APassword) = 0;
};
