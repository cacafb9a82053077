/*
 * Tests the chart against the slice it draws. Expected values come either from the slice's own
 * chart data, collected by fcxChartCalls, or from literals worked out from the small test slice,
 * and are compared with the chart's Data and with the Qt series it built. Setters of the chart
 * redraw at once, whereas changes of the slice only mark a redraw as pending, so tests that edit
 * the slice run the event loop or call a setter before looking. The remaining tests cover the
 * lifetime of slice and chart and the saving of settings.
 */
#include "controls/chart/fcxChart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtCharts/QChart>
#include <algorithm>
#include <cmath>
#include <memory>

#include "controls/chart/fcxChartParamEdit.h"
#include "controls/chart/fcxChartPool.h"
#include "cube_store/base/fcxError.h"
#include "platform/base/rtlStreams.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/slice/fcxChartsManager.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/controls/chart/fcxChartQtSeries.h"
#include "tests/controls/chart/fcxChartTestSlice.h"

namespace {

// The regions are the categories and the measures the series, so the count of 0 for the series
// axis means that no product level is used.
TfcxChartParam ByRegionsAndMeasures() {
  return {tcd_ByAxisMeasures, ar_ColAxis, 0, ar_RowAxis, 1, 0};
}

// Products as series against regions, for the quantity.
TfcxChartParam ProductsByRegions() { return {tcd_ByAxisAxis, ar_ColAxis, 1, ar_RowAxis, 1, 0}; }

class fcxChartTest : public ::testing::Test {
 protected:
  // The parameter is set before the slice, so the chart already has it when it gets something to
  // draw.
  void SetUp() override {
    TfcxChartSettings LSettings;
    LSettings.Param = ByRegionsAndMeasures();
    FChart.SetSettings(LSettings);
    FChart.SetSlice(&F.Slice());
  }
  // The bars the chart draws: one list of values per bar set.
  std::vector<std::vector<double>> Bars() {
    // Keeps the values and drops the categories. fcxQtSeries sorts bars by category, so position k
    // in a list is category k, also for a horizontal chart with its reversed axis.
    std::vector<std::vector<double>> LBars;
    for (const TfcxQtSeries& LSeries : fcxQtSeries(*FChart.Chart(), FChart.Data().Categories)) {
      std::vector<double>& LValues = LBars.emplace_back();
      for (const auto& [X, Y] : LSeries.Points) LValues.push_back(Y);
    }
    return LBars;
  }
  // Puts the edits into one update bracket of the slice. It does not run the event loop, so the
  // caller must still let the chart redraw.
  void Change(const std::function<void()>& AWork) {
    F.Slice().BeginUpdate();
    AWork();
    F.Slice().EndUpdate();
  }

