/*
 * Turns form text into a TFormObject tree by recursive descent, turns a tree back into text, and
 * converts Currency literals to and from scaled integers. TParser moves FPos through the text,
 * while FLine and FLineStart follow it so that Fail can name the place. ParseObject reads
 * properties through ParseProperty and ParseValue and calls itself for nested objects, passing the
 * depth down. TPrinter walks the tree in the same shape and appends to FOut. A parser or printer
 * object serves a single call.
 */
#include "platform/streaming/rtlFormText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/base/rtlText.h"
#include "platform/streaming/rtlClassRegistry.h"

namespace rtl {

namespace {

// Objects and values share this count: the root is at 0, its property values at 1, the elements of
// a list there at 2. It bounds the recursion of ParseObject and ParseValue.
constexpr int MaxDepth = 100;

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsIdentChar(char C) { return IsIdentStart(C) || IsDigit(C); }

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// A Single is read as a float, so that its shortest text reads back to the same value; beyond the
// type's range the value is an infinity, below it zero.
double ParseFloat(std::string_view ALiteral, bool ASingle, bool ANegative) {
  const char* first = ALiteral.data();
  const char* last = first + ALiteral.size();
  std::errc error;
  double result = 0;
  if (ASingle) {
    float f = 0;
    error = std::from_chars(first, last, f).ec;
    result = f;
  } else {
    error = std::from_chars(first, last, result).ec;
  }
  // from_chars stores nothing for overflow and underflow alike, so the exponent's sign tells them
  // apart: 1e400 becomes infinity, 1e-400 zero. The result is made positive first and then takes
  // the literal's sign.
  if (error == std::errc::result_out_of_range) {
    const size_t exponent = ALiteral.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < ALiteral.size() &&
                      ALiteral[exponent + 1] == '-';
    result = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (ANegative) result = -result;
  }
  return result;
}

class TParser {
 public:
  explicit TParser(std::string_view AText) : FText(AText) {}

  TFormObject Parse() {
    SkipSpace();
    // The keyword is an argument because a nested object's keyword has already been consumed when
    // ParseObject is called for it.
    TFormObject result = ParseObject(ReadIdent("object"), 0);
    SkipSpace();
    if (!AtEnd()) Fail("text after the last end");
    return result;
  }

 private:
  [[noreturn]] void Fail(const std::string& AWhat) const {
    // FLineStart is the offset of the line's first byte: position 7 in a line that starts at 5 is
    // column 3. Columns count bytes, not characters.
    throw EParserError("Form text, line " + std::to_string(FLine) + ", column " +
                       std::to_string(FPos - FLineStart + 1) + ": " + AWhat);
  }

  bool AtEnd() const { return FPos >= FText.size(); }
  // Gives '\0' past the end, so callers can look ahead without a bounds check of their own.
  char Peek(size_t AAhead = 0) const {
    return FPos + AAhead < FText.size() ? FText[FPos + AAhead] : '\0';
  }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(FText[FPos])) {
      // Only '\n' counts, so "\r\n" is one line. Strings cannot span lines, so no line break is
      // consumed elsewhere.
      if (FText[FPos] == '\n') {
        ++FLine;
        FLineStart = FPos + 1;
      }
      ++FPos;
    }
  }

  void Expect(char C) {
    SkipSpace();
    if (Peek() != C) Fail(std::string("'") + C + "' expected");
    ++FPos;
  }

  // With ADotted the dots stay in the result: "Sub.Width" is returned as one name and split later
  // by the reader.
  std::string ReadIdent(const char* AWhat, bool ADotted = false) {
    SkipSpace();
    if (!IsIdentStart(Peek())) Fail(std::string(AWhat) + " expected");
    const size_t start = FPos;
    while (!AtEnd() && (IsIdentChar(FText[FPos]) || (ADotted && FText[FPos] == '.'))) ++FPos;
    return std::string(FText.substr(start, FPos - start));
  }

  // The identifier ahead without reading it; "" when none.
  std::string_view PeekIdent() {
    // White space is consumed even though the word is not, so FPos stands on the word and a caller
    // can consume it by adding its size.
    SkipSpace();
    // The scan accepts digits too, so the first character is tested separately below: "12a" gives
    // an empty view.
    size_t end = FPos;
    while (end < FText.size() && IsIdentChar(FText[end])) ++end;
    return IsIdentStart(Peek()) ? FText.substr(FPos, end - FPos) : std::string_view();
  }

