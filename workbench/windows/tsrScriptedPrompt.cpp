/*
 * Plays back a queue of prepared answers in place of a user. Each question goes through Take,
 * which logs it and yields either the front answer or a cancelled one; the override then turns
 * that into its return value and fills the caller's variables only when not cancelled. Messages
 * are logged too but leave the queue alone.
 */
#include "workbench/windows/tsrScriptedPrompt.h"

namespace {

// These names begin the entries in Asked and appear in Failures, so tests that compare those texts
// depend on them.
QString QuestionName(TtsrQuestion AQuestion) {
  switch (AQuestion) {
    case TtsrQuestion::YesNo:
      return "YesNo";
    case TtsrQuestion::YesNoCancel:
      return "YesNoCancel";
    case TtsrQuestion::NameAndDescription:
      return "NameAndDescription";
    case TtsrQuestion::Text:
      return "Text";
    case TtsrQuestion::OpenFileName:
      return "OpenFileName";
    case TtsrQuestion::SaveFileName:
      return "SaveFileName";
    case TtsrQuestion::LogOn:
      return "LogOn";
    case TtsrQuestion::NewPassword:
      return "NewPassword";
    case TtsrQuestion::Password:
      return "Password";
  }
  return {};
}

}  // namespace

// Consumes an answer only when its kind fits. With Text queued before YesNo, asking YesNo "Save?"
// logs the failure "expected Text, asked YesNo: Save?" and returns Cancel; the Text answer stays
// in front and still serves a later Text question.
TtsrScriptedPrompt::TAnswer TtsrScriptedPrompt::Take(TtsrQuestion AQuestion,
                                                     const QString& AText) {
  const QString asked = QuestionName(AQuestion) + ": " + AText;
  // Logged before the check, so Asked also holds the questions that found no answer.
  FAsked.append(asked);
  // The empty test must come first, as front() on an empty deque is undefined.
  if (FAnswers.empty() || FAnswers.front().Question != AQuestion) {
    FFailures.append(FAnswers.empty() ? "no answer for " + asked
                                      : "expected " + QuestionName(FAnswers.front().Question) +
                                            ", asked " + asked);
    return {AQuestion, TtsrAnswer::Cancel, {}, {}};
  }
  // Copied out first, because pop_front destroys the element.
  TAnswer answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

bool TtsrScriptedPrompt::YesNo(const QString& AText) {
  // Anything but Yes counts as No, including the Cancel that Take returns on a mismatch.
  return Take(TtsrQuestion::YesNo, AText).Answer == TtsrAnswer::Yes;
}

TtsrAnswer TtsrScriptedPrompt::YesNoCancel(const QString& AText) {
  return Take(TtsrQuestion::YesNoCancel, AText).Answer;
}

void TtsrScriptedPrompt::Message(TtsrMessageKind AKind, const QString& AText) {
  // Indexed by the value of AKind, so the order must match the enumerators of TtsrMessageKind.
  static const char* kinds[] = {"Information", "Warning", "Error"};
  FAsked.append(QString(kinds[static_cast<int>(AKind)]) + ": " + AText);
}

bool TtsrScriptedPrompt::NameAndDescription(const QString& ATitle, QString& AName,
                                            QString& ADescription) {
  // Only the title is logged; the name and description passed in as initial values are not.
  const TAnswer answer = Take(TtsrQuestion::NameAndDescription, ATitle);
  if (answer.Answer == TtsrAnswer::Cancel) return false;
  AName = answer.First;
  ADescription = answer.Second;
  return true;
}

bool TtsrScriptedPrompt::Text(const QString& ATitle, const QString& ALabel, QString& AValue) {
  // Title and label are joined for the log: "Rename" and "Name" give "Text: Rename / Name".
  const TAnswer answer = Take(TtsrQuestion::Text, ATitle + " / " + ALabel);
  if (answer.Answer == TtsrAnswer::Cancel) return false;
  AValue = answer.First;
  return true;
}

bool TtsrScriptedPrompt::OpenFileName(const QString& ATitle, const QString& AFilter,
                                      QString& AFileName) {
  const TAnswer answer = Take(TtsrQuestion::OpenFileName, ATitle + " [" + AFilter + "]");
  if (answer.Answer == TtsrAnswer::Cancel) return false;
  AFileName = answer.First;
  return true;
}

bool TtsrScriptedPrompt::SaveFileName(const QString& ATitle, const QString& AFilter,
                                      QString& AFileName) {
  const TAnswer answer = Take(TtsrQuestion::SaveFileName, ATitle + " [" + AFilter + "]");
  if (answer.Answer == TtsrAnswer::Cancel) return false;
  AFileName = answer.First;
  return true;
}

bool TtsrScriptedPrompt::LogOn(QString& AUserName, QString& APassword) {
  // The user name on entry serves as the question's text and is overwritten below; the password
  // never reaches the log.
  const TAnswer answer = Take(TtsrQuestion::LogOn, AUserName);
  if (answer.Answer == TtsrAnswer::Cancel) return false;
  AUserName = answer.First;
  APassword = answer.Second;
  return true;
}

bool TtsrScriptedPrompt::Password(const QString& ATitle, QString& APassword) {
  const TAnswer answer = Take(TtsrQuestion::Password, ATitle);
  if (answer.Answer == TtsrAnswer::Cancel) return false;
  APassword = answer.First;
  return true;
}

bool TtsrScriptedPrompt::NewPassword(QString& APassword) {
  // There is no title to log, so the entry is "NewPassword: " with nothing after it.
  const TAnswer answer = Take(TtsrQuestion::NewPassword, {});
  if (answer.Answer == TtsrAnswer::Cancel) return false;
  APassword = answer.First;
  return true;
}
