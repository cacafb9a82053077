// The container of a cube document: writes its rows ("component", "cube", "slice" n, "chart" n,
// in that order) and reads them back into it. Reading goes through a buffer document of its own,
// whose parts the document takes over when the "component" row is read.
#pragma once

#include <memory>

#include "workbench/documents/tsrReaderWriter.h"

class TtsrCube;

class TtsrCubeReaderWriter : public TtsrReaderWriter {
 public:
  explicit TtsrCubeReaderWriter(TtsrCube& ADocument);
  ~TtsrCubeReaderWriter() override;

 protected:
  // A "cube", "slice" or "chart" row that cannot be read is shown and marks the document
  // damaged; a row of an unknown kind stops the reading with false.
  bool CreateLoadData() override;
  bool CreateSaveData() override;

 private:
  void LoadComponent(const TtsrRow& ARow);
  void LoadCube(const TtsrRow& ARow);
  void Problem(const std::string& AText);

  TtsrCube& FDocument;
  std::unique_ptr<TtsrCube> FBuffer;
};
