/*
 * Implements the item tree and its document, with the conversions between typed values and
 * attribute text. Typed getters look the attribute up through FindProp and fall back to the
 * default when its text does not parse; typed setters format a string and end in SetProp. Names
 * are found by linear scans with TNameMatcher. A document load parses into a separate tree and
 * then swaps its content into the root, so references to the root survive while those to its
 * former descendants do not.
 */
#include "platform/xml/rpXML.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlText.h"
#include "platform/xml/rpXMLText.h"

namespace {

bool IsAscii(std::string_view AText) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
  // ASCII.
  return std::all_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameAsciiName(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
}

// Matches many candidates against one name; the name's key is folded once, and only when a
// candidate needs it.
class TNameMatcher {
 public:
  // Keeps a view of AName, so the matcher must not outlive the text it was given.
  explicit TNameMatcher(std::string_view AName) : FName(AName), FAscii(IsAscii(AName)) {}

  bool operator()(std::string_view ACandidate) const {
    // Two ASCII names are compared without building keys. A mixed pair needs the full keys,
    // because a non-ASCII letter can have an ASCII upper case in Unicode, as dotless i (U+0131)
    // has I.
    if (FAscii && IsAscii(ACandidate)) return SameAsciiName(FName, ACandidate);
    if (FKey.empty()) FKey = rpXMLNameKey(FName);
    return FKey == rpXMLNameKey(ACandidate);
  }

 private:
  std::string_view FName;
  bool FAscii;
  // Empty means not computed yet. It is filled inside the const call operator, so one matcher must
  // not be shared between threads.
  mutable std::string FKey;
};

// Returns a view into AText, empty when there are only blanks. Line breaks are not trimmed.
std::string_view TrimBlanks(std::string_view AText) {
  const auto first = AText.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return AText.substr(first, AText.find_last_not_of(" \t") - first + 1);
}

std::string FloatToXML(double AValue) {
  if (std::isnan(AValue)) return "NAN";
  if (std::isinf(AValue)) return AValue > 0 ? "INF" : "-INF";
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
  // the conversion cannot run out of room. No terminator is written; result.ptr marks the end.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return std::string(buffer, result.ptr);
}

// Commas are replaced only when there is no point: "1,5" reads as 1.5, while "1,234.5" keeps its
// comma and is refused. AResult is set only on success.
bool TryXMLToFloat(std::string_view AText, double& AResult) {
  std::string text(TrimBlanks(AText));
  // Older files wrote the decimal separator of the writer's locale.
  if (text.find('.') == std::string::npos) std::replace(text.begin(), text.end(), ',', '.');
  // from_chars takes no plus sign, and would read "+-1" as -1 once the plus is gone.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.erase(0, 1);
  const char* end = text.data() + text.size();
  double value = 0;
  const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
  // The whole text must be used up, so "1.5x" fails, as does a number outside the range of double.
  // from_chars itself accepts the INF and NAN spellings.
  if (result.ec != std::errc() || result.ptr != end) return false;
  AResult = value;
  return true;
}

constexpr double FirstDay = -693593.0;  // 0001-01-01

std::string DateTimeToXML(rtl::TDateTime AValue) {
  int year, month, day, hour, minute, second, msec;
  rtl::DecodeDateTime(AValue, year, month, day, hour, minute, second, msec);
  // The longest form, "DD.MM.YYYY hh:mm:ss:zzz", has 23 characters.
  char buffer[40];
  if (hour == 0 && minute == 0 && second == 0 && msec == 0)
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", day, month, year);
  else
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d:%03d", day, month, year, hour, minute,
                  second, msec);
  return buffer;
}

// Reads an unsigned number of 1..AMaxDigits digits at APos.
bool ReadNumber(std::string_view AText, size_t& APos, size_t AMaxDigits, int& AValue) {
  // Stops at the digit limit: "123" with a limit of 2 gives 12 and leaves APos on the 3. Callers
  // allow at most 4 digits, so the int cannot overflow.
  const size_t start = APos;
  AValue = 0;
  while (APos < AText.size() && APos - start < AMaxDigits && AText[APos] >= '0' && AText[APos] <= '9')
    AValue = AValue * 10 + (AText[APos++] - '0');
  return APos > start;
}

