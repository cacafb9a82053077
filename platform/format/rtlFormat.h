// Delphi-style formatting: Format with its argument specifiers and FormatFloat pictures, all with regional settings passed in. Formats come from documents, so they
// are parsed here and never handed to the C library; a malformed format raises EConvertError, which
// callers that show values turn into the plain text of the value.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlVariant.h"

namespace rtl {

// Specifiers "%[index:][-][width][.precision]type" with types d u e f g n m p s x and "%%".
// Raises EConvertError on a malformed format or an argument of the wrong kind (as Delphi's Format).
std::string Format(std::string_view AFormat, std::span<const Variant> AArgs,
                   const TFormatSettings& ASettings = TFormatSettings::Invariant());
std::string Format(std::string_view AFormat, std::initializer_list<Variant> AArgs,
                   const TFormatSettings& ASettings = TFormatSettings::Invariant());

// Pictures with "0", "#", ".", ",", "E+"/"E-"/"e+"/"e-", quoted text and up to three ";" sections.
std::string FormatFloat(std::string_view AFormat, double AValue,
                        const TFormatSettings& ASettings = TFormatSettings::Invariant());
// Delphi FloatToStrF: AFormat is 'G' general, 'E' exponent, 'F' fixed, 'N' number (thousands),
// 'M' money (currency string and CurrencyFormat/NegCurrFormat).
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                        const TFormatSettings& ASettings = TFormatSettings::Invariant());

}  // namespace rtl
