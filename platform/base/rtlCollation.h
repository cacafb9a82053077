// Locale-aware text order ignoring case (the user's locale at secondary strength: accents count,
// case does not; hyphen and apostrophe sort as ordinary characters). One cached collator per
// process; the locale is injectable and tests pin "en_US".
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Raises EConvertError when ICU cannot open a collator for the locale or does not know its
// language. An empty name selects the process locale (en_US where that is C or POSIX).
void SetCollationLocale(const std::string& ALocale);
const std::string& CollationLocale();

// -1, 0 or 1.
int CompareText(std::string_view A, std::string_view B);
int CompareTextW(std::u16string_view A, std::u16string_view B);
// Case-sensitive order in the same locale (tertiary strength), for case-sensitive fields.
int CompareStr(std::string_view A, std::string_view B);
int CompareStrW(std::u16string_view A, std::u16string_view B);

// A binary sort key: two texts have equal keys exactly when CompareText says they are equal, so
// hashing the key agrees with that equality.
std::string CollationKey(std::string_view AText);
std::string CollationKeyW(std::u16string_view AText);

}  // namespace rtl
