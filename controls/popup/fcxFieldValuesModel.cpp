/*
 * Keeps an editable copy of a slice field's value filter and presents it as checkable list rows.
 * The full list FEntries is built once. FVisible holds positions in it for the rows shown, while
 * check and availability states are stored by unique-value index, so a hidden value keeps its
 * state. Search and availability changes rebuild only FVisible; edits change only the check states
 * and their running count, then emit dataChanged and CheckedChanged. The field's filter is read at
 * construction and again by Modified, and is written by ApplyTo alone.
 */
#include "controls/popup/fcxFieldValuesModel.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <algorithm>

#include "cube_store/filter/fcxRange.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/slice/fcxSliceField.h"

TfcxFieldValuesModel::TfcxFieldValuesModel(TfcxSliceField& AField, QObject* AParent)
    : QAbstractListModel(AParent), FField(AField) {
  // The size taken here is ValueCount() for the model's whole life; a negative count must not
  // reach resize, which would read it as a huge unsigned size.
  const int LCount = std::max(0, FField.UVCount());
  FChecked.resize(LCount);
  FAvailable.resize(LCount);
  // A single-value filter answers for the one value it lets through, so the states are read the
  // same way for both filter types.
  for (int I = 0; I < LCount; ++I) {
    FChecked[I] = FField.GetUVFilterOf(I) ? 1 : 0;
    FAvailable[I] = FField.GetUVAvailable(I) ? 1 : 0;
    FCheckedCount += FChecked[I];
  }
  // A group chosen in single-value mode is applied as a set filter, so it comes back here as an
  // ordinary set; FSingleGroup starts at -1 either way.
  FSingle = FField.UVFilterType() == uvft_Single;
  BuildEntries();
  Refilter(false);
}

void TfcxFieldValuesModel::BuildEntries() {
  FEntries.clear();
  FEntries.reserve(FChecked.size() + static_cast<size_t>(std::max(0, FField.GroupCount())));
  if (FField.HasGroups()) {
    // Groups first, then the values outside them: the order of a grouped axis level.
    const int LGroups = FField.GroupCount();
    // Indexed by group index, not by display order; -1 stays for a group that no order position
    // names.
    FGroupEntry.assign(LGroups, -1);
    FGroupCaptions.clear();
    for (int G = 0; G < LGroups; ++G)
      FGroupCaptions << QString::fromStdString(FField.GetGroupCaption(G));
    // With group 1 ordered first and holding values 4 and 2, the entries begin {-1,1}, {4,1},
    // {2,1}. Members directly follow their header, which ForValuesOfRow, Refilter and ToggleRow
    // rely on.
    for (int O = 0; O < LGroups; ++O) {
      const int LGroup = FField.GetGroupIndexByOrder(O);
      if (LGroup < 0 || LGroup >= LGroups) continue;
      FGroupEntry[LGroup] = static_cast<int32_t>(FEntries.size());
      FEntries.push_back({-1, LGroup});
      for (int M = 0; M < FField.GetGroupUVCount(LGroup); ++M) {
        const int LIndex = FField.GetGroupUVIndexByOrder(LGroup, M);
        // Indexes outside the model's range are dropped here, so the state arrays can later be
        // indexed by an entry's FUVIndex without another check.
        if (LIndex >= 0 && LIndex < ValueCount()) FEntries.push_back({LIndex, LGroup});
      }
    }
    for (int O = 0; O < FField.GetNonGroupUVCount(); ++O) {
      const int LIndex = FField.GetNonGroupUVIndexByOrder(O);
      if (LIndex >= 0 && LIndex < ValueCount()) FEntries.push_back({LIndex, -1});
    }
  } else {
    for (int O = 0; O < ValueCount(); ++O) {
      const int LIndex = FField.GetUVIndexByOrder(O);
      if (LIndex >= 0 && LIndex < ValueCount()) FEntries.push_back({LIndex, -1});
    }
  }
}

void TfcxFieldValuesModel::LoadCaptions() const {
  // The cache is either complete or unused: its size serves as the flag, and later searches return
  // here at once.
  if (FCaptions.size() == ValueCount()) return;
  FCaptions.clear();
  FCaptions.reserve(ValueCount());
  for (int I = 0; I < ValueCount(); ++I)
    FCaptions << QString::fromStdString(FField.GetUVCaption(I));
}

// Reads a single caption from the field while the cache is incomplete and does not store it, so
// painting a few rows never loads the whole list. An index out of range gives an empty text.
QString TfcxFieldValuesModel::Caption(int AUVIndex) const {
  if (AUVIndex < 0 || AUVIndex >= ValueCount()) return {};
  if (FCaptions.size() == ValueCount()) return FCaptions[AUVIndex];
  return QString::fromStdString(FField.GetUVCaption(AUVIndex));
}

