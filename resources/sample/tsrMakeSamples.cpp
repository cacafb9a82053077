// Builds the sample documents over the sample sales database: the query document sales.wqb and
// the cube document sales.wcb, whose cube is run with a pivot layout, a saved slice and a saved
// chart. Usage: tsrMakeSamples DATABASE FOLDER. The documents name the database by its full path.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "workbench/documents/tsrCube.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSql =
    "select order_date, ship_date, channel, region, country, city, customer, segment,\n"
    "       category, product, quantity, amount\n"
    "from sales\n"
    "where quantity >= :MIN_QUANTITY";

// A connection to ADatabase and the SQL of the sales rows with its parameter.
void SetUp(TtsrQuery& AQuery, const std::string& ADatabase) {
  TtsrConnectionController& controller = *AQuery.ConnectionLinker().ConnectionController();
  TtsrConnection& connection = controller.AddConnection();
  connection.SetConnectionName("Sample sales");
  connection.Connection().SetDriverName("SQLite");
  connection.Connection().Params().SetValues("Database", ADatabase);
  connection.AddSource().SetSourceName("sales");
  AQuery.ConnectionLinker().SetConnectionIndex(0);
  AQuery.ConnectionLinker().SetSourceIndex(0);
  AQuery.ApplySQL(kSql);
  TtsrParameter& minimum = AQuery.Parameters().Items(0);
  minimum.SetDataType(rtl::ftInteger);
  minimum.SetValue(1);
  minimum.SetLabelText("Smallest quantity:");
}

// Region down, channel across with the measures: the amount's sum and the count of lines.
void LayOut(TfcxSlice& ASlice) {
  ASlice.BeginUpdate();
  ASlice.YAxisContainer()->AddSliceFieldToRegion(ASlice.GetSliceFieldByName("region"), 0, true);
  ASlice.XAxisContainer()->AddSliceFieldToRegion(ASlice.GetSliceFieldByName("channel"), 0, true);
  TfcxMeasuresContainer& measures = *ASlice.MeasuresContainer();
  measures.AddMeasure(ASlice.GetSliceFieldByName("amount"), "amount_sum", "Amount", af_Sum);
  measures.AddMeasure(ASlice.GetSliceFieldByName("quantity"), "lines", "Lines", af_Count);
  ASlice.XAxisContainer()->InsertMeasuresField(1);
  ASlice.EndUpdate();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tsrMakeSamples DATABASE FOLDER\n";
    return 2;
  }
  try {
    RegisterCubeClasses();
    const std::string database = fs::absolute(argv[1]).string();
    const fs::path folder = argv[2];

    TtsrQuery query;
    SetUp(query, database);
    query.SaveToFile((folder / "sales.wqb").string());

    TtsrCube cube;
    SetUp(cube.Query(), database);
    if (!cube.RunCube()) throw std::runtime_error("the sample cube did not run");
    LayOut(cube.Slice());
    cube.AddSlice().SetSliceName("Region by channel");
    cube.SaveSliceToSlices(0);
    TtsrChartItem& chart = cube.AddChart();
    chart.SetChartName("Amount by region");
    cube.Chart().SetTitle("Amount by region");
    cube.SaveChartToCharts(0);
    cube.SaveToFile((folder / "sales.wcb").string());
  } catch (const std::exception& error) {
    std::cerr << "tsrMakeSamples: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
