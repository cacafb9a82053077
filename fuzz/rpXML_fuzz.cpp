// Reads arbitrary bytes as an XML document; whatever reads must write a text that reads back to the
// same document, with and without indenting.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/xml/rpXML.h"

namespace {

void CheckStable(TrpXMLDocument& ADocument, bool AAutoIndent) {
  ADocument.SetAutoIndent(AAutoIndent);
  const std::string first = ADocument.SaveToString();
  TrpXMLDocument again;
  again.SetAutoIndent(AAutoIndent);
  again.LoadFromString(first);
  if (again.SaveToString() != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TrpXMLDocument document;
  try {
    document.LoadFromString(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  } catch (const EXMLError&) {
    return 0;
  }
  CheckStable(document, false);
  CheckStable(document, true);
  return 0;
}