  // The slice is declared first and therefore outlives the chart, which detaches from it when
  // destroyed.
  TfcxChartTestSlice F;
  TfcxChart FChart;
};

// A series type of the chart and the Qt series type it must produce.
struct TSeriesTypeCase {
  TfcxChartSeriesType Type;
  QAbstractSeries::SeriesType QtType;
};

class fcxChartSeriesTypeTest : public fcxChartTest,
                               public ::testing::WithParamInterface<TSeriesTypeCase> {};

// Every series type draws, point for point, what the slice's chart data hands over: regions as
// categories, one series per measure (a pie per measure, a slice per region).
TEST_P(fcxChartSeriesTypeTest, DrawsTheSlicesChartData) {
  FChart.SetSeriesType(GetParam().Type);
  // Asks the slice directly, so the expected points do not depend on the chart's own reading of
  // the data.
  const std::vector<TfcxChartCall> LCalls = fcxChartCalls(F.Slice(), ByRegionsAndMeasures());
  // One call per region, each carrying the values of both measures.
  ASSERT_EQ(LCalls.size(), 3u);
  std::vector<std::string> LCategories;
  for (const TfcxChartCall& LCall : LCalls) LCategories.push_back(LCall.Data1[0]);
  EXPECT_EQ(LCategories, (std::vector<std::string>{"east", "north", "south"}));
  std::vector<std::string> LAxis = fcxQtCategories(*FChart.Chart());
  if (GetParam().Type == fcst_HorizBar) std::reverse(LAxis.begin(), LAxis.end());  // top down
  // A pie has no category axis to compare; its categories are checked through the slice labels in
  // the points below.
  if (GetParam().Type != fcst_Pie) {
    EXPECT_EQ(LAxis, LCategories);
  }

  const std::vector<TfcxQtSeries> LSeries = fcxQtSeries(*FChart.Chart(), LCategories);
  ASSERT_EQ(LSeries.size(), LCalls[0].Data2.size());
  for (size_t M = 0; M < LSeries.size(); ++M) {
    SCOPED_TRACE(LSeries[M].Name);
    EXPECT_EQ(LSeries[M].Name, LCalls[0].Data2[M]);
    EXPECT_EQ(LSeries[M].Type, GetParam().QtType);
    TfcxQtPoints LExpected;
    // Measure M contributes the point (C, value) for each region C: for Quantity these are (0, 7),
    // (1, 6) and (2, 3). This comparison needs a value in each region, because NaN is not equal
    // even to itself.
    for (size_t C = 0; C < LCalls.size(); ++C) LExpected.emplace_back(C, LCalls[C].Values[M]);
    EXPECT_EQ(LSeries[M].Points, LExpected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, fcxChartSeriesTypeTest,
    ::testing::Values(TSeriesTypeCase{fcst_Bar, QAbstractSeries::SeriesTypeBar},
                      TSeriesTypeCase{fcst_Line, QAbstractSeries::SeriesTypeLine},
                      TSeriesTypeCase{fcst_Point, QAbstractSeries::SeriesTypeScatter},
                      TSeriesTypeCase{fcst_Area, QAbstractSeries::SeriesTypeArea},
                      TSeriesTypeCase{fcst_Pie, QAbstractSeries::SeriesTypePie},
                      TSeriesTypeCase{fcst_HorizBar, QAbstractSeries::SeriesTypeHorizontalBar}));

// An axis against the other axis: the series pass names the series, the categories pass fills
// them; a region without a product draws a zero bar and no line point.
TEST_F(fcxChartTest, AnAxisAgainstTheOtherAxis) {
  FChart.SetChartParam(ProductsByRegions());
  std::vector<std::string> LSeriesNames;
  std::vector<std::vector<double>> LExpected;
  for (const TfcxChartCall& LCall : fcxChartCalls(F.Slice(), ProductsByRegions())) {
    // A negative series index marks a call of the series pass, which only names a series. Those
    // calls must come first, since the later ones index into LExpected.
    if (LCall.Series < 0) {
      LSeriesNames.push_back(LCall.Data2[0]);
      LExpected.emplace_back();
    } else {
      LExpected[LCall.Series].push_back(std::isnan(LCall.Values[0]) ? 0 : LCall.Values[0]);
    }
  }
  EXPECT_EQ(LSeriesNames, (std::vector<std::string>{"apple", "pear", "plum"}));
  EXPECT_EQ(FChart.Data().Series, LSeriesNames);
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"east", "north", "south"}));
  EXPECT_EQ(FChart.Data().ValueTitle, "Quantity");
  EXPECT_EQ(Bars(), LExpected);
  // Repeats the check with literals, so that a mistake shared by the slice's data and the chart
  // cannot pass.
  EXPECT_EQ(Bars(), (std::vector<std::vector<double>>{{0, 0, 3}, {7, 5, 0}, {0, 1, 0}}));
  FChart.SetSeriesType(fcst_Line);
  const std::vector<TfcxQtSeries> LLines = fcxQtSeries(*FChart.Chart(), FChart.Data().Categories);
  EXPECT_EQ(LLines[0].Points, (TfcxQtPoints{{2, 3}}));
  EXPECT_EQ(LLines[1].Points, (TfcxQtPoints{{0, 7}, {1, 5}}));
}

// Paths of two levels name their categories by both captions; a count deeper than its axis
// draws at the axis's depth instead of nothing.
TEST_F(fcxChartTest, PathsAndDepths) {
  // Puts year below region on the rows. No event loop is needed here, because SetChartParam draws
  // the current state of the slice at once.
  Change([&] { F.Slice().YAxisContainer()->AddDimension(F.Slice().GetSliceFieldByName("year")); });
  TfcxChartParam LParam = ByRegionsAndMeasures();
  LParam.CategoriesFieldCount = 2;
  FChart.SetChartParam(LParam);
  EXPECT_EQ(FChart.Data().Categories,
            (std::vector<std::string>{"east / 2024", "north / 2023", "south / 2024"}));
  EXPECT_EQ(FChart.Data().CategoriesTitle, "region / year");
  // The axis has two levels, so a count of 5 is cut to 2 and the three paths remain.
  LParam.CategoriesFieldCount = 5;
  FChart.SetChartParam(LParam);
  EXPECT_EQ(FChart.Data().Categories.size(), 3u);
  // With no levels the whole axis becomes one category holding the totals: 7 + 5 + 1 + 3 = 16 for
  // the quantity.
  LParam.CategoriesFieldCount = 0;
  FChart.SetChartParam(LParam);
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"Total"}));
  EXPECT_EQ(Bars(), (std::vector<std::vector<double>>{{16}, {7.25}}));
}

