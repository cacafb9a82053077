/*
 * Compares the grid's model with the table of the chart it is attached to: texts, colour swatches
 * and the reaction to changes. The fixture draws products as series over regions, gives the chart
 * its slice and then attaches the grid to the chart that is already drawn. Cells and Swatch read
 * back through the model's headers and data, so the tests see what a view would get.
 */
#include "controls/chart/fcxChartDataGrid.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <memory>

#include "controls/chart/fcxChart.h"
#include "controls/chart/fcxChartSeriesBuilder.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/controls/chart/fcxChartTestSlice.h"

namespace {

class fcxChartDataGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TfcxChartSettings LSettings;
    LSettings.Param = {tcd_ByAxisAxis, ar_ColAxis, 1, ar_RowAxis, 1, 0};  // products by regions
    FChart->SetSettings(LSettings);
    FChart->SetSlice(&F.Slice());
    FGrid.SetChart(FChart.get());
  }
  // Row 0 holds a corner cell and the column headers; each later row starts with its vertical
  // header. LHeader refers into LRows, so it must not be used once the row loop adds elements,
  // which may move them.
  std::vector<std::vector<std::string>> Cells() {
    const QAbstractItemModel& M = *FGrid.model();
    std::vector<std::vector<std::string>> LRows;
    std::vector<std::string>& LHeader = LRows.emplace_back(1, "");
    for (int C = 0; C < M.columnCount(); ++C)
      LHeader.push_back(M.headerData(C, Qt::Horizontal).toString().toStdString());
    for (int R = 0; R < M.rowCount(); ++R) {
      std::vector<std::string>& LRow = LRows.emplace_back();
      LRow.push_back(M.headerData(R, Qt::Vertical).toString().toStdString());
      for (int C = 0; C < M.columnCount(); ++C)
        LRow.push_back(M.data(M.index(R, C)).toString().toStdString());
    }
    return LRows;
  }
  QColor Swatch(int ASection, Qt::Orientation AOrientation) {
    const QIcon LIcon = FGrid.model()->headerData(ASection, AOrientation, Qt::DecorationRole).value<QIcon>();
    // Samples the middle of a 12 by 12 pixmap. A section without an icon gives an invalid QColor,
    // which is what the isValid checks rely on.
    return LIcon.isNull() ? QColor() : LIcon.pixmap(12, 12).toImage().pixelColor(6, 6);
  }

  // Members are destroyed in reverse order: grid, chart, slice. The chart sits behind a pointer so
  // that a test can destroy it while the grid lives on.
  TfcxChartTestSlice F;
  std::unique_ptr<TfcxChart> FChart = std::make_unique<TfcxChart>();
  TfcxChartDataGrid FGrid;
};

// Series on the rows, categories on the columns; a cell without a value stays empty.
TEST_F(fcxChartDataGridTest, ShowsTheChartsTable) {
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"", "east", "north", "south"},
                                                            {"apple", "", "", "3"},
                                                            {"pear", "7", "5", ""},
                                                            {"plum", "", "1", ""}}));
  EXPECT_EQ(Swatch(1, Qt::Vertical), fcxChartColor(fcxChartSeriesColor(FChart->Settings(), 1)));
  EXPECT_FALSE(Swatch(0, Qt::Horizontal).isValid());
}

TEST_F(fcxChartDataGridTest, FollowsTheChart) {
  F.Slice().GetSliceFieldByName("region")->SetUVFilterOfValue(rtl::Variant("east"), false);
  // The chart redraws from the event loop, so without this call Cells would still read the table
  // with east in it.
  QCoreApplication::processEvents();
  EXPECT_EQ(Cells(), (std::vector<std::vector<std::string>>{{"", "north", "south"},
                                                            {"apple", "", "3"},
                                                            {"pear", "5", ""},
                                                            {"plum", "1", ""}}));
  // A pie colours its categories, and so does the grid then.
  FChart->SetSeriesType(fcst_Pie);
  EXPECT_EQ(Swatch(0, Qt::Horizontal), fcxChartColor(fcxChartSeriesColor(FChart->Settings(), 0)));
  EXPECT_FALSE(Swatch(0, Qt::Vertical).isValid());
  FGrid.SetShowColors(false);
  EXPECT_FALSE(Swatch(0, Qt::Horizontal).isValid());
  FGrid.SetShowLabels(false);
  EXPECT_TRUE(FGrid.verticalHeader()->isHidden());
  // Destroys the chart under an attached grid, which must drop its pointer and report no rows.
  FChart.reset();
  EXPECT_EQ(FGrid.Chart(), nullptr);
  EXPECT_EQ(FGrid.model()->rowCount(), 0);
}

}  // namespace