  static bool ObjectKind(std::string_view AWord, TFormObject::TKind& AKind) {
    if (SameIdent(AWord, "object")) {
      AKind = TFormObject::TKind::okObject;
    } else if (SameIdent(AWord, "inherited")) {
      AKind = TFormObject::TKind::okInherited;
    } else if (SameIdent(AWord, "inline")) {
      AKind = TFormObject::TKind::okInline;
    } else {
      return false;
    }
    return true;
  }

  TFormObject ParseObject(const std::string& AKeyword, int ADepth) {
    if (ADepth > MaxDepth) Fail("nesting too deep");
    TFormObject object;
    object.Line = FLine;
    if (!ObjectKind(AKeyword, object.Kind)) Fail("object expected");
    std::string first = ReadIdent("name or class name");
    SkipSpace();
    // Whether the first identifier was a name or a class is known only now, from the colon.
    if (Peek() == ':') {
      ++FPos;
      object.Name = std::move(first);
      object.ClassName = ReadIdent("class name");
    } else {
      object.ClassName = std::move(first);
    }
    SkipSpace();
    if (Peek() == '[') {  // a child's creation order, kept by the order of the children here
      ++FPos;
      ParseNumber();
      Expect(']');
    }
    for (;;) {
      const std::string_view word = PeekIdent();
      if (word.empty()) Fail("property, object or end expected");
      TFormObject::TKind kind;
      // Tested before anything else, so a property cannot be called "end".
      if (SameIdent(word, "end")) {
        FPos += word.size();
        return object;
      }
      // The keywords are also possible property names: "Inline = True" is a property, "inline
      // Frame: TFrame" a child. The '=' decides.
      if (ObjectKind(word, kind) && !NextIsEquals(word.size())) {
        std::string keyword(word);
        FPos += word.size();
        object.Children.push_back(ParseObject(keyword, ADepth + 1));
      } else {
        object.Properties.push_back(ParseProperty(ADepth));
      }
    }
  }

  bool NextIsEquals(size_t AAfter) const {
    size_t p = FPos + AAfter;
    while (p < FText.size() && IsSpace(FText[p])) ++p;
    return p < FText.size() && FText[p] == '=';
  }

  TFormProperty ParseProperty(int ADepth) {
    TFormProperty property;
    // PeekIdent has already skipped the white space, so this is the line of the name itself.
    property.Line = FLine;
    property.Name = ReadIdent("property name", true);
    Expect('=');
    property.Value = ParseValue(ADepth + 1);
    return property;
  }