// APos moves only on a match, which lets callers probe for an optional separator.
bool ReadChar(std::string_view AText, size_t& APos, char AChar) {
  if (APos >= AText.size() || AText[APos] != AChar) return false;
  ++APos;
  return true;
}

// "DD.MM.YYYY" with an optional " hh:mm[:ss[:zzz]]"; older files may have "." before the msecs.
bool TryXMLToDateTime(std::string_view AText, rtl::TDateTime& AResult) {
  const std::string_view text = TrimBlanks(AText);
  size_t pos = 0;
  int day, month, year, hour = 0, minute = 0, second = 0, msec = 0;
  if (!ReadNumber(text, pos, 2, day) || !ReadChar(text, pos, '.') || !ReadNumber(text, pos, 2, month) ||
      !ReadChar(text, pos, '.') || !ReadNumber(text, pos, 4, year))
    return false;
  // "05.03.2024" ends here with a time of 0. Anything after the date must be a blank and at least
  // hours and minutes.
  if (pos < text.size()) {
    if (!ReadChar(text, pos, ' ')) return false;
    while (ReadChar(text, pos, ' ')) {
    }
    if (!ReadNumber(text, pos, 2, hour) || !ReadChar(text, pos, ':') || !ReadNumber(text, pos, 2, minute))
      return false;
    // The separator is optional, but once it is there digits must follow: "08:05" passes, "08:05:"
    // does not.
    if (ReadChar(text, pos, ':') && !ReadNumber(text, pos, 2, second)) return false;
    // The digits count milliseconds and are no decimal fraction: ".5" reads as 5 msec, not 500.
    if ((ReadChar(text, pos, ':') || ReadChar(text, pos, '.')) && !ReadNumber(text, pos, 3, msec))
      return false;
    if (pos != text.size()) return false;
  }
  // Only digit counts were checked so far; a date such as 32.13.2024 gets this far and is left to
  // TryEncodeDateTime.
  return rtl::TryEncodeDateTime(year, month, day, hour, minute, second, msec, AResult);
}

void CheckIndex(int AIndex, int ACount) {
  if (AIndex < 0 || AIndex >= ACount)
    throw rtl::EListError("XML item index out of bounds (" + std::to_string(AIndex) + ")");
}

}  // namespace

bool rpXMLSameName(std::string_view A, std::string_view B) { return TNameMatcher(A)(B); }

std::string rpXMLNameKey(std::string_view AName) {
  // Both branches must agree on ASCII letters, because TNameMatcher compares a key from one branch
  // with a key from the other.
  if (!IsAscii(AName)) return rtl::UpperCase(AName);
  std::string key(AName);
  std::transform(key.begin(), key.end(), key.begin(), AsciiUpper);
  return key;
}

TrpXMLItem::TrpXMLItem(std::string AName) : FName(std::move(AName)) {}

// Frees the subtree level by level: a deep tree would overflow the stack if each child's
// destructor freed its own children.
TrpXMLItem::~TrpXMLItem() {
  // Taking the children out of FItems first leaves the member vector with nothing to destroy
  // recursively.
  std::vector<std::unique_ptr<TrpXMLItem>> pending = std::move(FItems);
  while (!pending.empty()) {
    std::unique_ptr<TrpXMLItem> item = std::move(pending.back());
    pending.pop_back();
    for (auto& child : item->FItems) pending.push_back(std::move(child));
    // The moves left null pointers behind. If they stayed, the destructor of item would take them
    // into its own pending list and dereference them.
    item->FItems.clear();
  }
}

TrpXMLItem& TrpXMLItem::Items(int AIndex) {
  CheckIndex(AIndex, Count());
  return *FItems[AIndex];
}

const TrpXMLItem& TrpXMLItem::Items(int AIndex) const {
  CheckIndex(AIndex, Count());
  return *FItems[AIndex];
}

