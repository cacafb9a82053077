// Format: the format is walked once into literal pieces and argument specifiers. The one-shot
// Format applies each piece as it is read; TCompiledFormat keeps the pieces for later calls.
#include "platform/format/rtlFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/rtlExceptions.h"
#include "platform/format/rtlFloatText.h"
#include "platform/format/rtlFormatCache.h"

namespace rtl {

// One step of a walked format. Literals are kept as offsets, not as views, so they stay valid when
// a TCompiledFormat and its string are copied or moved. The two markers are negative because a
// count read from the format never is.
struct TCompiledFormat::TItem {
  static constexpr int kNone = -1;
  static constexpr int kStar = -2;
  size_t Begin = 0;  // literal: the text is Format[Begin, Begin + Length)
  size_t Length = 0;
  char Type = 0;     // 0 for a literal, else the specifier type in lower case
  bool Left = false;
  int Index = kNone;
  int Width = kNone;
  // A bare point means 0, which is different from kNone: the latter lets each type choose its
  // default.
  int Precision = kNone;
};

namespace {

using TItem = TCompiledFormat::TItem;

// Widths and precisions beyond this are refused rather than allocated.
constexpr int kMaxWidth = 1 << 20;

[[noreturn]] void RaiseInvalid(std::string_view AFormat) {
  throw EConvertError("Format '" + std::string(AFormat) + "' invalid or incompatible with argument");
}

[[noreturn]] void RaiseMissing(std::string_view AFormat) {
  throw EConvertError("No argument for format '" + std::string(AFormat) + "'");
}

// Reads "*" or a decimal number at APos; false (APos unchanged) when neither is there.
bool ReadCount(std::string_view AFormat, size_t& APos, int& AValue) {
  if (APos < AFormat.size() && AFormat[APos] == '*') {
    AValue = TItem::kStar;
    ++APos;
    return true;
  }
  const size_t start = APos;
  int64_t value = 0;
  while (APos < AFormat.size() && AFormat[APos] >= '0' && AFormat[APos] <= '9') {
    value = value * 10 + (AFormat[APos] - '0');
    // Checked after every digit, so the value cannot overflow however long the number is.
    if (value > kMaxWidth) RaiseInvalid(AFormat);
    ++APos;
  }
  AValue = static_cast<int>(value);
  return APos > start;
}

// Calls AOnItem for each literal piece and specifier of AFormat; raises on a malformed specifier.
template <typename F>
void WalkFormat(std::string_view AFormat, F&& AOnItem) {
  size_t i = 0;
  while (i < AFormat.size()) {
    // As an example, "a%5d%%" yields the literal "a", a d specifier of width 5, and a literal for
    // the last percent sign.
    const size_t percent = AFormat.find('%', i);
    const size_t end = percent == std::string_view::npos ? AFormat.size() : percent;
    if (end > i) {
      TItem literal;
      literal.Begin = i;
      literal.Length = end - i;
      AOnItem(literal);
    }
    if (percent == std::string_view::npos) return;
    size_t p = percent + 1;
    if (p >= AFormat.size()) RaiseInvalid(AFormat);
    if (AFormat[p] == '%') {
      TItem literal;
      // The literal points at the second percent sign, so one is shown for the two written.
      literal.Begin = p;
      literal.Length = 1;
      AOnItem(literal);
      i = p + 1;
      continue;
    }
    TItem spec;
    int count = 0;
    bool haveWidth = false;
    // The first number is ambiguous until the next character is seen: in "%2:5d" it is the index,
    // in "%5d" it is the width.
    if (ReadCount(AFormat, p, count)) {
      if (p < AFormat.size() && AFormat[p] == ':') {
        spec.Index = count;
        ++p;
      } else {
        spec.Width = count;
        haveWidth = true;
      }
    }
    // Once a width was read no minus may follow, so "%5-d" fails at the type check below.
    if (!haveWidth) {
      if (p < AFormat.size() && AFormat[p] == '-') {
        spec.Left = true;
        ++p;
      }
      if (ReadCount(AFormat, p, count)) spec.Width = count;
    }
    if (p < AFormat.size() && AFormat[p] == '.') {
      ++p;
      spec.Precision = ReadCount(AFormat, p, count) ? count : 0;
    }
    if (p >= AFormat.size()) RaiseInvalid(AFormat);
    const char type = static_cast<char>(AFormat[p] | 0x20);  // ASCII lower case
    if (std::string_view("dugefnmpsx").find(type) == std::string_view::npos) RaiseInvalid(AFormat);
    spec.Type = type;
    AOnItem(spec);
    i = p + 1;
  }
}

// Counts characters by skipping UTF-8 continuation bytes, which have the top bits 10; a two-byte
// letter counts as one.
size_t Utf8Length(std::string_view AText) {
  return static_cast<size_t>(std::count_if(AText.begin(), AText.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The byte length of the first ACount characters of AText.
size_t Utf8Prefix(std::string_view AText, size_t ACount) {
  size_t chars = 0;
  for (size_t i = 0; i < AText.size(); ++i) {
    if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80) {
      // Stops at the start of the character after the last kept one, so a multi-byte character is
      // never split.
      if (chars == ACount) return i;
      ++chars;
    }
  }
  return AText.size();
}

// An integer argument: its value, and whether Delphi would pass it as a 64-bit one.
struct TOrdinal {
  bool Negative = false;
  uint64_t Magnitude = 0;
  bool Wide = false;
};

// Returns false for a type that is no integer and leaves AResult alone. The unsigned branch does
// not write Negative, so callers must pass a fresh TOrdinal.
bool OrdinalOf(const Variant& AArg, TOrdinal& AResult) {
  switch (AArg.VarType()) {
    case varShortInt:
    case varSmallint:
    case varInteger:
    case varInt64: {
      const int64_t v = AArg.RawInt64();
      AResult.Negative = v < 0;
      // Negating in unsigned arithmetic gives the most negative 64-bit value its magnitude of
      // 2^63, where signed negation would overflow.
      AResult.Magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      AResult.Wide = AArg.VarType() == varInt64;
      return true;
    }
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
      AResult.Magnitude = AArg.RawUInt64();
      AResult.Wide = AArg.VarType() == varUInt64;
      return true;
    default:
      return false;
  }
}

// The two's complement bits of the argument, 32 or 64 wide, as %u and %x show them.
uint64_t UnsignedBits(const TOrdinal& AOrdinal) {
  // A varInteger of -1 becomes 4294967295, while a varInt64 of -1 keeps all 64 bits set.
  const uint64_t bits = AOrdinal.Negative ? 0 - AOrdinal.Magnitude : AOrdinal.Magnitude;
  return AOrdinal.Wide ? bits : (bits & 0xFFFFFFFFu);
}

void AppendUnsigned(std::string& AOut, uint64_t AValue, int ABase, int AMinDigits) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, AValue, ABase);
  (void)ec;  // 24 characters hold every 64-bit number
  const int length = static_cast<int>(end - digits);
  // AMinDigits may be kNone, which is negative and adds nothing. 42 with 5 digits gives 00042.
  if (AMinDigits > length) AOut.append(static_cast<size_t>(AMinDigits - length), '0');
  // std::to_chars writes hexadecimal letters in lower case; they are shown in upper case.
  for (char* p = digits; p != end; ++p)
    AOut += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
}

// Tells the caller which output of NumberArg was filled: AResult for naDigits, ASpecial for
// naSpecial, neither for naInvalid.
enum class TNumberArg { naDigits, naSpecial, naInvalid };

// The digits of a numeric argument (exact for integers and Currency), or its non-finite value.
TNumberArg NumberArg(const Variant& AArg, int ASignificant, TDecimal& AResult, double& ASpecial) {
  TOrdinal ordinal;
  if (OrdinalOf(AArg, ordinal)) {
    AResult = DecimalOfUnsigned(ordinal.Magnitude);
    // The digits were made from the magnitude, so the sign is put back here, except for zero,
    // which must stay unsigned.
    AResult.Negative = ordinal.Negative && !AResult.IsZero();
    return TNumberArg::naDigits;
  }
  double value = 0;
  switch (AArg.VarType()) {
    case varCurrency:
      AResult = DecimalOfScaled(AArg.RawInt64(), 4);
      return TNumberArg::naDigits;
    case varDouble:
    case varDate:
      value = AArg.RawDouble();
      break;
    case varSingle:
      value = AArg.RawSingle();
      break;
    case varFMTBcd:
      value = AArg.AsDouble();
      break;
    default:
      return TNumberArg::naInvalid;
  }
  if (!std::isfinite(value)) {
    ASpecial = value;
    return TNumberArg::naSpecial;
  }
  // ASignificant matters only on this path; integers and Currency keep all their digits until
  // AppendFloatText rounds them.
  AResult = DecimalOf(value, ASignificant);
  return TNumberArg::naDigits;
}

// Applies items in order to one argument list and appends to FOut. FNext carries the argument
// position from item to item, so one object serves exactly one pass over a format. It owns neither
// the format, the arguments, the settings nor the output, and all must outlive it.
class TFormatter {
 public:
  TFormatter(std::string_view AFormat, std::span<const Variant> AArgs,
             const TFormatSettings& ASettings, std::string& AOut)
      : FFormat(AFormat), FArgs(AArgs), FSettings(ASettings), FOut(AOut) {}

