// Name tables of the engine enumerations. XML forms store an enumeration by its value name, binary
// streams by its ordinal in one byte; TfcxEnumNames<E> serves both for every enumeration declared
// with FCX_ENUM, from the one list of names that also declares the enumeration.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Declares `enum AType : uint8_t { values }` (ordinals from 0 in the order given) and its name
// table.
#define FCX_ENUM(AType, ...)                               \
  enum AType : uint8_t { __VA_ARGS__ };                    \
  template <>                                              \
  struct TfcxEnumList<AType> {                             \
    static constexpr std::string_view Text = #__VA_ARGS__; \
  }

// The value names of E as the preprocessor wrote them: "a, b, c". Specialised by FCX_ENUM only.
template <class E>
struct TfcxEnumList;

namespace fcx_detail {

constexpr int CountEnumNames(std::string_view AList) {
  int LCount = 1;
  for (char C : AList) LCount += C == ',';
  return LCount;
}

template <int N>
constexpr std::array<std::string_view, N> SplitEnumNames(std::string_view AList) {
  std::array<std::string_view, N> LNames{};
  std::size_t LStart = 0;
  for (int I = 0; I < N; ++I) {
    std::size_t LEnd = AList.find(',', LStart);
    if (LEnd == std::string_view::npos) LEnd = AList.size();
    std::string_view LName = AList.substr(LStart, LEnd - LStart);
    while (!LName.empty() && LName.front() == ' ') LName.remove_prefix(1);
    while (!LName.empty() && LName.back() == ' ') LName.remove_suffix(1);
    LNames[I] = LName;
    LStart = LEnd + 1;
  }
  return LNames;
}

constexpr bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char CA = A[I], CB = B[I];
    if (CA >= 'A' && CA <= 'Z') CA = static_cast<char>(CA - 'A' + 'a');
    if (CB >= 'A' && CB <= 'Z') CB = static_cast<char>(CB - 'A' + 'a');
    if (CA != CB) return false;
  }
  return true;
}

}  // namespace fcx_detail

template <class E>
class TfcxEnumNames {
 public:
  static constexpr int Count = fcx_detail::CountEnumNames(TfcxEnumList<E>::Text);
  static_assert(Count <= 256, "an engine enumeration is stored in one byte");
  // Names[ordinal] is the value name, e.g. Names[fcdt_String] == "fcdt_String".
  static constexpr std::array<std::string_view, Count> Names =
      fcx_detail::SplitEnumNames<Count>(TfcxEnumList<E>::Text);

  // Raises std::out_of_range for a value outside the enumeration (a cast from a bad ordinal).
  static constexpr std::string_view Name(E AValue) {
    const int LOrdinal = static_cast<int>(AValue);
    if (LOrdinal < 0 || LOrdinal >= Count)
      throw std::out_of_range("enumeration value " + std::to_string(LOrdinal) + " out of range");
    return Names[LOrdinal];
  }

  // Matches the value names ignoring ASCII case; on a miss returns false and leaves AValue as is.
  static constexpr bool TryParse(std::string_view AText, E& AValue) {
    for (int I = 0; I < Count; ++I)
      if (fcx_detail::SameTextAscii(Names[I], AText)) {
        AValue = static_cast<E>(I);
        return true;
      }
    return false;
  }

  // For ordinals read from a stream: false, AValue untouched, when AOrdinal is not a value of E.
  static constexpr bool TryFromOrdinal(int AOrdinal, E& AValue) {
    if (AOrdinal < 0 || AOrdinal >= Count) return false;
    AValue = static_cast<E>(AOrdinal);
    return true;
  }
};