// Two measures of one caption are two categories of the axis, both labelled by it.
TEST_F(fcxChartTest, RepeatedCaptionsStayApart) {
  F.Slice().MeasuresContainer()->GetMeasure(1)->SetCaption("Quantity");
  QCoreApplication::processEvents();
  FChart.SetChartParam(fcxSwappedChartAxes(ByRegionsAndMeasures()));  // measures as categories
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"Quantity", "Quantity"}));
  const std::vector<std::string> LAxis = fcxQtCategories(*FChart.Chart());
  ASSERT_EQ(LAxis.size(), 2u);
  // Qt's category axis does not accept the same label twice, so the repeat is told apart by an
  // invisible zero-width space, which is removed again for the next check.
  EXPECT_NE(LAxis[0], LAxis[1]);
  EXPECT_EQ(QString::fromStdString(LAxis[1]).remove(QChar(0x200B)).toStdString(), "Quantity");
  // The series are regions now, so the first one is east with its quantity 7 and its price 0.5.
  EXPECT_EQ(Bars()[0], (std::vector<double>{7, 0.5}));
}

// A chart over a long axis takes its first nodes and says how many there are.
TEST_F(fcxChartTest, LongAxesAreCut) {
  // The first limit is for categories, the second for series. Of three regions two are drawn and
  // one is counted as omitted, while both measures fit.
  FChart.SetLimits({2, 100});
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"east", "north"}));
  EXPECT_EQ(FChart.Data().OmittedCategories, 1);
  EXPECT_EQ(Bars(), (std::vector<std::vector<double>>{{7, 6}, {0.5, 4.5}}));
  const QList<QAbstractAxis*> LAxes = FChart.Chart()->axes(Qt::Horizontal);
  ASSERT_EQ(LAxes.size(), 1);
  EXPECT_EQ(LAxes[0]->titleText(), "region (the first 2 of 3)");
  FChart.SetLimits({1, 1});
  EXPECT_EQ(FChart.Data().Series, (std::vector<std::string>{"Quantity"}));
  EXPECT_EQ(FChart.Data().OmittedSeries, 1);
  FChart.SetChartParam(ProductsByRegions());
  EXPECT_EQ(FChart.Data().Series, (std::vector<std::string>{"apple"}));
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"east"}));
  EXPECT_EQ(FChart.Data().OmittedSeries, 2);
  EXPECT_EQ(FChart.Data().OmittedCategories, 2);
  // Apple has no sales in east. The data keeps this as NaN, although a bar chart would draw it as
  // 0.
  EXPECT_TRUE(std::isnan(FChart.Data().Value(0, 0)));
  // Omitted series are announced in the chart title, omitted categories in the title of their
  // axis.
  EXPECT_EQ(FChart.Chart()->title(), "(the first 1 of 3 series)");
  FChart.SetChartParam(fcxSwappedChartAxes(ByRegionsAndMeasures()));  // regions by measures
  EXPECT_EQ(FChart.Data().Series, (std::vector<std::string>{"east"}));
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"Quantity"}));
  // The categories are the measures here, and one of the two is left out.
  EXPECT_EQ(FChart.Data().OmittedCategories, 1);
  EXPECT_EQ(Bars(), (std::vector<std::vector<double>>{{7}}));
}

// A Top N rule that gathers the other values draws them as one more category.
TEST_F(fcxChartTest, TheOthersNode) {
  F.Slice().TopNs()->SetTopN(F.Slice().YAxisContainer()->Fields()[0],
                             F.Slice().MeasuresContainer()->GetMeasure(0), ttMax, 1, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"east", "Other"}));
  // East leads with 7 and stays; Other gathers north and south, 6 + 3 = 9.
  EXPECT_EQ(Bars()[0], (std::vector<double>{7, 9}));
}

