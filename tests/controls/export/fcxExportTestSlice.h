// The slice the export tests share: region and product down, year across with the measures below
// it (sum of qty, sum of price), over the small sales cube of the slice tests.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

class TfcxExportTestSlice {
 public:
  TfcxExportTestSlice() {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("region"));
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("product"));
    FSlice.XAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("year"));
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("qty"), "qty", "Qty", af_Sum);
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("price"), "price", "Price",
                                           af_Sum);
    FSlice.XAxisContainer()->InsertMeasuresField(1);
    FSlice.EndUpdate();
  }
  TfcxSlice& Slice() { return FSlice; }
  TfcxCube& Cube() { return FCube.Cube(); }

 private:
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

// A fresh folder below the system's temporary folder, removed with its content at the end.
class TfcxExportTestFolder {
 public:
  explicit TfcxExportTestFolder(const std::string& AName)
      : FPath(std::filesystem::temp_directory_path() /
              ("tessar-" + AName + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TfcxExportTestFolder() {
    std::error_code LError;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, LError);
    std::filesystem::remove_all(FPath, LError);
  }
  std::string File(const std::string& AName) const { return (FPath / AName).string(); }
  const std::filesystem::path& Path() const { return FPath; }
  // The entries of the folder.
  int EntryCount() const {
    int N = 0;
    for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(FPath)) ++N;
    return N;
  }

 private:
  std::filesystem::path FPath;
};