  void operator()(const TItem& AItem) {
    if (AItem.Type == 0) {
      FOut.append(FFormat.substr(AItem.Begin, AItem.Length));
      return;
    }
    // An index moves the position for later specifiers too: "%1:s %s" shows arguments 1 and 2. A
    // negative starred index becomes a huge size_t and is reported as a missing argument.
    if (AItem.Index != TItem::kNone)
      FNext = static_cast<size_t>(AItem.Index == TItem::kStar ? StarValue() : AItem.Index);
    // Stars take arguments in the order written, before the value: "%*.*f" with 8, 2 and 3.14159
    // uses width 8 and precision 2 and gives 3.14 after four spaces.
    int width = AItem.Width == TItem::kStar ? StarValue() : AItem.Width;
    bool left = AItem.Left;
    // A negative starred width means left alignment. The second test keeps an absent width, which
    // is also negative, out of this branch.
    if (width < 0 && AItem.Width == TItem::kStar) {
      left = true;
      width = -width;
    }
    int precision = AItem.Precision == TItem::kStar ? StarValue() : AItem.Precision;
    if (precision < 0) precision = TItem::kNone;
    const Variant& arg = NextArg();
    // FOut may already hold earlier text, so the start of this field is remembered for measuring
    // and padding.
    const size_t start = FOut.size();
    // Conversion failures of the variant are turned into EConvertError, so callers see one
    // exception type for a bad argument.
    try {
      AppendValue(AItem.Type, arg, precision);
    } catch (const EVariantError&) {
      RaiseInvalid(FFormat);  // an argument that has no text or number of the kind asked for
    }
    if (width > 0) {
      // The width counts characters, not bytes, so accented text lines up with plain text. Longer
      // text is never cut by the width.
      const size_t length = Utf8Length(std::string_view(FOut).substr(start));
      if (length < static_cast<size_t>(width)) {
        const size_t pad = static_cast<size_t>(width) - length;
        if (left)
          FOut.append(pad, ' ');
        else
          FOut.insert(start, pad, ' ');
      }
    }
  }

