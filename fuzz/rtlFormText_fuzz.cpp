// Reads arbitrary bytes as component text form: what parses must print to a text that parses back
// to the same print, and must read into a component whose written text reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/rtlVariant.h"
#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlCollection.h"
#include "platform/streaming/rtlFormReader.h"
#include "platform/streaming/rtlFormText.h"
#include "platform/streaming/rtlFormWriter.h"

namespace {

// The element type of TNode's Items, with one variant property so that collection items carry data
// through the text form too.
class TItem : public rtl::TCollectionItem {
 public:
  const rtl::Variant& Value() const { return FValue; }
  void SetValue(const rtl::Variant& AValue) { FValue = AValue; }

 private:
  rtl::Variant FValue;
};

class TNode : public rtl::TComponent {
 public:
  int Count() const { return FCount; }
  void SetCount(int ACount) { FCount = ACount; }
  double Ratio() const { return FRatio; }
  void SetRatio(double ARatio) { FRatio = ARatio; }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& AText) { FText = AText; }
  const rtl::Variant& Value() const { return FValue; }
  void SetValue(const rtl::Variant& AValue) { FValue = AValue; }
  const std::vector<std::string>& Lines() const { return FLines; }
  void SetLines(const std::vector<std::string>& ALines) { FLines = ALines; }
  const std::vector<uint8_t>& Data() const { return FData; }
  void SetData(const std::vector<uint8_t>& AData) { FData = AData; }
  int Kind() const { return FKind; }
  void SetKind(int AKind) { FKind = AKind; }
  unsigned Flags() const { return FFlags; }
  void SetFlags(unsigned AFlags) { FFlags = AFlags; }
  // Hands out the collection itself, and Register gives it no setter: reading a form has to fill
  // this object in place, so it must return a reference and not a copy.
  rtl::TCollectionOf<TItem>& Items() { return FItems; }

 private:
  int FCount = 0;
  double FRatio = 0;
  std::string FText;
  rtl::Variant FValue;
  std::vector<std::string> FLines;
  std::vector<uint8_t> FData;
  int FKind = 0;
  unsigned FFlags = 0;
  rtl::TCollectionOf<TItem> FItems;
};

// Ties the property names that may stand in the text to the accessors above. A property added to
// TNode or TItem takes part in the round trip only once it is listed here. The registry is global,
// so this must run once, before the first component is read or written.
void Register() {
  rtl::TClassRegistry& registry = rtl::TClassRegistry::Global();
  registry.Register<rtl::TCollectionOf<TItem>>("TItems");
  registry.Register<TItem>("TItem").Property("Value", &TItem::Value, &TItem::SetValue);
  registry.Register<TNode>("TNode")
      .Creatable()
      .Property("Count", &TNode::Count, &TNode::SetCount)
      .Property("Ratio", &TNode::Ratio, &TNode::SetRatio)
      .Property("Text", &TNode::Text, &TNode::SetText)
      .Property("Value", &TNode::Value, &TNode::SetValue)
      .Property("Lines", &TNode::Lines, &TNode::SetLines)
      .Property("Data", &TNode::Data, &TNode::SetData)
      .Enum("Kind", &TNode::Kind, &TNode::SetKind, {"kA", "kB", "kC"})
      .Set("Flags", &TNode::Flags, &TNode::SetFlags, {"fX", "fY"})
      .Object("Items", &TNode::Items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  // The comma expression runs Register during the initialisation of a static, which happens on the
  // first call alone; later inputs reuse the same registrations.
  static const bool registered = (Register(), true);
  (void)registered;
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  rtl::TFormObject form;
  try {
    form = rtl::ParseFormText(text);
  } catch (const rtl::EParserError&) {
    // Refusing the raw input is a normal outcome. Nothing after this try is caught, so an
    // exception from the later steps ends the run just as an abort does.
    return 0;
  }
  const std::string printed = rtl::PrintFormText(form);
  // Compares print with print, not with the input, because the input may spell the same form in
  // another way.
  if (rtl::PrintFormText(rtl::ParseFormText(printed)) != printed) std::abort();

  TNode node;
  rtl::FormToComponent(form, node);
  const std::string written = rtl::WriteComponentText(node);
  TNode again;
  rtl::ReadComponentText(written, again);
  // TNode has no comparison of its own, so the two components are compared through their written
  // texts.
  if (rtl::WriteComponentText(again) != written) std::abort();
  return 0;
}