  TFormValue ParseValue(int ADepth) {
    if (ADepth > MaxDepth) Fail("nesting too deep");
    SkipSpace();
    TFormValue value;
    value.Line = FLine;
    const char c = Peek();
    // One character is enough to choose the kind of value; a '-' or '$' can only begin a number.
    if (c == '\'' || c == '#') {
      value.Kind = TFormValue::TKind::vkString;
      value.Text = ParseString();
    } else if (IsDigit(c) || c == '-' || c == '$') {
      value = ParseNumber();
    } else if (IsIdentStart(c)) {
      std::string name = ReadIdent("value", true);
      // Matched in exact case, unlike the keywords. Text keeps the word because the printer writes
      // a float from Text.
      if (name == "INF" || name == "NAN") {
        value.Kind = TFormValue::TKind::vkFloat;
        value.Float = name == "INF" ? std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::quiet_NaN();
        value.Text = std::move(name);
      } else {
        value.Kind = TFormValue::TKind::vkIdent;
        value.Text = std::move(name);
      }
    } else if (c == '[') {
      ++FPos;
      value.Kind = TFormValue::TKind::vkSet;
      SkipSpace();
      // An empty set is allowed, but a comma must be followed by another name, so "[a,]" fails.
      if (Peek() != ']') {
        for (;;) {
          value.Names.push_back(ReadIdent("set member"));
          SkipSpace();
          if (Peek() != ',') break;
          ++FPos;
        }
      }
      Expect(']');
    } else if (c == '(') {
      ++FPos;
      value.Kind = TFormValue::TKind::vkList;
      // Elements are separated by white space, not commas. Strings need that space: 'a' 'b' is two
      // elements, 'a''b' is one string with a quote in it.
      for (;;) {
        SkipSpace();
        if (Peek() == ')') break;
        if (AtEnd()) Fail("')' expected");
        value.Items.push_back(ParseValue(ADepth + 1));
      }
      ++FPos;
    } else if (c == '<') {
      ++FPos;
      value.Kind = TFormValue::TKind::vkCollection;
      for (;;) {
        SkipSpace();
        if (Peek() == '>') break;
        if (!SameIdent(ReadIdent("item"), "item")) Fail("item expected");
        SkipSpace();
        if (Peek() == '[') {
          ++FPos;
          ParseNumber();
          Expect(']');
        }
        TFormItem item;
        for (;;) {
          // At the end of the text the word is empty and matches nothing, so ParseProperty raises
          // the error and the loop cannot run on.
          const std::string_view word = PeekIdent();
          if (SameIdent(word, "end")) {
            FPos += word.size();
            break;
          }
          // A collection costs two levels of depth: with the collection at 1, the values inside
          // its items are at 3.
          item.Properties.push_back(ParseProperty(ADepth + 1));
        }
        value.Elements.push_back(std::move(item));
      }
      ++FPos;
    } else if (c == '{') {
      ++FPos;
      value.Kind = TFormValue::TKind::vkBinary;
      for (;;) {
        SkipSpace();
        if (Peek() == '}') break;
        // The two digits of a byte must be adjacent, while white space may separate bytes: "0A 0B"
        // reads as 10 and 11, "0 A" fails.
        const int high = HexDigit(Peek());
        const int low = HexDigit(Peek(1));
        if (high < 0 || low < 0) Fail("hexadecimal byte or '}' expected");
        value.Bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        FPos += 2;
      }
      ++FPos;
    } else {
      Fail("value expected");
    }
    return value;
  }

