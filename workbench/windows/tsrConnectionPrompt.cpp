/*
 * Installs the controller's password callback, which titles the question with the connection's
 * name or, when that is empty, its identity. APassword is written only after the user accepts;
 * false reports a cancel.
 */
#include "workbench/windows/tsrConnectionPrompt.h"

#include <QString>

void AskPasswordsThrough(TtsrConnectionController& AController, TtsrPrompt& APrompt) {
  AController.OnNeedPassword = [&APrompt](const TtsrConnection& AConnection,
                                          std::string& APassword) {
    QString title = QString::fromStdString(AConnection.ConnectionName());
    if (title.isEmpty()) title = QString("Connection %1").arg(AConnection.Identity());
    QString password;
    if (!APrompt.Password(title, password)) return false;
    APassword = password.toStdString();
    return true;
  };
}
