#include "cube_store/script/fcxInterpreter.h"

void TfcxInterpreterStub::DoInterpreterCreated(
    rtl::TComponent* ASender, const TfcxInterpreterCreated& AOnInterpreterCreated) {
  if (AOnInterpreterCreated) AOnInterpreterCreated(ASender, this);
}

std::shared_ptr<IfcInterpreter> fcxCreateSliceInterpreter(rtl::TComponent*) {
  return std::make_shared<TfcxInterpreterStub>();
}

void fcxCodeNewScript(TfcxScriptStringList& ALines, const std::string& ALanguage) {
  ALines.Clear();
  // Only these languages close their main block with a word of their own.
  if (ALanguage == "PascalScript") {
    ALines.SetText("begin\n\nend.");
  } else if (ALanguage == "C++Script") {
    ALines.SetText("{\n\n}");
  }
}