  // Besides property values, this reads the bracketed numbers after objects and items, whose
  // result is dropped.
  TFormValue ParseNumber() {
    SkipSpace();
    TFormValue value;
    value.Line = FLine;
    const size_t start = FPos;
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++FPos;
      // The character after the word is checked so that "-INFO" is not read as an infinity with a
      // rest.
      if (FText.substr(FPos, 3) == "INF" && !IsIdentChar(Peek(3))) {
        FPos += 3;
        value.Kind = TFormValue::TKind::vkFloat;
        value.Float = -std::numeric_limits<double>::infinity();
        value.Text = "-INF";
        return value;
      }
    }
    if (Peek() == '$') {
      ++FPos;
      uint64_t v = 0;
      const size_t digits = FPos;
      while (HexDigit(Peek()) >= 0) {
        // If any of the top four bits is set, the next digit would push it out. Sixteen
        // significant digits therefore fit and a seventeenth fails, while leading zeros are free.
        if (v >> 60) Fail("integer out of range");
        v = v * 16 + HexDigit(Peek());
        ++FPos;
      }
      if (FPos == digits) Fail("hexadecimal digit expected");
      // The digits are a bit pattern: sixteen F digits give -1. Negation is done on the unsigned
      // value, where it cannot overflow: -$FF gives -255.
      value.Integer = static_cast<int64_t>(v);
      if (negative) value.Integer = static_cast<int64_t>(0 - v);
      return value;
    }
    if (!IsDigit(Peek())) Fail("digit expected");
    bool isFloat = false;
    while (IsDigit(Peek())) ++FPos;
    // The dot is taken only when a digit follows; otherwise it is left unread for the caller.
    if (Peek() == '.' && IsDigit(Peek(1))) {
      isFloat = true;
      ++FPos;
      while (IsDigit(Peek())) ++FPos;
    }
    // Looks ahead far enough to know that the exponent has a digit. The step of two then covers
    // the 'e' and either the sign or the first digit, as in 1e-5 and 1e5.
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      isFloat = true;
      FPos += 2;
      while (IsDigit(Peek())) ++FPos;
    }
    const std::string_view literal = FText.substr(start, FPos - start);
    const char suffix = Peek();
    // A suffix makes a float of a whole number too: 12c is Currency 12. The literal was cut before
    // it, so Text holds "12".
    if (suffix == 's' || suffix == 'c' || suffix == 'd') {
      isFloat = true;
      value.Suffix = suffix;
      ++FPos;
    }
    // Refuses "12abc" and "1.5sd", which would otherwise be split into a number and a separate
    // word.
    if (IsIdentChar(Peek())) Fail("unexpected character after a number");
    if (isFloat) {
      value.Kind = TFormValue::TKind::vkFloat;
      value.Text = std::string(literal);
      value.Float = ParseFloat(literal, suffix == 's', negative);
    } else {
      // The literal includes its minus sign, so the lowest 64-bit integer, whose magnitude alone
      // would not fit, can be read.
      const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(),
                                             value.Integer);
      if (ec != std::errc()) Fail("integer out of range");
      (void)end;
    }
    return value;
  }

  // Quoted parts and #codes side by side form one piece; pieces are joined by "+".
  std::string ParseString() {
    std::string result;
    for (;;) {
      SkipSpace();
      if (Peek() != '\'' && Peek() != '#') Fail("string expected");
      while (Peek() == '\'' || Peek() == '#') {
        if (Peek() == '\'') {
          ++FPos;
          for (;;) {
            // A line break inside quotes is an error; text with line breaks is written with codes
            // such as #13#10.
            if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("unterminated string");
            if (Peek() == '\'') {
              // A single quote closes the part. For a doubled one, the first is stepped over and
              // the second is appended as text, so 'it''s' gives it's.
              if (Peek(1) != '\'') break;
              ++FPos;
            }
            result += FText[FPos++];
          }
          ++FPos;
        } else {
          ++FPos;
          uint32_t code = 0;
          const bool hex = Peek() == '$';
          if (hex) ++FPos;
          const size_t digits = FPos;
          while (hex ? HexDigit(Peek()) >= 0 : IsDigit(Peek())) {
            code = code * (hex ? 16 : 10) + (hex ? HexDigit(Peek()) : Peek() - '0');
            // Testing after each digit keeps code small enough that the next multiplication by 16
            // cannot overflow 32 bits, however many digits follow.
            if (code > 0x10FFFF) Fail("character code out of range");
            ++FPos;
          }
          if (FPos == digits) Fail("character code expected");
          // Surrogates are no characters of their own and have no valid UTF-8 form.
          if (code >= 0xD800 && code <= 0xDFFF) Fail("character code out of range");
          rtl::AppendUtf8(result, code);
        }
      }
      const size_t before = FPos;
      const int line = FLine;
      const size_t lineStart = FLineStart;
      SkipSpace();
      if (Peek() != '+') {
        FPos = before;  // what follows belongs to the caller
        FLine = line;
        FLineStart = lineStart;
        return result;
      }
      ++FPos;
    }
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
  size_t FLineStart = 0;
};

// --- printing ---

constexpr size_t StringChunk = 64;
// Counted in data bytes, so a full line shows 64 hexadecimal digits.
constexpr size_t BinaryLine = 32;