TrpXMLItem& TrpXMLItem::Add(std::string AName) {
  // Items live on the heap, so the returned reference stays valid while FItems grows, until the
  // child is deleted.
  FItems.push_back(std::make_unique<TrpXMLItem>(std::move(AName)));
  FItems.back()->FParent = this;
  return *FItems.back();
}

int TrpXMLItem::Find(std::string_view AName) const {
  const TNameMatcher matches(AName);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (matches(FItems[i]->FName)) return static_cast<int>(i);
  return -1;
}

TrpXMLItem& TrpXMLItem::FindItem(std::string_view AName) {
  const int index = Find(AName);
  // A found child keeps its own spelling; a new one takes that of AName.
  return index >= 0 ? *FItems[index] : Add(std::string(AName));
}

const TrpXMLItem* TrpXMLItem::FindChild(std::string_view AName) const {
  const int index = Find(AName);
  return index >= 0 ? FItems[index].get() : nullptr;
}

void TrpXMLItem::Delete(int AIndex) {
  CheckIndex(AIndex, Count());
  // Later children move down by one index, and references into the removed subtree become invalid.
  FItems.erase(FItems.begin() + AIndex);
}

void TrpXMLItem::Clear() {
  FItems.clear();
  FProps.clear();
}

int TrpXMLItem::PropIndex(std::string_view AName) const {
  const TNameMatcher matches(AName);
  for (size_t i = 0; i < FProps.size(); ++i)
    if (matches(FProps[i].Name)) return static_cast<int>(i);
  return -1;
}

// The pointer leads into FProps, so it holds only until an attribute is appended or the attributes
// are cleared or swapped.
const TrpXMLProp* TrpXMLItem::FindProp(std::string_view AName) const {
  const int index = PropIndex(AName);
  return index >= 0 ? &FProps[index] : nullptr;
}

bool TrpXMLItem::PropExists(std::string_view AName) const { return FindProp(AName) != nullptr; }

std::string TrpXMLItem::GetProp(std::string_view AName) const {
  const TrpXMLProp* prop = FindProp(AName);
  return prop ? prop->Value : std::string();
}

// An existing attribute keeps its position and the spelling it was first stored with; only the
// value changes.
void TrpXMLItem::SetProp(std::string_view AName, std::string_view AValue) {
  if (const int index = PropIndex(AName); index >= 0)
    FProps[index].Value = AValue;
  else
    FProps.push_back({std::string(AName), std::string(AValue)});
}

int TrpXMLItem::GetPropAsInteger(std::string_view AName, int ADefault) const {
  int32_t value;
  const TrpXMLProp* prop = FindProp(AName);
  // value starts uninitialized and is read only after a successful parse, so the order of these
  // tests matters. The other typed getters follow the same pattern.
  return prop && rtl::TryStrToInt(prop->Value, value) ? value : ADefault;
}

void TrpXMLItem::SetPropAsInteger(std::string_view AName, int AValue) {
  SetProp(AName, std::to_string(AValue));
}

int64_t TrpXMLItem::GetPropAsInt64(std::string_view AName, int64_t ADefault) const {
  int64_t value;
  const TrpXMLProp* prop = FindProp(AName);
  return prop && rtl::TryStrToInt64(prop->Value, value) ? value : ADefault;
}

void TrpXMLItem::SetPropAsInt64(std::string_view AName, int64_t AValue) {
  SetProp(AName, std::to_string(AValue));
}

bool TrpXMLItem::GetPropAsBoolean(std::string_view AName, bool ADefault) const {
  bool value;
  const TrpXMLProp* prop = FindProp(AName);
  return prop && rtl::TryStrToBool(TrimBlanks(prop->Value), value) ? value : ADefault;
}

void TrpXMLItem::SetPropAsBoolean(std::string_view AName, bool AValue) {
  SetProp(AName, AValue ? "-1" : "0");
}

