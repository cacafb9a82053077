// The header text of a range of an axis's visible positions as tab-separated lines: the column
// axis writes one line per header level (pieces appended), the row axis one line per grid row
// (pieces prepended, so the outer levels end up on the left). The builders take the header cells
// from the axis traversal, which hands a node's cell over after the cells of its children. They
// own their lines and refer to the axis they write.
#pragma once

#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/axis/fcxAxisTraversal.h"

class TCustomAxisTextBuilder {
 public:
  // Headers of the positions AStartCell..AStopCell (clipped to the axis); ACloneHeaders repeats
  // the caption of a spanning header on every line it spans.
  TCustomAxisTextBuilder(TfcxAxisContainer& AAxisContainer, int AStartCell, int AStopCell,
                         bool ACloneHeaders);
  virtual ~TCustomAxisTextBuilder() = default;
  TCustomAxisTextBuilder(const TCustomAxisTextBuilder&) = delete;
  TCustomAxisTextBuilder& operator=(const TCustomAxisTextBuilder&) = delete;

  // Takes one header cell of the traversal; true once the range is done.
  virtual bool DrawCell(TfcxAxisContainer* ASender, const TfcxSliceDrawHeader& ARec) = 0;
  // Every header cell of the range from level 0 to the last visible level, each line without its
  // trailing tab.
  std::vector<TfcxString> BuildText();

 protected:
  // Adds empty lines until line AIndex exists.
  TfcxString& Line(int AIndex);
  // The positions of ARect inside the range, counted from its first position; false when it
  // lies outside.
  bool Clip(const TfcxCellRect& ARect, int& AFirst, int& ALast) const;
  // The header levels of ARect that are visible.
  int VisibleLevels(const TfcxCellRect& ARect) const;
  // A cell of the outermost level reaching the last position ends the range: every cell that
  // covers a position of it has been handed over by then.
  bool Done(const TfcxSliceDrawHeader& ARec) const;

  TfcxAxisContainer& FAxisContainer;
  int FStartCell;
  int FStopCell;
  std::vector<TfcxString> FPlainText;
  bool FCloneHeaders;
};

// Lines are header levels.
class TXAxisPlainTextBuilder : public TCustomAxisTextBuilder {
 public:
  using TCustomAxisTextBuilder::TCustomAxisTextBuilder;
  bool DrawCell(TfcxAxisContainer* ASender, const TfcxSliceDrawHeader& ARec) override;
};

// Lines are the grid rows of the range.
class TYAxisPlainTextBuilder : public TCustomAxisTextBuilder {
 public:
  using TCustomAxisTextBuilder::TCustomAxisTextBuilder;
  bool DrawCell(TfcxAxisContainer* ASender, const TfcxSliceDrawHeader& ARec) override;
};
