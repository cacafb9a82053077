// FormatFloat pictures: parsed into sections of items once, then applied to values. The digits
// are the value's 15 significant decimal digits (what a double is good for), rounded half away
// from zero to the places the picture shows.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/base/rtlExceptions.h"
#include "platform/format/rtlFloatText.h"
#include "platform/format/rtlFormat.h"
#include "platform/format/rtlFormatCache.h"

namespace rtl {

namespace {

constexpr int kPictureDigits = 15;
// A value with more integer digits than this is shown in the general form, as Delphi does.
constexpr int kMaxFixedDigits = 18;
constexpr int kMaxExponentDigits = 4;

struct TPictureItem {
  enum TKind : uint8_t { pkLiteral, pkIntDigit, pkPoint, pkFracDigit, pkExponent };
  TKind Kind = pkLiteral;
  char Letter = 'E';       // pkExponent: the letter as written
  bool Plus = false;       // pkExponent: "E+" shows the sign of positive exponents too
  int Number = 0;          // placeholder index, or the minimum exponent digits
  std::string Text;        // pkLiteral
};

}  // namespace

struct TCompiledFloatFormat::TSection {
  std::vector<TPictureItem> Items;
  bool Empty = true;
  bool Scientific = false;
  bool Grouping = false;
  bool HasPoint = false;
  int IntCount = 0;   // integer placeholders
  int IntZeros = 0;   // integer digits always shown: the placeholders from the first "0" on
  int FracCount = 0;  // fraction placeholders
  int FracZeros = 0;  // fraction digits always shown: up to the last "0"
};

namespace {

using TSection = TCompiledFloatFormat::TSection;

[[noreturn]] void RaisePicture(const char* AWhat, std::string_view APicture) {
  throw EConvertError(std::string(AWhat) + " in format '" + std::string(APicture) + "'");
}

void AddLiteral(TSection& ASection, std::string_view AText) {
  if (ASection.Items.empty() || ASection.Items.back().Kind != TPictureItem::pkLiteral)
    ASection.Items.emplace_back();
  ASection.Items.back().Text.append(AText);
}

TSection ParseSection(std::string_view AText, std::string_view APicture) {
  TSection section;
  section.Empty = AText.empty();
  int firstZero = -1;
  bool commaPending = false;
  for (size_t i = 0; i < AText.size();) {
    const char c = AText[i];
    if (c == '"' || c == '\'') {
      const size_t close = AText.find(c, i + 1);
      if (close == std::string_view::npos) RaisePicture("Unterminated quoted text", APicture);
      AddLiteral(section, AText.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (c == '0' || c == '#') {
      if (section.Scientific) RaisePicture("Digit placeholder after the exponent", APicture);
      TPictureItem item;
      if (!section.HasPoint) {
        item.Kind = TPictureItem::pkIntDigit;
        item.Number = section.IntCount;
        if (c == '0' && firstZero < 0) firstZero = section.IntCount;
        ++section.IntCount;
        if (commaPending) section.Grouping = true;
        commaPending = false;
      } else {
        item.Kind = TPictureItem::pkFracDigit;
        item.Number = section.FracCount++;
        if (c == '0') section.FracZeros = section.FracCount;
      }
      section.Items.push_back(std::move(item));
      ++i;
      continue;
    }
    if (c == '.') {
      // Only the first point counts; later ones are ignored.
      if (!section.HasPoint && !section.Scientific) {
        section.HasPoint = true;
        TPictureItem item;
        item.Kind = TPictureItem::pkPoint;
        section.Items.push_back(std::move(item));
      }
      ++i;
      continue;
    }
    if (c == ',') {
      // Asks for thousands separators when it stands between integer placeholders; never shown.
      if (!section.HasPoint && section.IntCount > 0) commaPending = true;
      ++i;
      continue;
    }
    if ((c == 'E' || c == 'e') && !section.Scientific && i + 1 < AText.size() &&
        (AText[i + 1] == '+' || AText[i + 1] == '-')) {
      TPictureItem item;
      item.Kind = TPictureItem::pkExponent;
      item.Letter = c;
      item.Plus = AText[i + 1] == '+';
      i += 2;
      while (i < AText.size() && AText[i] == '0' && item.Number < kMaxExponentDigits) {
        ++item.Number;
        ++i;
      }
      section.Scientific = true;
      section.Items.push_back(std::move(item));
      continue;
    }
    AddLiteral(section, AText.substr(i, 1));
    ++i;
  }
  section.IntZeros = firstZero < 0 ? 0 : section.IntCount - firstZero;
  return section;
}

// Splits at ";" outside quotes; up to three sections, later ones are ignored.
std::vector<TSection> ParsePicture(std::string_view APicture) {
  std::vector<TSection> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i <= APicture.size() && sections.size() < 3; ++i) {
    if (i == APicture.size() || (APicture[i] == ';' && quote == 0)) {
      sections.push_back(ParseSection(APicture.substr(start, i - start), APicture));
      start = i + 1;
    } else if (quote == 0 && (APicture[i] == '"' || APicture[i] == '\'')) {
      quote = APicture[i];
    } else if (APicture[i] == quote) {
      quote = 0;
    }
  }
  return sections;
}

char IntegerDigit(const TDecimal& ADecimal, int APos) {
  const int i = ADecimal.Exponent - 1 - APos;
  return i >= 0 && i < ADecimal.Count ? ADecimal.Digits[i] : '0';
}

char FractionDigit(const TDecimal& ADecimal, int AIndex) {
  const int i = ADecimal.Exponent + AIndex;
  return i >= 0 && i < ADecimal.Count ? ADecimal.Digits[i] : '0';
}

// Writes ADecimal (already rounded for the section) through the section's items.
void Emit(std::string& AOut, const TSection& ASection, const TDecimal& ADecimal, int AExponent,
          bool AMinus, const TFormatSettings& ASettings) {
  if (AMinus) AOut += '-';
  const int present = ADecimal.IsZero() ? 0 : std::max(ADecimal.Exponent, 0);
  const int intDigits = std::max(present, ASection.IntZeros);
  const int fracPresent = ADecimal.IsZero() ? 0 : std::max(ADecimal.Count - ADecimal.Exponent, 0);
  const int fracShown = std::max(std::min(fracPresent, ASection.FracCount), ASection.FracZeros);
  auto emitInteger = [&](int APos) {
    AOut += IntegerDigit(ADecimal, APos);
    if (ASection.Grouping && APos > 0 && APos % 3 == 0) AOut += ASettings.ThousandSeparator;
  };
  for (const TPictureItem& item : ASection.Items) {
    switch (item.Kind) {
      case TPictureItem::pkLiteral:
        AOut += item.Text;
        break;
      case TPictureItem::pkIntDigit: {
        const int pos = ASection.IntCount - 1 - item.Number;
        // The first placeholder also takes the digits that have no placeholder of their own.
        if (item.Number == 0)
          for (int p = intDigits - 1; p > pos; --p) emitInteger(p);
        if (pos < intDigits) emitInteger(pos);
        break;
      }
      case TPictureItem::pkPoint:
        if (ASection.IntCount == 0)
          for (int p = intDigits - 1; p >= 0; --p) emitInteger(p);
        if (fracShown > 0) AOut += ASettings.DecimalSeparator;
        break;
      case TPictureItem::pkFracDigit:
        if (item.Number < fracShown) AOut += FractionDigit(ADecimal, item.Number);
        break;
      case TPictureItem::pkExponent:
        AppendExponent(AOut, item.Letter, AExponent, item.Plus, item.Number);
        break;
    }
  }
}

// Rounds ADecimal (non-negative) for ASection; AExponent receives the exponent shown.
void RoundForSection(const TSection& ASection, TDecimal& ADecimal, int& AExponent) {
  AExponent = 0;
  if (!ASection.Scientific) {
    RoundToDecimals(ADecimal, ASection.FracCount);
    return;
  }
  RoundToSignificant(ADecimal, std::max(ASection.IntCount + ASection.FracCount, 1));
  if (ADecimal.IsZero()) return;
  AExponent = ADecimal.Exponent - ASection.IntCount;
  ADecimal.Exponent = ASection.IntCount;
}

void FormatPicture(std::string& AOut, const std::vector<TSection>& ASections, double AValue,
                   const TFormatSettings& ASettings) {
  if (!std::isfinite(AValue) || ASections.empty()) {
    AppendFloatText(AOut, AValue, TFloatFormat::ffGeneral, kPictureDigits, 0, ASettings);
    return;
  }
  auto has = [&](size_t AIndex) { return ASections.size() > AIndex && !ASections[AIndex].Empty; };
  TDecimal decimal = DecimalOf(AValue, kPictureDigits);
  size_t index = 0;
  if (decimal.Negative && has(1))
    index = 1;
  else if (decimal.IsZero() && has(2))
    index = 2;
  const TSection* section = &ASections[index];
  if (section->Empty ||
      (!section->Scientific && decimal.Exponent > kMaxFixedDigits)) {
    AppendFloatText(AOut, AValue, TFloatFormat::ffGeneral, kPictureDigits, 0, ASettings);
    return;
  }
  // The negative section shows the magnitude; the first section gets a leading minus.
  bool minus = decimal.Negative && index == 0;
  decimal.Negative = false;
  int exponent = 0;
  const bool wasZero = decimal.IsZero();
  RoundForSection(*section, decimal, exponent);
  if (decimal.IsZero() && !wasZero) {
    // A value that rounds to zero is shown as zero, without a sign.
    minus = false;
    const size_t zeroIndex = has(2) ? 2 : 0;
    if (zeroIndex != index) {
      section = &ASections[zeroIndex];
      if (section->Empty) {
        AOut += '0';
        return;
      }
      RoundForSection(*section, decimal, exponent);
    }
  }
  Emit(AOut, *section, decimal, exponent, minus, ASettings);
}

}  // namespace

std::string FormatFloat(std::string_view AFormat, double AValue, const TFormatSettings& ASettings) {
  std::string result;
  FormatPicture(result, ParsePicture(AFormat), AValue, ASettings);
  return result;
}

TCompiledFloatFormat::TCompiledFloatFormat(std::string_view APicture,
                                           const TFormatSettings& ASettings)
    : FSections(ParsePicture(APicture)), FSettings(ASettings) {}
TCompiledFloatFormat::TCompiledFloatFormat(const TCompiledFloatFormat&) = default;
TCompiledFloatFormat::TCompiledFloatFormat(TCompiledFloatFormat&&) noexcept = default;
TCompiledFloatFormat& TCompiledFloatFormat::operator=(const TCompiledFloatFormat&) = default;
TCompiledFloatFormat& TCompiledFloatFormat::operator=(TCompiledFloatFormat&&) noexcept = default;
TCompiledFloatFormat::~TCompiledFloatFormat() = default;

std::string TCompiledFloatFormat::Apply(double AValue) const {
  std::string result;
  AppendTo(result, AValue);
  return result;
}

void TCompiledFloatFormat::AppendTo(std::string& AOut, double AValue) const {
  FormatPicture(AOut, FSections, AValue, FSettings);
}

}  // namespace rtl