// A change of the slice is drawn when control returns to the event loop.
TEST_F(fcxChartTest, RedrawsAfterASliceChange) {
  struct TCase {
    const char* Name;
    std::function<void(TfcxSlice&)> Change;
    std::vector<std::string> Categories;
    std::vector<double> Quantities;
  } LCases[] = {
      {"filtering north out",
       [](TfcxSlice& S) { S.GetSliceFieldByName("region")->SetUVFilterOfValue(rtl::Variant("north"), false); },
       {"east", "south"}, {7, 3}},
      {"moving product to the rows",
       [](TfcxSlice& S) {
         S.BeginUpdate();
         // Product goes in front of region. The chart shows one category level, so only the
         // products appear, with pear at 7 + 5 = 12.
         S.YAxisContainer()->AddSliceFieldToRegion(S.GetSliceFieldByName("product"), 0, false);
         S.EndUpdate();
       },
       {"apple", "pear", "plum"}, {3, 12, 1}},
      {"emptying the rows",
       [](TfcxSlice& S) {
         S.BeginUpdate();
         // Region was the only field on the rows, so the axis is left with its total.
         S.YAxisContainer()->RemoveField(0);
         S.EndUpdate();
       },
       {"Total"}, {16}},
  };
  for (const TCase& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    // Each case gets its own slice and chart, because the changes would otherwise pile up.
    TfcxChartTestSlice LFixture;
    TfcxChart LChart;
    LChart.SetChartParam(ByRegionsAndMeasures());
    LChart.SetSlice(&LFixture.Slice());
    LCase.Change(LFixture.Slice());
    // The redraw is only scheduled at this point; running the event loop carries it out and clears
    // the flag.
    EXPECT_TRUE(LChart.RedrawPending());
    QCoreApplication::processEvents();
    EXPECT_FALSE(LChart.RedrawPending());
    EXPECT_EQ(LChart.Data().Categories, LCase.Categories);
    const std::vector<TfcxQtSeries> LSeries = fcxQtSeries(*LChart.Chart(), LChart.Data().Categories);
    std::vector<double> LBars;
    for (const auto& [X, Y] : LSeries.at(0).Points) LBars.push_back(Y);
    EXPECT_EQ(LBars, LCase.Quantities);
  }
}