double TrpXMLItem::GetPropAsFloat(std::string_view AName, double ADefault) const {
  double value;
  const TrpXMLProp* prop = FindProp(AName);
  return prop && TryXMLToFloat(prop->Value, value) ? value : ADefault;
}

void TrpXMLItem::SetPropAsFloat(std::string_view AName, double AValue) { SetProp(AName, FloatToXML(AValue)); }

rtl::TDateTime TrpXMLItem::GetPropAsDateTime(std::string_view AName, rtl::TDateTime ADefault) const {
  rtl::TDateTime value;
  const TrpXMLProp* prop = FindProp(AName);
  return prop && TryXMLToDateTime(prop->Value, value) ? value : ADefault;
}

void TrpXMLItem::SetPropAsDateTime(std::string_view AName, rtl::TDateTime AValue) {
  // A negative date counts its fraction as time after the whole day: -693593.75 is 0001-01-01
  // 18:00. The lower bound is therefore the day before FirstDay, exclusive. Written as a negated
  // test so that NaN, which fails every comparison, is refused too.
  if (!(AValue > FirstDay - 1 && AValue <= rtl::MaxDateTime))
    throw rtl::EConvertError("Invalid date and time for the XML attribute \"" + std::string(AName) + "\"");
  SetProp(AName, DateTimeToXML(AValue));
}

void TrpXMLItem::SwapContent(TrpXMLItem& AOther) {
  std::swap(FName, AOther.FName);
  std::swap(FProps, AOther.FProps);
  std::swap(FItems, AOther.FItems);
  // The children changed owner, so their parent pointers must follow. Without this they would
  // point at the other item, which LoadFromString destroys right after the swap.
  for (auto& child : FItems) child->FParent = this;
  for (auto& child : AOther.FItems) child->FParent = &AOther;
}

// The root exists from the start and is not replaced later, which is why Root() needs no null
// check.
TrpXMLDocument::TrpXMLDocument() : FRoot(std::make_unique<TrpXMLItem>()) {}

void TrpXMLDocument::SaveToStream(rtl::TStream& AStream) const {
  // The whole text is built before anything is written, so an invalid name raises with the stream
  // untouched.
  const std::string text = SaveToString();
  AStream.WriteBuffer(text.data(), text.size());
}

void TrpXMLDocument::LoadFromStream(rtl::TStream& AStream) {
  const int64_t remaining = AStream.Remaining();
  // A position past the end counts as nothing left; the empty text then fails to load with
  // EXMLError.
  std::string bytes(static_cast<size_t>(std::max<int64_t>(remaining, 0)), '\0');
  AStream.ReadBuffer(bytes.data(), bytes.size());
  LoadFromString(bytes);
}

std::string TrpXMLDocument::SaveToString() const { return rpXMLWriteText(*FRoot, FAutoIndent); }

void TrpXMLDocument::LoadFromString(std::string_view AText) {
  // Parsing may raise, and FRoot has not been touched by then. After the swap, tree holds the old
  // content and frees it on return.
  std::unique_ptr<TrpXMLItem> tree = rpXMLReadText(AText);
  FRoot->SwapContent(*tree);
}

void TrpXMLDocument::SaveToFile(const std::string& AFileName) const {
  rtl::TMemoryStream stream;
  // Going through memory means an invalid name raises before the file is touched.
  SaveToStream(stream);
  stream.SaveToFile(AFileName);
}

void TrpXMLDocument::LoadFromFile(const std::string& AFileName) {
  rtl::TMemoryStream stream;
  stream.LoadFromFile(AFileName);
  LoadFromStream(stream);
}

void rpStampHead(TrpXMLItem& AHead, std::string_view ATimestamp) {
  // Both values are set by name, so stamping a head again replaces them instead of adding more.
  AHead.SetPropAsInteger("version", rpXMLFormVersion);
  AHead.SetProp("timestamp", ATimestamp);
}

void rpStampHead(TrpXMLItem& AHead, const rtl::TFormatSettings& ASettings) {
  rpStampHead(AHead, rtl::DateTimeToStr(rtl::Now(), ASettings));
}