// The length of the valid UTF-8 sequence at AText[APos] of two bytes or more; 0 when there is none.
size_t Utf8SequenceLength(std::string_view AText, size_t APos) {
  const auto b = static_cast<unsigned char>(AText[APos]);
  size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (length == 0 || APos + length > AText.size()) return 0;
  // Drops the length marker of the lead byte; each following byte adds six bits. E2 82 AC gives 2,
  // then 0x82, then 0x20AC.
  uint32_t code = b & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(AText[APos + i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // A code below the least for its length is an overlong form and is refused: E0 80 AF would
  // decode to 0x2F, which one byte can hold.
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

class TPrinter {
 public:
  std::string Print(const TFormObject& AObject) {
    PrintObject(AObject, 0);
    // Moves the buffer out, so a printer is good for one Print.
    return std::move(FOut);
  }

 private:
  void Indent(int ALevel) { FOut.append(static_cast<size_t>(ALevel) * 2, ' '); }

  static void CheckIdent(const std::string& AName, const char* AWhat) {
    if (!IsValidIdent(AName)) {
      throw EParserError("'" + AName + "' is not a valid " + AWhat);
    }
  }

  void PrintObject(const TFormObject& AObject, int ALevel) {
    Indent(ALevel);
    FOut += AObject.Kind == TFormObject::TKind::okInherited ? "inherited "
            : AObject.Kind == TFormObject::TKind::okInline  ? "inline "
                                                             : "object ";
    // A name the parser could not read back is refused here. The text built so far is lost with
    // the exception.
    CheckIdent(AObject.ClassName, "class name");
    if (!AObject.Name.empty()) {
      CheckIdent(AObject.Name, "component name");
      FOut += AObject.Name + ": ";
    }
    FOut += AObject.ClassName + "\n";
    // The parser accepts properties and children in any mix, but the tree keeps two lists, so
    // printing puts all properties first.
    for (const TFormProperty& p : AObject.Properties) PrintProperty(p, ALevel + 1);
    for (const TFormObject& child : AObject.Children) PrintObject(child, ALevel + 1);
    Indent(ALevel);
    FOut += "end\n";
  }

  void PrintProperty(const TFormProperty& AProperty, int ALevel) {
    Indent(ALevel);
    FOut += AProperty.Name + " = ";
    PrintValue(AProperty.Value, ALevel);
    FOut += '\n';
  }

  // A multi-line value's continuation lines sit one level deeper than ALevel.
  void PrintValue(const TFormValue& AValue, int ALevel) {
    switch (AValue.Kind) {
      case TFormValue::TKind::vkInteger:
        FOut += std::to_string(AValue.Integer);
        break;
      case TFormValue::TKind::vkFloat:
        // Float is not consulted: a tree built in code must fill Text, or nothing is printed for
        // the number.
        FOut += AValue.Text;
        if (AValue.Suffix) FOut += AValue.Suffix;
        break;
      case TFormValue::TKind::vkString:
        PrintString(AValue.Text, ALevel);
        break;
      case TFormValue::TKind::vkIdent:
        FOut += AValue.Text;
        break;
      case TFormValue::TKind::vkSet:
        FOut += '[';
        for (size_t i = 0; i < AValue.Names.size(); ++i) {
          if (i) FOut += ", ";
          FOut += AValue.Names[i];
        }
        FOut += ']';
        break;
      case TFormValue::TKind::vkList:
        FOut += '(';
        // Each element gets its own line and the closing bracket follows the last one directly, so
        // an empty list prints as "()".
        for (const TFormValue& item : AValue.Items) {
          FOut += '\n';
          Indent(ALevel + 1);
          PrintValue(item, ALevel + 1);
        }
        FOut += ')';
        break;
      case TFormValue::TKind::vkCollection:
        FOut += '<';
        for (const TFormItem& item : AValue.Elements) {
          FOut += '\n';
          Indent(ALevel + 1);
          FOut += "item\n";
          // Two levels deeper than the collection, since the "item" and "end" lines take the level
          // between.
          for (const TFormProperty& p : item.Properties) PrintProperty(p, ALevel + 2);
          Indent(ALevel + 1);
          FOut += "end";
        }
        FOut += '>';
        break;
      case TFormValue::TKind::vkBinary: {
        static const char* digits = "0123456789ABCDEF";
        FOut += '{';
        for (size_t i = 0; i < AValue.Bytes.size(); ++i) {
          // Also true for the first byte, so data starts on a new line after the brace; 40 bytes
          // make lines of 32 and 8, and empty data prints as "{}".
          if (i % BinaryLine == 0) {
            FOut += '\n';
            Indent(ALevel + 1);
          }
          FOut += digits[AValue.Bytes[i] >> 4];
          FOut += digits[AValue.Bytes[i] & 15];
        }
        FOut += '}';
        break;
      }
    }
  }

  // Printable ASCII and whole UTF-8 sequences go inside quotes, other bytes as #codes; a long text
  // is cut into pieces joined by "+" on the next lines. Bytes that are no UTF-8 stay as they are,
  // so that every text reads back exactly.
  void PrintString(std::string_view AText, int ALevel) {
    if (AText.empty()) {
      FOut += "''";
      return;
    }
    size_t piece = 0;
    bool quoted = false;
    for (size_t i = 0; i < AText.size();) {
      // The piece is cut before the next character, never inside a sequence, so it can pass the
      // limit slightly: 63 bytes plus a sequence of 4 make 67. Bytes of the source text count, not
      // added quotes or codes.
      if (piece >= StringChunk) {
        if (quoted) FOut += '\'';
        quoted = false;
        FOut += " +\n";
        Indent(ALevel + 1);
        piece = 0;
      }
      const auto b = static_cast<unsigned char>(AText[i]);
      size_t length = 1;
      if (b >= 0x80) {
        const size_t sequence = Utf8SequenceLength(AText, i);
        if (sequence) length = sequence;
      }
      // Codes are for control bytes alone. A stray byte of 0x80 or more must not become one: #255
      // would read back as the character with that code, which takes two bytes in UTF-8.
      if (b < 0x20 || b == 0x7F) {
        if (quoted) FOut += '\'';
        quoted = false;
        FOut += '#' + std::to_string(b);
      } else {
        if (!quoted) FOut += '\'';
        quoted = true;
        FOut.append(AText.substr(i, length));
        // Doubled so that the parser does not take it for the closing quote.
        if (b == '\'') FOut += '\'';
      }
      i += length;
      piece += length;
    }
    if (quoted) FOut += '\'';
  }

  std::string FOut;
};

}  // namespace

TFormObject ParseFormText(std::string_view AText) { return TParser(AText).Parse(); }

std::string PrintFormText(const TFormObject& AObject) { return TPrinter().Print(AObject); }

// Reads digits as an integer and never goes through a double, so no binary rounding enters. An
// exponent gives false. AScaled is written only on success.
bool ParseCurrencyLiteral(std::string_view AText, int64_t& AScaled) {
  size_t i = 0;
  const bool negative = i < AText.size() && AText[i] == '-';
  if (negative) ++i;
  if (i >= AText.size() || !IsDigit(AText[i])) return false;
  __int128 value = 0;
  int decimals = 0;
  bool fraction = false;
  // The fifth decimal, or -1 when there is none; sticky records whether a nonzero digit comes
  // after it. Together they tell an exact half from more than a half.
  int roundDigit = -1;
  bool sticky = false;
  for (; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c == '.' && !fraction) {
      fraction = true;
      continue;
    }
    if (!IsDigit(c)) return false;
    if (fraction && decimals == 4) {
      if (roundDigit < 0) {
        roundDigit = c - '0';
      } else if (c != '0') {
        sticky = true;
      }
      continue;
    }
    value = value * 10 + (c - '0');
    if (fraction) ++decimals;
    // Stops long digit strings before they overflow. Up to this bound, another digit or the
    // scaling by 10,000 below still fits in 128 bits.
    if (value > (static_cast<__int128>(1) << 64)) return false;
  }
  // Pads the missing decimals: "12.5" has reached 125 with one decimal, and three more steps give
  // 125000.
  for (; decimals < 4; ++decimals) value *= 10;
  // An exact half goes to the even neighbour: 0.00025 stays 2, 0.00015 goes from 1 to 2. With a
  // nonzero digit after the 5, 0.000251 goes up to 3. The sign comes later, so negative values
  // mirror positive ones.
  if (roundDigit > 5 || (roundDigit == 5 && (sticky || (value & 1)))) ++value;
  if (negative) value = -value;
  // Compared after negation and still in 128 bits, so the lowest 64-bit value is accepted.
  if (value < std::numeric_limits<int64_t>::min() || value > std::numeric_limits<int64_t>::max()) {
    return false;
  }
  AScaled = static_cast<int64_t>(value);
  return true;
}

std::string CurrencyLiteral(int64_t AScaled) {
  const bool negative = AScaled < 0;
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, which has no positive
  // counterpart.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(AScaled) : AScaled;
  std::string result = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction) {
    std::string digits = std::to_string(fraction);
    // Restores the leading zeros that to_string drops: a fraction of 5 becomes "0005", so 5 prints
    // as "0.0005". Trailing zeros then go, "5000" becoming "5"; as the fraction is not zero, a
    // digit remains.
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    result += '.' + digits;
  }
  return negative ? '-' + result : result;
}

}  // namespace rtl
