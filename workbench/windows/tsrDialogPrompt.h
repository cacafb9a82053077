// The program's answerer: modal message boxes, input and file dialogs over AParent.
#pragma once

#include <QPointer>
#include <QWidget>

#include "workbench/windows/tsrPrompt.h"

class TtsrDialogPrompt : public TtsrPrompt {
 public:
  // Without a parent the dialogs open as top-level windows of their own.
  explicit TtsrDialogPrompt(QWidget* AParent = nullptr) : FParent(AParent) {}
  // The program makes the prompt before the main window, which needs it in its constructor, and
  // sets the parent afterwards.
  void SetParent(QWidget* AParent) { FParent = AParent; }

  bool YesNo(const QString& AText) override;
  TtsrAnswer YesNoCancel(const QString& AText) override;
  void Message(TtsrMessageKind AKind, const QString& AText) override;
  bool NameAndDescription(const QString& ATitle, QString& AName, QString& ADescription) override;
  bool Text(const QString& ATitle, const QString& ALabel, QString& AValue) override;
  bool OpenFileName(const QString& ATitle, const QString& AFilter, QString& AFileName) override;
  bool SaveFileName(const QString& ATitle, const QString& AFilter, QString& AFileName) override;
  bool LogOn(QString& AUserName, QString& APassword) override;
  bool NewPassword(QString& APassword) override;
  bool Password(const QString& ATitle, QString& APassword) override;

 private:
  // Becomes null when the widget is destroyed, so a question asked after the main window is gone
  // opens without a parent instead of using a dangling pointer.
  QPointer<QWidget> FParent;
};
