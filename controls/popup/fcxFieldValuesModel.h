// The value list of a field popup: one row per unique value of a slice field in the field's
// order, with the check state the user is editing (a copy; the field's filter changes only when
// ApplyTo is called), the caption the field shows, whether the value is still available under the
// other fields' filters, and the search that narrows the rows. A field with groups lists each
// group as a header row followed by its members, then the values outside every group, as the
// axis orders them. Sized for fields of 10^5 and more values: the rows are plain arrays and
// captions are read from the field only for the rows a view paints (or once, at the first search).
// The model refers to its field, which must outlive it.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TfcxRanges;
class TfcxSliceField;

class TfcxFieldValuesModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Extra data roles besides Qt::DisplayRole, Qt::CheckStateRole and Qt::ForegroundRole.
  enum TRole {
    // The unique-value index of a value row; -1 for a group header.
    UVIndexRole = Qt::UserRole + 1,
    // The group index of a header or member row; -1 outside every group (a view indents the
    // members under their header).
    GroupRole,
    // The value is available (Boolean); a header is available when one of its members is.
    AvailableRole,
  };

  // Reads the field's values, captions order, groups, availability and current filter state.
  explicit TfcxFieldValuesModel(TfcxSliceField& AField, QObject* AParent = nullptr);

  // ---- QAbstractListModel ----
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  // Qt::CheckStateRole toggles the row as ToggleRow does; other roles are refused.
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

  // ---- what the popup shows ----
  // Unique values of the field (the "m" of "n of m").
  int ValueCount() const { return static_cast<int>(FChecked.size()); }
  // Values checked, visible or not (the "n").
  int CheckedCount() const { return FCheckedCount; }
  // Rows shown after the search and the availability filter.
  int VisibleCount() const { return static_cast<int>(FVisible.size()); }
  // The caption of unique value AUVIndex as the field shows it (the null value by its caption).
  QString Caption(int AUVIndex) const;
  bool IsChecked(int AUVIndex) const { return FChecked[AUVIndex] != 0; }
  bool IsAvailable(int AUVIndex) const { return FAvailable[AUVIndex] != 0; }

  // ---- narrowing ----
  // Shows the rows whose caption contains AText, ignoring case (a group header stays when its
  // caption or one of its members matches, and brings its matching members); empty shows all.
  void SetSearchText(const QString& AText);
  const QString& SearchText() const { return FSearch; }
  // Hides the values that other fields' filters leave without records.
  void SetOnlyAvailable(bool AValue);
  bool OnlyAvailable() const { return FOnlyAvailable; }

  // ---- editing the check states ----
  // Single-value mode: exactly one value, or one group, is checked; checking a value or a group's
  // header unchecks the rest, a checked value cannot be unchecked, and the "visible rows" and
  // condition commands below do nothing. Switching it on keeps the first checked value (the first
  // value when none is).
  void SetSingleValue(bool AValue);
  bool SingleValue() const { return FSingle; }
  // A value row flips its value; a header row checks all its visible members unless all of them
  // are checked already, then unchecks them. Requires 0 <= ARow < VisibleCount().
  void ToggleRow(int ARow);
  // Checks (AValue) or unchecks every value of the visible rows.
  void SetVisibleChecked(bool AValue);
  // Flips every value of the visible rows.
  void InvertVisible();
  // Checks exactly the values, shown or not, that ARanges matches (TfcxRanges::Match of each
  // value); the null value meets no condition. Nothing in single-value mode.
  void CheckMatching(const TfcxRanges& ARanges);

  // ---- applying ----
  // Writes the check states into the field's value filter: a value passes when checked. In
  // single-value mode the filter becomes a single-value filter of the checked value, or a set
  // filter of the checked group's values (the field's group single index); otherwise a set
  // filter. Values whose state does not change are not touched; the caller brackets the
  // changes (a field filter transaction) so that the slice recomputes once.
  void ApplyTo(TfcxSliceField& AField) const;
  // The check states differ from the field's filter.
  bool Modified() const;

 signals:
  // Any check state changed (also by a command acting on many rows).
  void CheckedChanged();

 private:
  // One row of the full list: a value (FUVIndex >= 0), or the header of group FGroup.
  struct TEntry {
    int32_t FUVIndex;
    int32_t FGroup;
  };

  void BuildEntries();
  // Refills FVisible from the search and the availability filter; ANarrowing: testing only the
  // rows shown now, for a search that contains the previous one.
  void Refilter(bool ANarrowing);
  // The values a row stands for: itself, or a header's visible members.
  template <class F>
  void ForValuesOfRow(int AVisibleRow, F&& AVisit) const;
  void SetValue(int AUVIndex, bool AValue);
  Qt::CheckState HeaderState(int AVisibleRow) const;
  // Makes the caption cache FCaptions complete (for the search).
  void LoadCaptions() const;
  // All rows changed their check state.
  void NotifyAllChecks();

  TfcxSliceField& FField;
  std::vector<TEntry> FEntries;
  // Per group: its header's position in FEntries and its caption.
  std::vector<int32_t> FGroupEntry;
  QStringList FGroupCaptions;
  std::vector<uint8_t> FChecked;
  std::vector<uint8_t> FAvailable;
  int FCheckedCount = 0;
  // Positions in FEntries of the rows shown, in order.
  std::vector<int32_t> FVisible;
  mutable QStringList FCaptions;
  QString FSearch;
  bool FOnlyAvailable = false;
  bool FSingle = false;
  // The group checked in single-value mode; -1 for a single value.
  int FSingleGroup = -1;
};
