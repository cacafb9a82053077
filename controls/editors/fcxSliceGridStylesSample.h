// A small pivot grid drawn in a set of grid styles, for the style editor's preview: a caption,
// field buttons, column and row headers, data cells, totals, grand totals, a selection and its
// active cell. It draws through the engine's canvas, so it looks as the grid's own cells do.
#pragma once

#include <optional>

#include "controls/paint/fcxSliceGridStyles.h"
#include "slice_engine/highlight/fcxCanvas.h"

// Draws the sample into ABounds.
void fcxDrawSliceGridSample(TfcxCanvas& ACanvas, const TfcxSliceGridStyles& AStyles,
                            const TfcxRect& ABounds);
// The rectangle of one cell of the sample in style AKind (the first such cell), within ABounds.
TfcxRect fcxSliceGridSampleRect(const TfcxRect& ABounds, TfcxSliceGridStyleKind AKind);
// The style of the sample cell under (AX, AY); none outside the cells.
std::optional<TfcxSliceGridStyleKind> fcxSliceGridSampleKindAt(const TfcxRect& ABounds, int AX,
                                                               int AY);