// Several change brackets before the event loop runs are drawn once.
TEST_F(fcxChartTest, OneRedrawForTheChangesOfOneTurn) {
  // Created after SetUp, so the drawing done there is not counted. The two filter calls are
  // separate changes, yet only one redraw may follow, and it must show both.
  QSignalSpy LRedrawn(&FChart, &TfcxChart::Redrawn);
  F.Slice().GetSliceFieldByName("region")->SetUVFilterOfValue(rtl::Variant("north"), false);
  F.Slice().GetSliceFieldByName("region")->SetUVFilterOfValue(rtl::Variant("south"), false);
  EXPECT_EQ(LRedrawn.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(LRedrawn.count(), 1);
  EXPECT_EQ(FChart.Data().Categories, (std::vector<std::string>{"east"}));
}

TEST_F(fcxChartTest, InactiveOrWithoutSliceItShowsNothing) {
  FChart.SetActive(false);
  EXPECT_TRUE(FChart.Data().Empty());
  EXPECT_TRUE(FChart.Chart()->series().isEmpty());
  // Activating draws again without the event loop, from the slice the chart kept while inactive.
  FChart.SetActive(true);
  EXPECT_EQ(FChart.Data().Categories.size(), 3u);
  FChart.SetSlice(nullptr);
  EXPECT_TRUE(FChart.Chart()->series().isEmpty());
  // Taking the slice away also removes the chart from the slice's manager, which then holds none.
  EXPECT_EQ(F.Slice().ChartsManager()->Count(), 0);
}

// Either side may go first: the slice forgets a chart that is destroyed, and a chart whose
// slice is destroyed empties.
TEST_F(fcxChartTest, SliceAndChartLetGoOfEachOther) {
  auto LOther = std::make_unique<TfcxChart>();
  LOther->SetSlice(&F.Slice());
  // The chart of the fixture and LOther.
  EXPECT_EQ(F.Slice().ChartsManager()->Count(), 2);
  LOther.reset();
  EXPECT_EQ(F.Slice().ChartsManager()->Count(), 1);
  auto LFixture = std::make_unique<TfcxChartTestSlice>();
  TfcxChart LChart;
  LChart.SetSlice(&LFixture->Slice());
  // Here the slice goes first. The chart must clear its pointer, or its own destruction would
  // reach into a slice that is gone.
  LFixture.reset();
  EXPECT_EQ(LChart.Slice(), nullptr);
  EXPECT_TRUE(LChart.Chart()->series().isEmpty());
}

// Variant 0 and the other one differ in parameter, type, title, legend and labels, so two charts
// restored in the wrong order would be noticed. The colours are the same in both.
TfcxChartSettings SomeChartSettings(int AVariant) {
  TfcxChartSettings LSettings;
  LSettings.Param = AVariant == 0 ? ProductsByRegions() : ByRegionsAndMeasures();
  LSettings.SeriesType = AVariant == 0 ? fcst_Pie : fcst_HorizBar;
  LSettings.Title = AVariant == 0 ? "Sales <by> \"region\" & product" : "Quantities";
  LSettings.LegendVisible = AVariant != 0;
  LSettings.LabelsVisible = AVariant == 0;
  LSettings.BackgroundColor = 0x102030;
  LSettings.SeriesColors = {0xFF0000, 0x00FF00};
  return LSettings;
}

// The charts of a slice keep their settings in the slice's "charts" element; a slice reading it
// asks its host for the charts it lacks.
TEST_F(fcxChartTest, SettingsRoundTripThroughTheChartsManager) {
  FChart.SetSettings(SomeChartSettings(0));
  TfcxChart LSecond;
  LSecond.SetSettings(SomeChartSettings(1));
  LSecond.SetSlice(&F.Slice());
  TrpXMLDocument LDocument;
  F.Slice().ChartsManager()->SaveToXML(LDocument.Root());
  ASSERT_EQ(LDocument.Root().Count(), 2);

  // Declared before the host and the pool, so this slice outlives them and the charts they hold.
  TfcxChartTestSlice LOther;
  QWidget LHost;
  TfcxChartPool LPool(LOther.Slice(), &LHost);
  std::vector<TfcxChart*> LMade;
  // Must be set before loading, since the charts are made while LoadFromXML runs.
  LPool.OnChartMade = [&](TfcxChart* AChart) { LMade.push_back(AChart); };
  TrpXMLDocument LRead;
  LRead.LoadFromString(LDocument.SaveToString());
  ASSERT_TRUE(LOther.Slice().ChartsManager()->LoadFromXML(LRead.Root()));
  ASSERT_EQ(LMade.size(), 2u);
  EXPECT_EQ(LPool.Charts(), LMade);
  // The pool makes its charts as children of the host widget.
  EXPECT_EQ(LMade[0]->parent(), &LHost);
  EXPECT_EQ(LMade[0]->Settings(), SomeChartSettings(0));
  EXPECT_EQ(LMade[1]->Settings(), SomeChartSettings(1));
  EXPECT_EQ(LMade[0]->Slice(), &LOther.Slice());
  // The restored charts are attached and already drawn, without a run of the event loop.
  EXPECT_EQ(LMade[0]->Data().Series, (std::vector<std::string>{"apple", "pear", "plum"}));
}

// The chart bytes of saved charts and dashboard rows carry every setting; bytes that cannot be
// read change nothing.
TEST_F(fcxChartTest, ChartBytesRoundTrip) {
  FChart.SetSettings(SomeChartSettings(0));
  rtl::TMemoryStream LBytes;
  FChart.SaveToStream(LBytes);
  TfcxChart LRead;
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  LBytes.SetPosition(0);
  LRead.LoadFromStream(LBytes);
  EXPECT_EQ(LRead.Settings(), SomeChartSettings(0));

  const std::vector<uint8_t> LWhole = LBytes.Bytes();
  struct TBad {
    const char* Name;
    std::string Text;
  } LBad[] = {
      {"cut short", std::string(LWhole.begin(), LWhole.begin() + LWhole.size() / 2)},
      {"another element", "<slice version=\"2\"/>"},
      {"an unknown series type", "<chart seriestype=\"fcst_Radar\"/>"},
  };
  for (const TBad& B : LBad) {
    SCOPED_TRACE(B.Name);
    rtl::TMemoryStream LStream;
    LStream.WriteBuffer(B.Text.data(), B.Text.size());
    LStream.SetPosition(0);
    EXPECT_ANY_THROW(LRead.LoadFromStream(LStream));
    // LRead still holds what the good load gave it. This requires the loader to read everything
    // before it applies anything.
    EXPECT_EQ(LRead.Settings(), SomeChartSettings(0));
  }
}

}  // namespace