void TfcxFieldValuesModel::Refilter(bool ANarrowing) {
  beginResetModel();
  // A narrower search can only keep rows the wider one showed: a value matching it matched
  // before, and so did the header that brings its members. Typing on thus tests fewer rows.
  std::vector<int32_t> LCandidates;
  // FVisible is both the source and the target of a narrowing pass, so the old rows are moved out
  // before it is refilled.
  if (ANarrowing) LCandidates.swap(FVisible);
  const size_t LCount = ANarrowing ? LCandidates.size() : FEntries.size();
  FVisible.clear();
  const bool LSearching = !FSearch.isEmpty();
  if (LSearching) LoadCaptions();
  auto ValueShown = [&](int AUVIndex) {
    if (FOnlyAvailable && FAvailable[AUVIndex] == 0) return false;
    return !LSearching || FCaptions[AUVIndex].contains(FSearch, Qt::CaseInsensitive);
  };
  // A header shows with its matching members (all of them when its own caption matches); a
  // header left without members goes.
  int LHeaderRow = -1;
  bool LHeaderMatches = false;
  auto CloseGroup = [&] {
    // A header is pushed before its members are tested. If it is still the last row when its group
    // ends, no member followed it and it is taken back.
    if (LHeaderRow >= 0 && static_cast<int>(FVisible.size()) == LHeaderRow + 1) FVisible.pop_back();
    LHeaderRow = -1;
  };
  for (size_t C = 0; C < LCount; ++C) {
    const size_t E = ANarrowing ? static_cast<size_t>(LCandidates[C]) : C;
    const TEntry& LEntry = FEntries[E];
    if (LEntry.FUVIndex < 0) {
      CloseGroup();
      LHeaderMatches =
          LSearching && FGroupCaptions[LEntry.FGroup].contains(FSearch, Qt::CaseInsensitive);
      LHeaderRow = static_cast<int>(FVisible.size());
      FVisible.push_back(static_cast<int32_t>(E));
      continue;
    }
    // Must come before the value is pushed: otherwise an empty header above it would no longer be
    // the last row and would stay, seeming to own a value outside its group.
    if (LEntry.FGroup < 0) CloseGroup();
    // LHeaderMatches keeps its value after a group closes, so it counts only while LHeaderRow
    // names an open header.
    const bool LShown = LHeaderRow >= 0 && LHeaderMatches
                            ? !FOnlyAvailable || FAvailable[LEntry.FUVIndex] != 0
                            : ValueShown(LEntry.FUVIndex);
    if (LShown) FVisible.push_back(static_cast<int32_t>(E));
  }
  // The last group has no later entry to close it.
  CloseGroup();
  endResetModel();
}

void TfcxFieldValuesModel::SetSearchText(const QString& AText) {
  if (AText == FSearch) return;
  // Going from "an" to "ban" narrows, since a caption with "ban" also contains "an"; going back to
  // "an" has to test the full list again.
  const bool LNarrowing = !FSearch.isEmpty() && AText.contains(FSearch, Qt::CaseInsensitive);
  FSearch = AText;
  Refilter(LNarrowing);
}

void TfcxFieldValuesModel::SetOnlyAvailable(bool AValue) {
  if (AValue == FOnlyAvailable) return;
  FOnlyAvailable = AValue;
  // Always a full pass, because switching the filter off brings back rows that FVisible no longer
  // holds.
  Refilter(false);
}

int TfcxFieldValuesModel::rowCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : VisibleCount();
}

// A header's members are the rows below it up to the next header or another group. Only shown rows
// are visited, so the header's check state, availability and toggling all follow the current
// search.
template <class F>
void TfcxFieldValuesModel::ForValuesOfRow(int AVisibleRow, F&& AVisit) const {
  const TEntry& LEntry = FEntries[FVisible[AVisibleRow]];
  if (LEntry.FUVIndex >= 0) {
    AVisit(LEntry.FUVIndex);
    return;
  }
  for (int R = AVisibleRow + 1; R < VisibleCount(); ++R) {
    const TEntry& LMember = FEntries[FVisible[R]];
    if (LMember.FUVIndex < 0 || LMember.FGroup != LEntry.FGroup) break;
    AVisit(LMember.FUVIndex);
  }
}

// With 2 of 3 shown members checked the header is partial; if a search leaves just those 2, it
// reads as checked.
Qt::CheckState TfcxFieldValuesModel::HeaderState(int AVisibleRow) const {
  int LChecked = 0, LAll = 0;
  ForValuesOfRow(AVisibleRow, [&](int AUVIndex) {
    ++LAll;
    LChecked += FChecked[AUVIndex];
  });
  if (LChecked == 0) return Qt::Unchecked;
  return LChecked == LAll ? Qt::Checked : Qt::PartiallyChecked;
}

