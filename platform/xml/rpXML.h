// XML documents as a tree of items. Every engine XML form is built and read through these classes.
// A document owns its root item; an item owns its children, in order, and its attributes, in the
// order first set. Element and attribute names match ignoring case (full Unicode case mapping).
// Reading an item never changes it: only the Set*, Add, FindItem, Delete and Clear calls do.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlStreams.h"

// Whether two element or attribute names match: ASCII names ignoring ASCII case, others by their
// full Unicode upper case.
bool rpXMLSameName(std::string_view A, std::string_view B);
// A key that is equal for two names exactly when rpXMLSameName says they match.
std::string rpXMLNameKey(std::string_view AName);

// Malformed XML text (with the parser's description and the offset in the text), or a name that
// cannot be written as an XML name.
class EXMLError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

struct TrpXMLProp {
  std::string Name;
  std::string Value;
};

class TrpXMLItem {
 public:
  explicit TrpXMLItem(std::string AName = {});
  ~TrpXMLItem();
  TrpXMLItem(const TrpXMLItem&) = delete;
  TrpXMLItem& operator=(const TrpXMLItem&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string AName) { FName = std::move(AName); }
  // The item that owns this one; nullptr for a root or a detached item.
  TrpXMLItem* Parent() const { return FParent; }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Require 0 <= AIndex < Count(); raise rtl::EListError otherwise.
  TrpXMLItem& Items(int AIndex);
  const TrpXMLItem& Items(int AIndex) const;
  // Appends a new child and returns it.
  TrpXMLItem& Add(std::string AName = {});
  // Index of the first child named AName (ignoring case), else -1.
  int Find(std::string_view AName) const;
  // For writers: the first child named AName, appended when there is none.
  TrpXMLItem& FindItem(std::string_view AName);
  // For readers: the first child named AName, or nullptr; never changes the item.
  const TrpXMLItem* FindChild(std::string_view AName) const;
  // Removes and frees child AIndex; raises rtl::EListError when out of range.
  void Delete(int AIndex);
  // Removes all children and attributes; the name stays.
  void Clear();

  // The attributes in the order first set.
  std::span<const TrpXMLProp> Props() const { return FProps; }
  bool PropExists(std::string_view AName) const;
  // The attribute's text; empty when it is missing.
  std::string GetProp(std::string_view AName) const;
  // Replaces the value of an existing attribute in place, else appends the attribute.
  void SetProp(std::string_view AName, std::string_view AValue);

  // Typed attributes. A getter returns ADefault when the attribute is missing or unreadable.
  // Integers are decimal.
  int GetPropAsInteger(std::string_view AName, int ADefault = 0) const;
  void SetPropAsInteger(std::string_view AName, int AValue);
  int64_t GetPropAsInt64(std::string_view AName, int64_t ADefault = 0) const;
  void SetPropAsInt64(std::string_view AName, int64_t AValue);
  // Written "-1" or "0"; read True for "-1", "True" (any case) or any other non-zero number.
  bool GetPropAsBoolean(std::string_view AName, bool ADefault = false) const;
  void SetPropAsBoolean(std::string_view AName, bool AValue);
  // Written with "." as the shortest text that reads back exactly; "INF", "-INF", "NAN" for the
  // special values. Read with "." or, as older files have it, ",".
  double GetPropAsFloat(std::string_view AName, double ADefault = 0.0) const;
  void SetPropAsFloat(std::string_view AName, double AValue);
  // Written "DD.MM.YYYY hh:mm:ss:zzz", or "DD.MM.YYYY" when the time is 0; read in both forms.
  // Setting raises rtl::EConvertError for a value outside the years 1..9999.
  rtl::TDateTime GetPropAsDateTime(std::string_view AName, rtl::TDateTime ADefault = 0.0) const;
  void SetPropAsDateTime(std::string_view AName, rtl::TDateTime AValue);

 private:
  friend class TrpXMLDocument;
  friend class TrpXMLTextReader;

  // -1 when there is no attribute of that name.
  int PropIndex(std::string_view AName) const;
  const TrpXMLProp* FindProp(std::string_view AName) const;
  // Exchanges name, attributes and children with AOther; the parents of the two stay.
  void SwapContent(TrpXMLItem& AOther);

  std::string FName;
  TrpXMLItem* FParent = nullptr;
  std::vector<TrpXMLProp> FProps;
  std::vector<std::unique_ptr<TrpXMLItem>> FItems;
};

// A document of one root element. Loading is all or nothing: a failed load raises and leaves the
// document as it was. The root item stays the same object across loads.
class TrpXMLDocument {
 public:
  TrpXMLDocument();
  TrpXMLDocument(const TrpXMLDocument&) = delete;
  TrpXMLDocument& operator=(const TrpXMLDocument&) = delete;

  TrpXMLItem& Root() { return *FRoot; }
  const TrpXMLItem& Root() const { return *FRoot; }
  // Off: nothing between elements. On: CR LF after every element, 2 blanks of indent per level.
  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool AValue) { FAutoIndent = AValue; }

  // Writes the whole document as UTF-8 at AStream's position; raises EXMLError on an invalid name.
  void SaveToStream(rtl::TStream& AStream) const;
  // Reads from AStream's position to its end. Raises EXMLError on malformed text.
  void LoadFromStream(rtl::TStream& AStream);
  std::string SaveToString() const;
  void LoadFromString(std::string_view AText);
  // Writes the whole file or nothing.
  void SaveToFile(const std::string& AFileName) const;
  // Raises rtl::EFOpenError when the file cannot be opened.
  void LoadFromFile(const std::string& AFileName);

 private:
  std::unique_ptr<TrpXMLItem> FRoot;
  bool FAutoIndent = false;
};

// The version written to the head element of every engine XML form.
constexpr int rpXMLFormVersion = 2;

// Stamps the head element of an engine XML form: "version" = 2 and "timestamp" = ATimestamp, a text
// that no reader interprets.
void rpStampHead(TrpXMLItem& AHead, std::string_view ATimestamp);
// Stamps with the current local date and time in ASettings' regional form.
void rpStampHead(TrpXMLItem& AHead, const rtl::TFormatSettings& ASettings);
