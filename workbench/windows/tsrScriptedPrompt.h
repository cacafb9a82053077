// An answerer for tests: answers are queued before the window asks, each for one kind of
// question, and taken in order. A question whose kind does not match the next answer, or for which
// no answer is left, is recorded in Failures and answered as cancelled (No for a yes/no question).
// Messages need no answer; every question and message is recorded in Asked.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>

#include "workbench/windows/tsrPrompt.h"

enum class TtsrQuestion {
  YesNo,
  YesNoCancel,
  NameAndDescription,
  Text,
  OpenFileName,
  SaveFileName,
  LogOn,
  NewPassword,
  Password,
};

class TtsrScriptedPrompt : public TtsrPrompt {
 public:
  void AnswerYesNo(bool AYes) { Queue(TtsrQuestion::YesNo, AYes ? TtsrAnswer::Yes : TtsrAnswer::No); }
  void AnswerYesNoCancel(TtsrAnswer AAnswer) { Queue(TtsrQuestion::YesNoCancel, AAnswer); }
  void AnswerNameAndDescription(const QString& AName, const QString& ADescription) {
    Queue(TtsrQuestion::NameAndDescription, TtsrAnswer::Yes, AName, ADescription);
  }
  void AnswerText(const QString& AValue) { Queue(TtsrQuestion::Text, TtsrAnswer::Yes, AValue); }
  void AnswerOpenFileName(const QString& AName) {
    Queue(TtsrQuestion::OpenFileName, TtsrAnswer::Yes, AName);
  }
  void AnswerSaveFileName(const QString& AName) {
    Queue(TtsrQuestion::SaveFileName, TtsrAnswer::Yes, AName);
  }
  void AnswerLogOn(const QString& AUserName, const QString& APassword) {
    Queue(TtsrQuestion::LogOn, TtsrAnswer::Yes, AUserName, APassword);
  }
  void AnswerNewPassword(const QString& APassword) {
    Queue(TtsrQuestion::NewPassword, TtsrAnswer::Yes, APassword);
  }
  void AnswerPassword(const QString& APassword) {
    Queue(TtsrQuestion::Password, TtsrAnswer::Yes, APassword);
  }
  // The next question of that kind is cancelled.
  void AnswerCancel(TtsrQuestion AQuestion) { Queue(AQuestion, TtsrAnswer::Cancel); }

  // "Kind: text" per question and message, in the order asked.
  const QStringList& Asked() const { return FAsked; }
  const QStringList& Failures() const { return FFailures; }
  int PendingAnswers() const { return static_cast<int>(FAnswers.size()); }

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
  struct TAnswer {
    TtsrQuestion Question;
    TtsrAnswer Answer;
    QString First;
    QString Second;
  };
  void Queue(TtsrQuestion AQuestion, TtsrAnswer AAnswer, QString AFirst = {},
             QString ASecond = {}) {
    FAnswers.push_back({AQuestion, AAnswer, std::move(AFirst), std::move(ASecond)});
  }
  // Records the question and takes its answer; Cancel when none fits.
  TAnswer Take(TtsrQuestion AQuestion, const QString& AText);

  std::deque<TAnswer> FAnswers;
  QStringList FAsked;
  QStringList FFailures;
};