QVariant TfcxFieldValuesModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid() || AIndex.row() < 0 || AIndex.row() >= VisibleCount()) return {};
  const int LRow = AIndex.row();
  const TEntry& LEntry = FEntries[FVisible[LRow]];
  const bool LHeader = LEntry.FUVIndex < 0;
  switch (ARole) {
    case Qt::DisplayRole:
      return LHeader ? FGroupCaptions[LEntry.FGroup] : Caption(LEntry.FUVIndex);
    case Qt::CheckStateRole:
      // In single-value mode a header is checked only when its group was chosen as a whole; one
      // checked member does not make it partial.
      if (LHeader && FSingle) return LEntry.FGroup == FSingleGroup ? Qt::Checked : Qt::Unchecked;
      if (LHeader) return HeaderState(LRow);
      return FChecked[LEntry.FUVIndex] != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole:
      if (LHeader) {
        QFont LFont = QApplication::font();
        LFont.setBold(true);
        return LFont;
      }
      return {};
    case Qt::ForegroundRole:
      if (!data(AIndex, AvailableRole).toBool())
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      return {};
    case Qt::ToolTipRole:
      return LHeader ? QVariant() : QVariant(Caption(LEntry.FUVIndex));
    case UVIndexRole:
      return LEntry.FUVIndex;
    case GroupRole:
      return LEntry.FGroup;
    case AvailableRole: {
      bool LAvailable = false;
      ForValuesOfRow(LRow, [&](int AUVIndex) { LAvailable = LAvailable || FAvailable[AUVIndex]; });
      return LAvailable;
    }
    default:
      return {};
  }
}

// The passed value is ignored: each accepted call flips the row.
bool TfcxFieldValuesModel::setData(const QModelIndex& AIndex, const QVariant&, int ARole) {
  if (ARole != Qt::CheckStateRole || !AIndex.isValid() || AIndex.row() >= VisibleCount())
    return false;
  ToggleRow(AIndex.row());
  return true;
}

