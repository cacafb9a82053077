/*
 * Tests how a slice finds its charts among its listeners and how their settings are saved to and
 * loaded from XML. Charts are not created by the manager: when a document holds more than are
 * listening, it calls OnNeedChart with the number wanted and fills whatever exists afterwards. The
 * fixture owns the test charts and registers them with the slice, so destroying one also shortens
 * the manager's list.
 */
#include "slice_engine/slice/fcxChartsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/rtlComponent.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// A chart view as the slice sees it: a listener with settings of its own.
class TTestChart : public rtl::TComponent, public IfcxSliceChart {
 public:
  explicit TTestChart(std::string ASetting = "") : Setting(std::move(ASetting)) {}
  // The chart names the item it is given, and loading an unversioned document depends on that
  // name.
  void SaveToXML(TrpXMLItem& AItem) override {
    AItem.SetName("chart");
    AItem.SetProp("setting", Setting);
  }
  void LoadFromXML(const TrpXMLItem& AItem) override { Setting = AItem.GetProp("setting"); }
  std::string Setting;
};

class fcxChartsManagerTest : public ::testing::Test {
 protected:
  // Ownership stays in FCharts, and the slice sees only the raw pointer. Registering the chart is
  // what raises Manager().Count().
  TTestChart& AddChart(const std::string& ASetting = "") {
    FCharts.push_back(std::make_unique<TTestChart>(ASetting));
    FSlice.ListnersManager().AddListner(FCharts.back().get());
    return *FCharts.back();
  }
  TfcxChartsManager& Manager() { return *FSlice.ChartsManager(); }
  std::vector<std::string> Settings() {
    std::vector<std::string> L;
    // The downcast holds because this fixture registers no other kind of chart.
    for (int I = 0; I < Manager().Count(); ++I)
      L.push_back(static_cast<TTestChart*>(Manager().GetChart(I))->Setting);
    return L;
  }
  // A handler that makes charts until the count asked for listen; it records the counts.
  void MakeChartsWhenAsked() {
    // The loop ends because each AddChart registers a listener and so raises the count it tests.
    Manager().OnNeedChart = [this](TfcxChartsManager*, int ACount) {
      Asked.push_back(ACount);
      while (Manager().Count() < ACount) AddChart();
    };
  }
  static std::unique_ptr<TrpXMLDocument> Parse(const std::string& AText) {
    auto LDocument = std::make_unique<TrpXMLDocument>();
    LDocument->LoadFromString(AText);
    return LDocument;
  }

  TfcxSlice FSlice;
  // Declared after FSlice and so destroyed before it, which lets the charts leave the listener
  // list while the slice still exists.
  std::vector<std::unique_ptr<TTestChart>> FCharts;
  std::vector<int> Asked;
};

TEST_F(fcxChartsManagerTest, OnlyChartListenersCount) {
  EXPECT_EQ(Manager().Count(), 0);
  EXPECT_EQ(Manager().GetChart(0), nullptr);
  rtl::TComponent LOther;
  // A plain component listens too but is no chart, so neither the count nor the indexes may
  // include it.
  FSlice.ListnersManager().AddListner(&LOther);
  AddChart("a");
  AddChart("b");
  EXPECT_EQ(Manager().Count(), 2);
  EXPECT_EQ(Settings(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Manager().GetChart(2), nullptr);
  // Only the object is destroyed; FCharts keeps a null entry, while the manager's indexes close up
  // and "b" moves to 0.
  FCharts.front().reset();  // a chart that goes leaves the list
  EXPECT_EQ(Settings(), (std::vector<std::string>{"b"}));
}

TEST_F(fcxChartsManagerTest, SaveWritesOneChildPerChart) {
  TrpXMLDocument LDocument;
  Manager().SaveToXML(LDocument.Root());
  EXPECT_EQ(LDocument.Root().Name(), "charts");
  EXPECT_EQ(LDocument.Root().GetPropAsInteger("version"), 2);
  EXPECT_TRUE(LDocument.Root().PropExists("timestamp"));
  EXPECT_EQ(LDocument.Root().Count(), 0);
  AddChart("a");
  AddChart("b");
  Manager().SaveToXML(LDocument.Root());
  ASSERT_EQ(LDocument.Root().Count(), 2);
  EXPECT_EQ(LDocument.Root().Items(1).GetProp("setting"), "b");
}

TEST_F(fcxChartsManagerTest, LoadAsksForChartsAndFillsThoseThatExist) {
  const char* CVersion2 =
      "<charts version=\"2\"><chart setting=\"x\"/><chart setting=\"y\"/><chart setting=\"z\"/>"
      "</charts>";
  // Without a version the children are picked by name: "chart" and "ChartB" are read, "other" is
  // skipped, leaving two charts.
  const char* COld =
      "<charts><chart setting=\"x\"/><other setting=\"no\"/><ChartB setting=\"y\"/></charts>";
  const struct {
    const char* Name;
    const char* Xml;
    bool Handler;
    // The counts passed to the handler. Version 2 asks once for the full 3; the old form finds one
    // chart present and asks for 2 when it reaches the second.
    std::vector<int> Asked;
    std::vector<std::string> Settings;
  } CCases[] = {
      {"version 2, one chart, nobody makes more", CVersion2, false, {}, {"x"}},
      {"version 2, charts made", CVersion2, true, {3}, {"x", "y", "z"}},
      {"old children, nobody makes more", COld, false, {}, {"x"}},
      {"old children, charts made one by one", COld, true, {2}, {"x", "y"}},
      {"no children", "<charts version=\"2\"/>", true, {}, {"keep"}},
  };
  for (const auto& C : CCases) {
    SCOPED_TRACE(C.Name);
    // Charts and handler from the previous case must go first, or their count would leak into this
    // one. Each case then starts with a single chart set to "keep", which shows whether loading
    // touched it.
    FCharts.clear();
    Asked.clear();
    Manager().OnNeedChart = nullptr;
    AddChart("keep");
    if (C.Handler) MakeChartsWhenAsked();
    EXPECT_TRUE(Manager().LoadFromXML(Parse(C.Xml)->Root()));
    EXPECT_EQ(Asked, C.Asked);
    EXPECT_EQ(Settings(), C.Settings);
  }
  // The root must be named "charts"; a single chart's element is refused even with a version.
  EXPECT_FALSE(Manager().LoadFromXML(Parse("<chart version=\"2\"/>")->Root()));
}

TEST_F(fcxChartsManagerTest, TheSliceKeepsItsChartsOnlyWhenAsked) {
  AddChart("a");
  AddChart("b");
  TrpXMLDocument LWith, LWithout;
  FSlice.SaveToXML(LWith, {fcxiss_Charts});
  FSlice.SaveToXML(LWithout, {});
  EXPECT_EQ(LWith.Root().FindChild("charts")->Count(), 2);
  EXPECT_EQ(LWithout.Root().FindChild("charts"), nullptr);
  // Both settings are overwritten after saving, so the values seen next can only have come from
  // the document.
  FCharts[0]->Setting = FCharts[1]->Setting = "changed";
  ASSERT_TRUE(FSlice.LoadFromXML(LWith));
  EXPECT_EQ(Settings(), (std::vector<std::string>{"a", "b"}));
  // The older slice layout reads its charts as well.
  ASSERT_TRUE(FSlice.LoadFromXML(*Parse("<slice><charts><chart setting=\"old\"/></charts></slice>")));
  // The document has one chart and two are listening, so the first is filled and the second keeps
  // its "b" from the load before.
  EXPECT_EQ(Settings(), (std::vector<std::string>{"old", "b"}));
}

}  // namespace
