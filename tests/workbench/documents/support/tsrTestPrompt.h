// A document prompt with scripted answers that records what it was told and asked.
#pragma once

#include <string>
#include <vector>

#include "workbench/documents/tsrDocumentPrompt.h"

class TtsrTestPrompt : public TtsrDocumentPrompt {
 public:
  void ShowMessage(const std::string& AText) override { Messages.push_back(AText); }
  bool Confirm(const std::string& AText) override {
    Questions.push_back(AText);
    return ConfirmAnswer;
  }
  bool OpenFileName(const std::string& AFilter, std::string& AFileName) override {
    Filters.push_back(AFilter);
    if (FileName.empty()) return false;
    AFileName = FileName;
    return true;
  }
  bool SaveFileName(const std::string& AFilter, const std::string& ADefaultExt,
                    std::string& AFileName) override {
    Filters.push_back(AFilter + " " + ADefaultExt);
    if (FileName.empty()) return false;
    AFileName = FileName;
    return true;
  }

  // An empty FileName cancels the file dialogs.
  std::string FileName;
  bool ConfirmAnswer = false;
  std::vector<std::string> Messages;
  std::vector<std::string> Questions;
  std::vector<std::string> Filters;
};
