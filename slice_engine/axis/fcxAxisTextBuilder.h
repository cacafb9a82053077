// The header text of a range of an axis's visible positions as tab-separated lines: the column
// axis writes one line per header level (pieces appended), the row axis one line per grid row
// (pieces prepended, so the outer levels end up on the left). A header cell is handed over with
// the header levels and positions it spans, Cell and SizeCell counted from the first position of
// the range, and a node's cell after the cells of its children. The builders own their lines and
// refer to the axis they write.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"

class TfcxAxisContainer;

class TCustomAxisTextBuilder {
 public:
  // Headers of the positions AStartCell..AStopCell; ACloneHeaders repeats the caption of a
  // spanning header on every line it spans.
  TCustomAxisTextBuilder(const TfcxAxisContainer& AAxisContainer, int AStartCell, int AStopCell,
                         bool ACloneHeaders)
      : FAxisContainer(AAxisContainer),
        FStartCell(AStartCell),
        FStopCell(AStopCell),
        FCloneHeaders(ACloneHeaders) {}
  virtual ~TCustomAxisTextBuilder() = default;
  TCustomAxisTextBuilder(const TCustomAxisTextBuilder&) = delete;
  TCustomAxisTextBuilder& operator=(const TCustomAxisTextBuilder&) = delete;

  // Takes one header cell; true when the range is done.
  virtual bool DrawCell(int ALevel, int ASizeLevel, int ACell, int ASizeCell,
                        const TfcxString& AText) = 0;
  // Every header cell of the range from level 0 to the last visible level, each line without its
  // trailing tab.
  std::vector<TfcxString> BuildText();

 protected:
  // Adds empty lines until line AIndex exists.
  TfcxString& Line(int AIndex);

  const TfcxAxisContainer& FAxisContainer;
  int FStartCell;
  int FStopCell;
  std::vector<TfcxString> FPlainText;
  bool FCloneHeaders;
};

// Lines are header levels.
class TXAxisPlainTextBuilder : public TCustomAxisTextBuilder {
 public:
  using TCustomAxisTextBuilder::TCustomAxisTextBuilder;
  bool DrawCell(int ALevel, int ASizeLevel, int ACell, int ASizeCell,
                const TfcxString& AText) override;
};

// Lines are the grid rows of the range.
class TYAxisPlainTextBuilder : public TCustomAxisTextBuilder {
 public:
  using TCustomAxisTextBuilder::TCustomAxisTextBuilder;
  bool DrawCell(int ALevel, int ASizeLevel, int ACell, int ASizeCell,
                const TfcxString& AText) override;
};

// The header cells of the visible positions AStartCell..AStopCell (clipped to the range) at the
// visible header levels, in the order the builders take them: by last position, and at one
// position the deeper level first. A node's cell spans its lines, its total line included; a total
// line's own cell starts one level below its node, a collapsed node's cell at its level, and both
// reach down to the measures level or the last level.
using TfcxHeaderCellProc = std::function<void(int ALevel, int ASizeLevel, int ACell,
                                              int ASizeCell, const TfcxString& AText)>;
void fcxForEachHeaderCell(const TfcxAxisContainer& AAxis, int AStartCell, int AStopCell,
                          const TfcxHeaderCellProc& ADraw);