 private:
  const Variant& NextArg() {
    // This also catches an explicit index beyond the last argument.
    if (FNext >= FArgs.size()) RaiseMissing(FFormat);
    return FArgs[FNext++];
  }

  // Consumes one argument as a width, precision or index. The limit on the magnitude makes both
  // the conversion to int and the negation free of overflow.
  int StarValue() {
    TOrdinal ordinal;
    if (!OrdinalOf(NextArg(), ordinal) || ordinal.Magnitude > static_cast<uint64_t>(kMaxWidth))
      RaiseInvalid(FFormat);
    const int magnitude = static_cast<int>(ordinal.Magnitude);
    return ordinal.Negative ? -magnitude : magnitude;
  }

  void AppendValue(char AType, const Variant& AArg, int APrecision) {
    TOrdinal ordinal;
    switch (AType) {
      case 'd':
        if (!OrdinalOf(AArg, ordinal)) RaiseInvalid(FFormat);
        // The sign is written first and is not counted in the precision: -5 with "%.3d" gives
        // -005.
        if (ordinal.Negative) FOut += '-';
        AppendUnsigned(FOut, ordinal.Magnitude, 10, APrecision);
        return;
      case 'u':
        if (!OrdinalOf(AArg, ordinal)) RaiseInvalid(FFormat);
        AppendUnsigned(FOut, UnsignedBits(ordinal), 10, APrecision);
        return;
      case 'x':
        if (!OrdinalOf(AArg, ordinal)) RaiseInvalid(FFormat);
        AppendUnsigned(FOut, UnsignedBits(ordinal), 16, APrecision);
        return;
      case 'p': {
        if (!OrdinalOf(AArg, ordinal)) RaiseInvalid(FFormat);
        const uint64_t bits = UnsignedBits(ordinal);
        // The precision is ignored. The digit count follows the value, not its type: a varInt64 of
        // 255 still shows as 000000FF.
        AppendUnsigned(FOut, bits, 16, bits > 0xFFFFFFFFu ? 16 : 8);
        return;
      }
      case 's':
        AppendText(AArg, APrecision);
        return;
      // WalkFormat lets no other types through, so only e, f, g, m and n arrive here.
      default:
        AppendNumber(AType, AArg, APrecision);
        return;
    }
  }

  void AppendText(const Variant& AArg, int APrecision) {
    // Declared outside the switch because text may point into it until the append at the end.
    std::string converted;
    std::string_view text;
    switch (AArg.VarType()) {
      case varString:
        text = AArg.RawString();
        break;
      // An empty variant gives empty text, which the caller still pads to the width.
      case varEmpty:
        break;
      case varNull:
      case varArray:
        RaiseInvalid(FFormat);
      default:
        converted = AArg.AsString(FSettings);
        text = converted;
        break;
    }
    // For text the precision is a maximum number of characters.
    if (APrecision != TItem::kNone)
      text = text.substr(0, Utf8Prefix(text, static_cast<size_t>(APrecision)));
    FOut.append(text);
  }

