/*
 * Translates between the std::string calls of the document models and the QString calls of the
 * prompt. File names pass through a local copy that is written back only on acceptance, so a
 * cancelled dialog leaves the caller's name as it was.
 */
#include "workbench/windows/tsrPromptForDocuments.h"

#include <QFileInfo>
#include <QStringList>

QString DialogFileFilter(const std::string& AFilter) {
  // The parts alternate between descriptions and patterns; a description names its patterns.
  const QStringList parts = QString::fromStdString(AFilter).split('|');
  QStringList filters;
  // Steps over the patterns: of four parts, 0 and 2 are kept.
  for (int i = 0; i < parts.size(); i += 2) {
    QString description = parts[i];
    // Qt takes the dot in *.* literally, which would leave out names without one.
    description.replace("(*.*)", "(*)");
    filters.append(description);
  }
  return filters.join(";;");
}

void TtsrPromptForDocuments::ShowMessage(const std::string& AText) {
  FPrompt.Message(TtsrMessageKind::Warning, QString::fromStdString(AText));
}

bool TtsrPromptForDocuments::Confirm(const std::string& AText) {
  return FPrompt.YesNo(QString::fromStdString(AText));
}

bool TtsrPromptForDocuments::OpenFileName(const std::string& AFilter, std::string& AFileName) {
  QString name = QString::fromStdString(AFileName);
  if (!FPrompt.OpenFileName("Open", DialogFileFilter(AFilter), name)) return false;
  AFileName = name.toStdString();
  return true;
}

bool TtsrPromptForDocuments::SaveFileName(const std::string& AFilter,
                                          const std::string& ADefaultExt, std::string& AFileName) {
  QString name = QString::fromStdString(AFileName);
  if (!FPrompt.SaveFileName("Save As", DialogFileFilter(AFilter), name)) return false;
  // The extension is appended as given, so it must bring its own dot: "sales" with ".wcb" becomes
  // "sales.wcb", while "sales.v2" already has the suffix "v2" and stays.
  if (QFileInfo(name).suffix().isEmpty()) name += QString::fromStdString(ADefaultExt);
  AFileName = name.toStdString();
  return true;
}