Qt::ItemFlags TfcxFieldValuesModel::flags(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return Qt::NoItemFlags;
  // Not ItemIsUserCheckable: the popup's view toggles a row on a click anywhere in it, so the
  // delegate must not toggle the indicator a second time.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Keeps FCheckedCount in step with FChecked; the early return stops a repeated state from being
// counted twice. It emits nothing, so callers notify once after their loop.
void TfcxFieldValuesModel::SetValue(int AUVIndex, bool AValue) {
  const uint8_t LValue = AValue ? 1 : 0;
  if (FChecked[AUVIndex] == LValue) return;
  FChecked[AUVIndex] = LValue;
  FCheckedCount += AValue ? 1 : -1;
}

void TfcxFieldValuesModel::NotifyAllChecks() {
  // Without rows there is no valid index range to report, but the count may still have changed
  // through hidden values, so CheckedChanged is emitted regardless.
  if (VisibleCount() > 0)
    emit dataChanged(index(0), index(VisibleCount() - 1), {Qt::CheckStateRole});
  emit CheckedChanged();
}

void TfcxFieldValuesModel::ToggleRow(int ARow) {
  if (ARow < 0 || ARow >= VisibleCount()) return;
  const TEntry& LEntry = FEntries[FVisible[ARow]];
  if (FSingle) {
    if (LEntry.FUVIndex < 0) {
      if (LEntry.FGroup == FSingleGroup) return;
      // Clearing both the states and the count first lets SetValue count the group's members up
      // from 0.
      std::fill(FChecked.begin(), FChecked.end(), 0);
      FCheckedCount = 0;
      // The whole group, whatever the search shows of it.
      for (size_t E = FGroupEntry[LEntry.FGroup] + 1;
           E < FEntries.size() && FEntries[E].FUVIndex >= 0 && FEntries[E].FGroup == LEntry.FGroup;
           ++E)
        SetValue(FEntries[E].FUVIndex, true);
      FSingleGroup = LEntry.FGroup;
    } else {
      // A checked value is left alone only when it is the single choice. While a whole group is
      // chosen its members are checked too, and clicking one narrows the choice to that value.
      if (FSingleGroup < 0 && FChecked[LEntry.FUVIndex] != 0) return;
      std::fill(FChecked.begin(), FChecked.end(), 0);
      FChecked[LEntry.FUVIndex] = 1;
      FCheckedCount = 1;
      FSingleGroup = -1;
    }
    NotifyAllChecks();
    return;
  }
  if (LEntry.FUVIndex >= 0) {
    SetValue(LEntry.FUVIndex, FChecked[LEntry.FUVIndex] == 0);
    // The row and its group's header, whose tri-state follows the members.
    emit dataChanged(index(ARow), index(ARow), {Qt::CheckStateRole});
    if (LEntry.FGroup >= 0) {
      for (int R = ARow - 1; R >= 0; --R)
        if (FEntries[FVisible[R]].FUVIndex < 0) {
          emit dataChanged(index(R), index(R), {Qt::CheckStateRole});
          break;
        }
    }
    emit CheckedChanged();
    return;
  }
  // Decided once before the loop, since the state changes as members are set. A header with 2 of 3
  // members checked checks the third; the next toggle clears all three.
  const bool LCheck = HeaderState(ARow) != Qt::Checked;
  ForValuesOfRow(ARow, [&](int AUVIndex) { SetValue(AUVIndex, LCheck); });
  NotifyAllChecks();
}

void TfcxFieldValuesModel::SetVisibleChecked(bool AValue) {
  if (FSingle) return;
  for (int32_t E : FVisible)
    if (FEntries[E].FUVIndex >= 0) SetValue(FEntries[E].FUVIndex, AValue);
  NotifyAllChecks();
}

// Header rows are skipped: flipping members through their header as well as by their own rows
// would restore the old state.
void TfcxFieldValuesModel::InvertVisible() {
  if (FSingle) return;
  for (int32_t E : FVisible)
    if (FEntries[E].FUVIndex >= 0)
      SetValue(FEntries[E].FUVIndex, FChecked[FEntries[E].FUVIndex] == 0);
  NotifyAllChecks();
}

void TfcxFieldValuesModel::CheckMatching(const TfcxRanges& ARanges) {
  if (FSingle) return;
  for (int I = 0; I < ValueCount(); ++I) {
    // A range reads null as 0 or as an empty text; a condition on values is not about it.
    const rtl::Variant LValue = FField.GetUVValue(I);
    SetValue(I, !LValue.IsEmptyOrNull() && ARanges.Match(LValue));
  }
  NotifyAllChecks();
}

// Switching on with values 2, 5 and 7 checked keeps 2; switching off again leaves only 2 checked,
// as the others are not remembered. A chosen group's members stay checked when the mode goes off.
void TfcxFieldValuesModel::SetSingleValue(bool AValue) {
  if (AValue == FSingle) return;
  FSingle = AValue;
  FSingleGroup = -1;
  if (FSingle && ValueCount() > 0) {
    const auto LFirst = std::find(FChecked.begin(), FChecked.end(), 1);
    const size_t LKeep =
        LFirst != FChecked.end() ? static_cast<size_t>(LFirst - FChecked.begin()) : 0;
    std::fill(FChecked.begin(), FChecked.end(), 0);
    FChecked[LKeep] = 1;
    FCheckedCount = 1;
  }
  NotifyAllChecks();
}

bool TfcxFieldValuesModel::Modified() const {
  // Compares the filter type ApplyTo would write with the field's own; a group choice counts as a
  // set filter.
  if ((FSingle && FSingleGroup < 0) != (FField.UVFilterType() == uvft_Single)) return true;
  for (int I = 0; I < ValueCount(); ++I)
    if ((FChecked[I] != 0) != FField.GetUVFilterOf(I)) return true;
  return false;
}

void TfcxFieldValuesModel::ApplyTo(TfcxSliceField& AField) const {
  const int LCount = std::min(ValueCount(), AField.UVCount());
  if (FSingle && FSingleGroup >= 0) {
    AField.SetUVFilterType(uvft_Set);
    AField.SetUVGroupSingleIndex(FSingleGroup);
    return;
  }
  if (FSingle) {
    const auto LFirst = std::find(FChecked.begin(), FChecked.end(), 1);
    // Nothing is checked when the field has no values, and its filter is then left as it is.
    if (LFirst == FChecked.end()) return;
    AField.SetUVFilterType(uvft_Single);
    AField.SetUVSingleIndex(static_cast<int>(LFirst - FChecked.begin()));
    return;
  }
  // Set before the loop below, so that its comparison reads set filter states and not the answers
  // of a single-value filter.
  AField.SetUVFilterType(uvft_Set);
  // Whole-field states take one step instead of one per value.
  if (FCheckedCount == LCount) {
    AField.SetAllFilter();
    return;
  }
  if (FCheckedCount == 0) {
    AField.SetNoneFilter();
    return;
  }
  for (int I = 0; I < LCount; ++I) {
    const bool LPass = FChecked[I] != 0;
    if (AField.GetUVFilterOf(I) != LPass) AField.SetUVFilterOf(I, LPass);
  }
}
