/*
 * Converts between the item tree and XML bytes. Writing walks the tree with a stack of open items
 * while TTextWriter appends the tags to a single string. Reading refuses NUL bytes, decodes to
 * UTF-8, lets pugixml parse in place with references left undecoded, and then copies elements and
 * attributes into new items, decoding each value on the way. Only elements and attributes are
 * carried over; text between tags has no place in the tree and is dropped.
 */
#include "platform/xml/rpXMLText.h"

#include <pugixml.hpp>
#include <unordered_map>
#include <vector>

#include "platform/base/rtlText.h"

namespace {

// DecodeText recognizes this declaration as UTF-8, so written text is read back without a byte
// order mark.
constexpr std::string_view Header = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// --- writing ---

// The name characters pugixml reads, so that every name read can be written again.
bool IsNameStart(unsigned char c) {
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted without looking at
  // which character they form.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

void CheckName(std::string_view AName) {
  // An empty name is refused, so an item made with the default name must be named before it is
  // written. "a1" passes, "1a" does not.
  bool valid = !AName.empty() && IsNameStart(static_cast<unsigned char>(AName[0]));
  for (size_t i = 1; valid && i < AName.size(); ++i) valid = IsNameChar(static_cast<unsigned char>(AName[i]));
  if (!valid) throw EXMLError("\"" + std::string(AName) + "\" is not a valid XML name");
}

// Line breaks and tabs are escaped too: a reader turns them into blanks when they stand as they are.
void AppendValue(std::string& AOut, std::string_view AValue) {
  for (const char ch : AValue) {
    // Without the cast, bytes of multi-byte characters would be negative where char is signed,
    // fall below 0x20 and be escaped one by one.
    const auto c = static_cast<unsigned char>(ch);
    // "a<b" is written as "a&#60;b". Numeric references serve every escaped character, so no
    // entity names are needed.
    if (c < 0x20 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>') {
      AOut += "&#";
      AOut += std::to_string(c);
      AOut += ';';
    } else {
      AOut += ch;
    }
  }
}

// Appends to FOut in call order and does not check nesting: the caller must pair the tags. An item
// without children gets StartTag alone, since that already closes it.
class TTextWriter {
 public:
  explicit TTextWriter(bool AAutoIndent) : FAutoIndent(AAutoIndent) {
    FOut += Header;
    LineEnd();
  }

  void StartTag(const TrpXMLItem& AItem, size_t ALevel) {
    CheckName(AItem.Name());
    Indent(ALevel);
    FOut += '<';
    FOut += AItem.Name();
    for (const TrpXMLProp& prop : AItem.Props()) {
      CheckName(prop.Name);
      FOut += ' ';
      FOut += prop.Name;
      FOut += "=\"";
      AppendValue(FOut, prop.Value);
      FOut += '"';
    }
    FOut += AItem.Count() == 0 ? "/>" : ">";
    LineEnd();
  }

  void EndTag(const TrpXMLItem& AItem, size_t ALevel) {
    Indent(ALevel);
    FOut += "</";
    FOut += AItem.Name();
    FOut += '>';
    LineEnd();
  }

  // Moves the text out, so this is the last call on a writer.
  std::string Take() { return std::move(FOut); }

 private:
  void Indent(size_t ALevel) {
    if (FAutoIndent) FOut.append(2 * ALevel, ' ');
  }
  void LineEnd() {
    if (FAutoIndent) FOut += "\r\n";
  }

  bool FAutoIndent;
  std::string FOut;
};

// --- reading ---

bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Folds only A, so B must be given in lower case.
bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const char a = A[i] >= 'A' && A[i] <= 'Z' ? static_cast<char>(A[i] - 'A' + 'a') : A[i];
    if (a != B[i]) return false;
  }
  return true;
}

struct TDeclaration {
  std::string Version;
  std::string Encoding;
  // Records that the attribute is present, whatever its value: standalone="no" sets it too.
  bool Standalone = false;
};

// The pseudo-attributes of a declaration at the start of AText. A malformed declaration is read as
// far as it goes; the parser reports it.
TDeclaration ReadDeclaration(std::string_view AText) {
  TDeclaration result;
  // The blank after the name is required; otherwise "<?xml-stylesheet" would pass as a
  // declaration.
  if (AText.size() < 6 || AText.substr(0, 5) != "<?xml" || !IsXMLSpace(AText[5])) return result;
  size_t pos = 5;
  const auto skipSpace = [&] {
    while (pos < AText.size() && IsXMLSpace(AText[pos])) ++pos;
  };
  for (;;) {
    skipSpace();
    const size_t nameStart = pos;
    while (pos < AText.size() &&
           ((AText[pos] >= 'a' && AText[pos] <= 'z') || (AText[pos] >= 'A' && AText[pos] <= 'Z')))
      ++pos;
    const std::string_view name = AText.substr(nameStart, pos - nameStart);
    skipSpace();
    // The closing "?>" gives an empty name and ends the loop here.
    if (name.empty() || pos >= AText.size() || AText[pos] != '=') break;
    ++pos;
    skipSpace();
    if (pos >= AText.size() || (AText[pos] != '"' && AText[pos] != '\'')) break;
    // The value ends at the same kind of quote that opened it, so it may contain the other kind.
    const size_t close = AText.find(AText[pos], pos + 1);
    if (close == std::string_view::npos) break;
    const std::string_view value = AText.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    if (name == "version")
      result.Version = value;
    else if (name == "encoding")
      result.Encoding = value;
    else if (name == "standalone")
      result.Standalone = true;
  }
  return result;
}

