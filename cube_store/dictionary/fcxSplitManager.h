// The split manager of a dictionary: the date and time parts and the attributes that hang off its
// values. Declared here are the calls the dictionary makes, at the points where it makes them; as
// long as splits and attributes are not built they change nothing and know no attribute.
// Attribute link arrays are per-value arrays registered with the dictionary, which inserts,
// deletes, resizes and reorders them itself.
#pragma once

#include <string>

class TfcxBaseUniqueValues;

class TfcxSplitManager {
 public:
  explicit TfcxSplitManager(TfcxBaseUniqueValues& AUniqueValues);
  TfcxSplitManager(const TfcxSplitManager&) = delete;
  TfcxSplitManager& operator=(const TfcxSplitManager&) = delete;

  TfcxBaseUniqueValues& UniqueValues() const { return FUniqueValues; }

  // The dictionary starts or stops loading: the master-source attributes do the same.
  void SetLoading(bool ALoading);
  // A new entry was appended at APosition while loading: links of the master-source attributes
  // from the current row.
  void EntryAddedLoading(int APosition);
  // The first-step sort reordered the entries (and the registered link arrays).
  void SortedFirstStep();
  // The dictionary renumbered its entries: the master-source attribute dictionaries follow.
  void IndexSet();
  // A value was inserted after loading at APosition (the registered arrays are already shifted):
  // its part values and computed attribute links.
  void ValueInserted(int APosition);
  // The dictionary trimmed its capacity: the attribute dictionaries trim theirs.
  void Recapacity();
  // The groups of every part and attribute are switched off.
  void ClearGroups();

  // The position of the attribute named AName (case ignored), or -1.
  int FindAttribute(const std::string& AName) const;
  // The Index of the entry of attribute AAttribute linked to the value at APosition, or -1.
  int AttributeUVIndex(int AAttribute, int APosition) const;
  // The caption of that entry, by the attribute dictionary.
  std::string AttributeCaption(int AAttribute, int APosition) const;

 private:
  TfcxBaseUniqueValues& FUniqueValues;
};
