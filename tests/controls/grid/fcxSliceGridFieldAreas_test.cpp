/*
 * Checks how fields are dragged between the page, column and row areas of the grid. One test
 * performs moves and compares the order of all buttons afterwards, written as one line of text.
 * The other maps points in the window to an area and a place within it, without moving anything.
 * Both use the same way of counting places, so a place found for a point is one that a move can
 * take.
 */
#include "controls/grid/fcxSliceGridFieldAreas.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/controls/grid/fcxGridTestSlice.h"

namespace {

// The captions of each area's buttons, in order: "page[..] cols[..] rows[..]".
std::string Areas(const TfcxSliceGridFieldAreas& AAreas) {
  // The button list holds the buttons of all areas together, so it is gone through once per area.
  // Buttons of other areas, such as those of single measures, are left out of the text.
  std::string LText;
  for (const auto& [LArea, LName] : {std::pair{TfcxGridZone::PageArea, "page"},
                                     std::pair{TfcxGridZone::ColumnArea, "cols"},
                                     std::pair{TfcxGridZone::RowArea, "rows"}}) {
    std::string LList;
    for (const TfcxGridFieldButton& B : AAreas.Buttons())
      if (B.Area == LArea) LList += (LList.empty() ? "" : " ") + B.Caption.toStdString();
    LText += (LText.empty() ? "" : " ") + std::string(LName) + "[" + LList + "]";
  }
  return LText;
}

// A drop place counts the measures button among the others; the move puts the field (or the
// measures) exactly there, within an area as between areas.
TEST(fcxSliceGridFieldAreasTest, MovesPutTheFieldAtTheDropPlace) {
  // Places are counted with the dragged button still in its area. In rows[region product], region
  // to place 2 lands behind product, while place 1 is its own far side and changes nothing, though
  // Move still returns true. The last two cases are refused: Qty is a single measure, not a field,
  // and Data is not a field area. Their After text is the starting state.
  const struct {
    const char* Button;
    TfcxGridZone Area;
    int Place;
    bool Moved;
    const char* After;
  } LCases[] = {
      {"product", TfcxGridZone::ColumnArea, 0, true, "page[] cols[product year Measures] rows[region]"},
      {"product", TfcxGridZone::ColumnArea, 1, true, "page[] cols[year product Measures] rows[region]"},
      {"product", TfcxGridZone::ColumnArea, 2, true, "page[] cols[year Measures product] rows[region]"},
      {"region", TfcxGridZone::RowArea, 2, true, "page[] cols[year Measures] rows[product region]"},
      {"product", TfcxGridZone::RowArea, 0, true, "page[] cols[year Measures] rows[product region]"},
      {"region", TfcxGridZone::RowArea, 1, true, "page[] cols[year Measures] rows[region product]"},
      {"Measures", TfcxGridZone::RowArea, 1, true, "page[] cols[year] rows[region Measures product]"},
      {"Measures", TfcxGridZone::ColumnArea, 0, true, "page[] cols[Measures year] rows[region product]"},
      {"year", TfcxGridZone::PageArea, 0, true, "page[year] cols[Measures] rows[region product]"},
      {"Qty", TfcxGridZone::ColumnArea, 0, false, "page[] cols[year Measures] rows[region product]"},
      {"year", TfcxGridZone::Data, 0, false, "page[] cols[year Measures] rows[region product]"},
  };
  for (const auto& C : LCases) {
    // Each case gets a new slice and grid, since a move changes the areas and the next case
    // expects the starting order.
    TfcxGridTestSlice T;
    SCOPED_TRACE(std::string(C.Button) + " to " + std::to_string(int(C.Area)) + "/" +
                 std::to_string(C.Place));
    ASSERT_EQ(Areas(T.Grid.FieldAreas()), "page[] cols[year Measures] rows[region product]");
    // Copied, not kept as a pointer into the button list, because the move changes the areas that
    // list describes.
    const TfcxGridFieldButton LButton = *T.Button(C.Button);
    const bool LMoved = T.Grid.FieldAreas().Move(LButton, C.Area, C.Place);
    EXPECT_EQ(LMoved, C.Moved);
    EXPECT_EQ(Areas(T.Grid.FieldAreas()), C.After);
  }
}

// Drop places follow the button centres; the headers drop into their axis's field area.
TEST(fcxSliceGridFieldAreasTest, DropPlaces) {
  TfcxGridTestSlice T;
  const TfcxSliceGridFieldAreas& A = T.Grid.FieldAreas();
  const TfcxSliceGridLayout& L = T.Grid.Layout();
  // The button year is first in the column area, so a point left of its centre means place 0 and
  // one right of it place 1. Past the Measures button the place is 2, the end of the area.
  const QRect LYear = T.Button("year")->Rect;
  const struct {
    QPoint Point;
    bool Found;
    TfcxGridZone Area;
    int Place;
  } LCases[] = {
      {QPoint(LYear.left() + 1, LYear.center().y()), true, TfcxGridZone::ColumnArea, 0},
      {QPoint(LYear.right() - 1, LYear.center().y()), true, TfcxGridZone::ColumnArea, 1},
      {QPoint(L.ColumnAreaRect().right() - 1, LYear.center().y()), true, TfcxGridZone::ColumnArea, 2},
      {L.XHeaderRect().center(), true, TfcxGridZone::ColumnArea, 2},
      {L.YHeaderRect().topLeft() + QPoint(2, 2), true, TfcxGridZone::RowArea, 0},
      {L.PageAreaRect().center(), true, TfcxGridZone::PageArea, 0},
      {L.DataRect().center(), false, TfcxGridZone::None, 0},
      {L.MeasureAreaRect().center(), false, TfcxGridZone::None, 0},
  };
  for (const auto& C : LCases) {
    TfcxGridZone LArea = TfcxGridZone::None;
    // Starts at -1, which no case expects, so a place that was never set can't pass as 0.
    int LPlace = -1;
    SCOPED_TRACE(std::to_string(C.Point.x()) + "," + std::to_string(C.Point.y()));
    ASSERT_EQ(A.DropPlace(C.Point, LArea, LPlace), C.Found);
    // Area and place are compared only when a drop is possible; for a refused point the expected
    // values in the table aren't used.
    if (!C.Found) continue;
    EXPECT_EQ(LArea, C.Area);
    EXPECT_EQ(LPlace, C.Place);
    // Wherever a drop is allowed there must be a visible mark for it, also in the empty page area.
    EXPECT_FALSE(A.DropMark(LArea, LPlace).isEmpty());
  }
}

}  // namespace
