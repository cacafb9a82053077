// The document models' questions and messages through the workbench's prompt: a document's file
// filter ("Cube files (*.wcb)|*.wcb|All files (*.*)|*.*") becomes the dialog's form ("Cube files
// (*.wcb);;All files (*)"). APrompt must outlive the adapter.
#pragma once

#include <QString>
#include <string>

#include "workbench/documents/tsrDocumentPrompt.h"
#include "workbench/windows/tsrPrompt.h"

class TtsrPromptForDocuments : public TtsrDocumentPrompt {
 public:
  explicit TtsrPromptForDocuments(TtsrPrompt& APrompt) : FPrompt(APrompt) {}

  // A warning.
  void ShowMessage(const std::string& AText) override;
  bool Confirm(const std::string& AText) override;
  bool OpenFileName(const std::string& AFilter, std::string& AFileName) override;
  bool SaveFileName(const std::string& AFilter, const std::string& ADefaultExt,
                    std::string& AFileName) override;

 private:
  TtsrPrompt& FPrompt;
};

// The dialog form of a document's file filter.
QString DialogFileFilter(const std::string& AFilter);
