// The component text form as a tree, and its syntax: the parser turns the text into a tree (or
// raises EParserError with line and column), the printer turns a tree into the canonical text.
//
//   object Name: TClass              (also "inherited", "inline"; "object TClass" for no name)
//     Count = 12                     integers (also $FF), floats 1.5, 1.5s (Single), 1.5c
//     Text = 'it''s'#13#10'x' +      (Currency), 1.5d (Date), INF, -INF, NAN;
//       'joined'                     strings of quoted parts and #code points, joined by +;
//     Align = alClient               identifiers (True, False, Null, enumeration names);
//     Options = [opA, opB]           sets; lists of values ( ... ); collections < item ... end >;
//     Sub.Width = 3                  dotted names for published sub-objects;
//     Data = {0A0B0C}                binary in hex;
//     object Child: TChild           nested objects.
//     end
//   end
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rtlExceptions.h"

namespace rtl {

// Broken form text; the message names the line and the column.
class EParserError : public Exception {
 public:
  using Exception::Exception;
};

struct TFormProperty;
struct TFormItem;

struct TFormValue {
  enum class TKind { vkInteger, vkFloat, vkString, vkIdent, vkSet, vkList, vkCollection, vkBinary };
  TKind Kind = TKind::vkInteger;
  int64_t Integer = 0;
  double Float = 0;
  // vkFloat: 0 for a Double, 's' Single, 'c' Currency, 'd' Date.
  char Suffix = 0;
  // vkString: the bytes; vkIdent: the name; vkFloat: the literal without its suffix.
  std::string Text;
  std::vector<std::string> Names;  // vkSet
  std::vector<TFormValue> Items;   // vkList
  std::vector<TFormItem> Elements; // vkCollection
  std::vector<uint8_t> Bytes;      // vkBinary
  int Line = 0;
};

struct TFormProperty {
  std::string Name;  // dotted for a property of a sub-object
  TFormValue Value;
  int Line = 0;
};

struct TFormItem {
  std::vector<TFormProperty> Properties;
};

struct TFormObject {
  enum class TKind { okObject, okInherited, okInline };
  TKind Kind = TKind::okObject;
  std::string Name;
  std::string ClassName;
  std::vector<TFormProperty> Properties;
  std::vector<TFormObject> Children;
  int Line = 0;
};

// Parses one object; only white space may follow it. Raises EParserError on broken syntax, on
// nesting deeper than 100 levels and on an integer beyond 64 bits.
TFormObject ParseFormText(std::string_view AText);
// The text of AObject, two spaces of indent per level, lines ending in "\n". Raises EParserError for
// a name or class name that is no identifier.
std::string PrintFormText(const TFormObject& AObject);

// The value of the Currency literal ("-12.5") scaled by 10,000, rounded half to even beyond the
// fourth decimal; false when it is no decimal literal or does not fit.
bool ParseCurrencyLiteral(std::string_view AText, int64_t& AScaled);
// "-12.5" for -125000: the shortest decimal that reads back exactly.
std::string CurrencyLiteral(int64_t AScaled);

}  // namespace rtl