// The whole text as UTF-8 without a byte order mark.
std::string DecodeText(std::string_view ABytes) {
  const bool marked = ABytes.substr(0, ByteOrderMark.size()) == ByteOrderMark;
  const std::string_view body = marked ? ABytes.substr(ByteOrderMark.size()) : ABytes;
  const bool valid = rtl::IsValidUtf8(body);
  const TDeclaration declaration = ReadDeclaration(body);
  // A byte order mark counts only when the rest is valid UTF-8, while a declaration counts even
  // when it is not.
  const bool utf8 = (marked && valid) || SameAscii(declaration.Encoding, "utf-8") ||
                    SameAscii(declaration.Encoding, "utf8") ||
                    (declaration.Version == "1.0" && declaration.Standalone);
  // Text with neither a mark nor a fitting declaration is converted as legacy text, even if its
  // bytes happen to be valid UTF-8.
  if (!utf8) return rtl::LegacyToUtf8(body);
  if (valid) return std::string(body);
  return rtl::Utf16ToUtf8(rtl::Utf8ToUtf16(body));
}

int DigitValue(char c, bool AHex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (AHex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (AHex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character reference "&#65;" or "&#x41;" at the start of AText: appends the character and returns
// the length read, or 0 when it names no character. Reads no further than its digits, so that a
// value full of "&#" costs linear time.
size_t DecodeCharReference(std::string_view AText, std::string& AOut) {
  const bool hex = AText.size() > 2 && AText[2] == 'x';
  size_t pos = hex ? 3 : 2;
  const size_t digitsStart = pos;
  char32_t code = 0;
  bool tooLarge = false;
  for (int digit; pos < AText.size() && (digit = DigitValue(AText[pos], hex)) >= 0; ++pos) {
    // code is at most 0x10FFFF before this step, so the product fits in 32 bits. Resetting it to 0
    // once it is too large keeps that true for any number of digits. "&#65;" goes 6, then 65, and
    // returns 5.
    code = code * (hex ? 16 : 10) + digit;
    if (code > 0x10FFFF) {
      tooLarge = true;
      code = 0;
    }
  }
  if (pos == digitsStart || pos >= AText.size() || AText[pos] != ';') return 0;
  // Surrogate halves are not characters on their own. Code 0 is let through and appends a NUL.
  if (tooLarge || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  rtl::AppendUtf8(AOut, code);
  return pos + 1;
}

// AText must start at the "&". Returns the length used, or 0 with AOut unchanged when the
// reference is unknown.
size_t DecodeReference(std::string_view AText, std::string& AOut) {
  if (AText.size() > 1 && AText[1] == '#') return DecodeCharReference(AText, AOut);
  static constexpr struct {
    std::string_view Name;
    char Char;
  } entities[] = {{"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
  for (const auto& entity : entities) {
    if (AText.substr(0, entity.Name.size()) == entity.Name) {
      AOut += entity.Char;
      return entity.Name.size();
    }
  }
  return 0;
}

// pugixml keeps the references as written (its own decoding would cut a value at &#0;).
std::string DecodeValue(std::string_view ARaw) {
  std::string out;
  // A reference is longer than the UTF-8 character it stands for, so the result never outgrows the
  // raw text.
  out.reserve(ARaw.size());
  size_t pos = 0;
  while (pos < ARaw.size()) {
    const size_t amp = ARaw.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(ARaw.substr(pos));
      break;
    }
    out.append(ARaw.substr(pos, amp - pos));
    // Decoded text is not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
    const size_t length = DecodeReference(ARaw.substr(amp), out);
    // An unknown reference stays as written: the "&" is copied and the scan goes on right behind
    // it.
    if (length == 0) out += '&';
    pos = amp + (length == 0 ? 1 : length);
  }
  return out;
}

// Returns a null node when there is no element child; other node types are stepped over.
pugi::xml_node FirstElement(pugi::xml_node ANode) {
  pugi::xml_node child = ANode.first_child();
  while (child && child.type() != pugi::node_element) child = child.next_sibling();
  return child;
}

pugi::xml_node NextElement(pugi::xml_node ANode) {
  pugi::xml_node sibling = ANode.next_sibling();
  while (sibling && sibling.type() != pugi::node_element) sibling = sibling.next_sibling();
  return sibling;
}

}  // namespace

// Builds the item tree from pugixml's; a friend of TrpXMLItem so that attributes are appended
// without a search each.
class TrpXMLTextReader {
 public:
  static std::unique_ptr<TrpXMLItem> Read(std::string_view ABytes) {
    if (const size_t nul = ABytes.find('\0'); nul != std::string_view::npos)
      throw EXMLError("XML text holds a NUL byte at offset " + std::to_string(nul));
    // The parser works inside this buffer and the document keeps pointing into it. text must stay
    // unchanged and be declared before document, so that it is destroyed after it.
    std::string text = DecodeText(ABytes);
    pugi::xml_document document;
    const unsigned options = pugi::parse_default & ~pugi::parse_escapes;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(text.data(), text.size(), options, pugi::encoding_utf8);
    // The offset counts in the decoded text, which can differ from the position in the bytes
    // passed in.
    if (!parsed)
      throw EXMLError("XML parse error at offset " + std::to_string(parsed.offset) + ": " +
                      parsed.description());
    const pugi::xml_node root = FirstElement(document);
    if (!root) throw EXMLError("XML text has no root element");
    // pugixml accepts several top-level elements, so this has to be checked here.
    if (NextElement(root)) throw EXMLError("XML text has more than one root element");
    return Convert(root);
  }

 private:
  // Walks the elements in document order without recursion: the depth of a tree read is unbounded.
  static std::unique_ptr<TrpXMLItem> Convert(pugi::xml_node ARoot) {
    auto result = std::make_unique<TrpXMLItem>(ARoot.name());
    CopyAttributes(ARoot, *result);
    pugi::xml_node source = ARoot;
    TrpXMLItem* target = result.get();
    // source and target stand for the same element in the two trees and must move together. Each
    // turn goes to the first child if there is one, else to the next element in document order.
    for (;;) {
      if (const pugi::xml_node child = FirstElement(source)) {
        target = &target->Add(child.name());
        CopyAttributes(child, *target);
        source = child;
        continue;
      }
      pugi::xml_node next;
      // Climbs until an element has a following sibling. In <a><b><c/></b><d/></a>, c has none, so
      // the walk goes up to b and finds d. Stopping at ARoot keeps it inside the tree.
      while (source != ARoot && !(next = NextElement(source))) {
        source = source.parent();
        target = target->Parent();
      }
      if (source == ARoot) break;
      // target is still the preceding sibling, so the new item goes under its parent.
      target = &target->Parent()->Add(next.name());
      CopyAttributes(next, *target);
      source = next;
    }
    return result;
  }

  // Few attributes are matched by a plain search; many through a table of name keys, so that an
  // element with thousands of attributes is not read in quadratic time.
  static void CopyAttributes(pugi::xml_node ASource, TrpXMLItem& ATarget) {
    constexpr size_t SearchLimit = 16;
    std::vector<TrpXMLProp>& props = ATarget.FProps;
    std::unordered_map<std::string, size_t> keys;
    for (pugi::xml_attribute attribute = ASource.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
      std::string value = DecodeValue(attribute.value());
      int index = -1;
      if (props.size() < SearchLimit) {
        index = ATarget.PropIndex(attribute.name());
      } else {
        // Built once, when the limit is reached, from the attributes stored so far; later names
        // are added as they come.
        if (keys.empty())
          for (size_t i = 0; i < props.size(); ++i) keys.emplace(rpXMLNameKey(props[i].Name), i);
        // The proposed index is the position the attribute gets if it is appended below. A name
        // already known keeps its old index.
        const auto [place, added] = keys.try_emplace(rpXMLNameKey(attribute.name()), props.size());
        if (!added) index = static_cast<int>(place->second);
      }
      // A repeated name, even in another case, overwrites the value but keeps the first place and
      // spelling: a="1" A="2" gives a="2".
      if (index >= 0)
        props[index].Value = std::move(value);
      else
        props.push_back({attribute.name(), std::move(value)});
    }
  }
};

std::string rpXMLWriteText(const TrpXMLItem& ARoot, bool AAutoIndent) {
  struct TFrame {
    const TrpXMLItem* Item;
    // Index of the next child to write.
    int Next;
  };
  TTextWriter writer(AAutoIndent);
  writer.StartTag(ARoot, 0);
  std::vector<TFrame> open;
  // Only items with children go on the stack, matching the tags StartTag left open.
  if (ARoot.Count() > 0) open.push_back({&ARoot, 0});
  while (!open.empty()) {
    // A reference into the vector: the push_back below can invalidate it, so top must not be used
    // after that.
    TFrame& top = open.back();
    if (top.Next < top.Item->Count()) {
      const TrpXMLItem& child = top.Item->Items(top.Next++);
      // The stack size is the child's level: with only the root open, its children are at level 1.
      // An item being closed is itself on the stack, so its level is one less.
      writer.StartTag(child, open.size());
      if (child.Count() > 0) open.push_back({&child, 0});
    } else {
      writer.EndTag(*top.Item, open.size() - 1);
      open.pop_back();
    }
  }
  return writer.Take();
}

std::unique_ptr<TrpXMLItem> rpXMLReadText(std::string_view ABytes) { return TrpXMLTextReader::Read(ABytes); }
