// What a document tells or asks the user. The windows hand a document an implementation over the
// workbench's prompt; a document without one tells nothing and takes every question as declined.
#pragma once

#include <string>

class TtsrDocumentPrompt {
 public:
  virtual ~TtsrDocumentPrompt() = default;

  virtual void ShowMessage(const std::string& AText) = 0;
  // Yes or No.
  virtual bool Confirm(const std::string& AText) = 0;
  // AFilter pairs descriptions and patterns: "Query files (*.wqb)|*.wqb|All files (*.*)|*.*".
  // AFileName holds the proposal and receives the choice; false, leaving it, when cancelled.
  virtual bool OpenFileName(const std::string& AFilter, std::string& AFileName) = 0;
  // ADefaultExt (".wqb") is added to a name chosen without an extension.
  virtual bool SaveFileName(const std::string& AFilter, const std::string& ADefaultExt,
                            std::string& AFileName) = 0;
};

// The document's messages and questions without a prompt.
inline void ShowDocumentMessage(TtsrDocumentPrompt* APrompt, const std::string& AText) {
  if (APrompt) APrompt->ShowMessage(AText);
}