  void AppendNumber(char AType, const Variant& AArg, int APrecision) {
    TFloatFormat format = TFloatFormat::ffGeneral;
    // The fixed forms use the highest precision AppendFloatText accepts, so up to 18 integer
    // digits stay in fixed notation. For them the precision of the specifier means decimals, for e
    // and g it means significant digits.
    int precision = 18;
    int digits = APrecision;
    switch (AType) {
      case 'e':
        format = TFloatFormat::ffExponent;
        precision = APrecision == TItem::kNone ? 15 : APrecision;
        // Here digits is the minimum length of the exponent: "%e" shows 1234.5 as
        // 1.23450000000000E+003, given a point as the decimal separator.
        digits = 3;
        break;
      case 'g':
        // Exponents as short as the plain text of a value gives them ("1E-5", "1E17").
        precision = APrecision == TItem::kNone ? 15 : APrecision;
        digits = 0;
        break;
      case 'f':
        format = TFloatFormat::ffFixed;
        if (digits == TItem::kNone) digits = 2;
        break;
      case 'n':
        format = TFloatFormat::ffNumber;
        if (digits == TItem::kNone) digits = 2;
        break;
      default:  // 'm'
        format = TFloatFormat::ffCurrency;
        if (digits == TItem::kNone) digits = FSettings.CurrencyDecimals;
        break;
    }
    TDecimal decimal;
    double special = 0;
    switch (NumberArg(AArg, precision, decimal, special)) {
      case TNumberArg::naDigits:
        AppendFloatText(FOut, decimal, format, precision, digits, FSettings);
        return;
      case TNumberArg::naSpecial:
        // Picks the overload for a double, which writes the names of the special values.
        AppendFloatText(FOut, special, format, precision, digits, FSettings);
        return;
      case TNumberArg::naInvalid:
        RaiseInvalid(FFormat);
    }
  }

  // The offsets in the items refer to this text, so it must equal the format the items were walked
  // from.
  std::string_view FFormat;
  std::span<const Variant> FArgs;
  const TFormatSettings& FSettings;
  std::string& FOut;
  size_t FNext = 0;
};

}  // namespace

std::string Format(std::string_view AFormat, std::span<const Variant> AArgs,
                   const TFormatSettings& ASettings) {
  std::string result;
  // WalkFormat calls this one temporary for every item, which is what lets FNext advance. If an
  // item raises, the partial result is discarded.
  WalkFormat(AFormat, TFormatter(AFormat, AArgs, ASettings, result));
  return result;
}

std::string Format(std::string_view AFormat, std::initializer_list<Variant> AArgs,
                   const TFormatSettings& ASettings) {
  return Format(AFormat, std::span<const Variant>(AArgs.begin(), AArgs.size()), ASettings);
}

TCompiledFormat::TCompiledFormat(std::string_view AFormat, const TFormatSettings& ASettings)
    : FFormat(AFormat), FSettings(ASettings) {
  // A malformed specifier raises here, before any argument is seen. Wrong or missing arguments
  // show up only in AppendTo.
  WalkFormat(FFormat, [this](const TItem& AItem) { FItems.push_back(AItem); });
}
// The special members are defined here because TItem is complete only in this file, and copying or
// destroying the vector needs the full type.
TCompiledFormat::TCompiledFormat(const TCompiledFormat&) = default;
TCompiledFormat::TCompiledFormat(TCompiledFormat&&) noexcept = default;
TCompiledFormat& TCompiledFormat::operator=(const TCompiledFormat&) = default;
TCompiledFormat& TCompiledFormat::operator=(TCompiledFormat&&) noexcept = default;
TCompiledFormat::~TCompiledFormat() = default;

std::string TCompiledFormat::Apply(std::span<const Variant> AArgs) const {
  std::string result;
  AppendTo(result, AArgs);
  return result;
}

void TCompiledFormat::AppendTo(std::string& AOut, std::span<const Variant> AArgs) const {
  // A new formatter for each call starts again at the first argument and keeps the position out of
  // the shared object, which this call only reads.
  TFormatter formatter(FFormat, AArgs, FSettings, AOut);
  for (const TItem& item : FItems) formatter(item);
}

void TCompiledFormat::AppendTo(std::string& AOut, const Variant& AArg) const {
  // The argument is viewed in place as a list of one. A format that needs a second argument
  // raises, while one that repeats index 0 works.
  AppendTo(AOut, std::span<const Variant>(&AArg, 1));
}

}  // namespace rtl
