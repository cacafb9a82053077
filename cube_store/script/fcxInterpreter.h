// The formula interpreter of a slice as the slice uses it: the script text and its language, and
// the mark that makes the formulas compile again before the next computation. A script binding
// provides a real interpreter; without one a slice gets the null interpreter, which keeps the
// script and runs nothing. The slice holds its interpreter by shared reference.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cube_store/component/fcxComponent.h"

class IfcInterpreter;

using TfcxInterpreterCreated =
    std::function<void(rtl::TComponent* ASender, IfcInterpreter* AInterpreter)>;

class IfcInterpreter {
 public:
  virtual ~IfcInterpreter() = default;

  // Calls AOnInterpreterCreated with ASender and this interpreter.
  virtual void DoInterpreterCreated(rtl::TComponent* ASender,
                                    const TfcxInterpreterCreated& AOnInterpreterCreated) = 0;
  virtual TfcxScriptStringList& GetScript() = 0;
  // Copies the lines of AScript.
  virtual void SetScript(const TfcxScriptStringList& AScript) = 0;
  virtual bool SupportsScriptLanguage(const std::string& ALanguage) const = 0;
  virtual std::string GetScriptLanguage() const = 0;
  virtual void SetScriptLanguage(const std::string& ALanguage) = 0;
  // Empties the script.
  virtual void Clear() = 0;
  // The formulas are compiled again before they run next.
  virtual void NeedCompile() = 0;
};

// Holds the script and its language ("PascalScript" at first), supports every language and has
// nothing to compile.
class TfcxInterpreterStub final : public IfcInterpreter {
 public:
  void DoInterpreterCreated(rtl::TComponent* ASender,
                            const TfcxInterpreterCreated& AOnInterpreterCreated) override;
  TfcxScriptStringList& GetScript() override { return FScript; }
  void SetScript(const TfcxScriptStringList& AScript) override { FScript.Assign(AScript); }
  bool SupportsScriptLanguage(const std::string&) const override { return true; }
  std::string GetScriptLanguage() const override { return FScriptLanguage; }
  void SetScriptLanguage(const std::string& ALanguage) override { FScriptLanguage = ALanguage; }
  void Clear() override { FScript.Clear(); }
  void NeedCompile() override {}

 private:
  TfcxScriptStringList FScript;
  std::string FScriptLanguage = "PascalScript";
};

// The interpreter of a new slice owned by AOwner: the null interpreter.
std::shared_ptr<IfcInterpreter> fcxCreateSliceInterpreter(rtl::TComponent* AOwner);

// Replaces ALines by the skeleton of a new script of ALanguage: the main block's opening word, an
// empty line and its closing word for "PascalScript" ("begin", "end.") and "C++Script" ("{",
// "}"); no lines for languages without a main block.
void fcxCodeNewScript(TfcxScriptStringList& ALines, const std::string& ALanguage);
