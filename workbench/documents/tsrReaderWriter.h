// The document container: a table of rows (code, index, bytes) that a subclass fills from its
// document in CreateSaveData and reads back into it in CreateLoadData. Cube and dashboard files
// are containers, and containers nest inside rows. The stored form is TtsrRowTable's.
#pragma once

#include <string>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlStreams.h"
#include "workbench/documents/tsrRowTable.h"

class TtsrReaderWriter : public rtl::TComponent {
 public:
  TtsrRowTable& RWStorage() { return FRWStorage; }

  // An empty path or a path that names no file returns true and changes nothing. Otherwise the
  // result of CreateLoadData. A file that cannot be opened (rtl::EFOpenError) or is no sound
  // container (EtsrContainerError) raises before CreateLoadData runs; what CreateLoadData raises
  // passes on. The table is closed afterwards.
  bool LoadFromFile(const std::string& APath);
  // Reads a container from AStream's position, then as LoadFromFile.
  bool LoadFromStream(rtl::TStream& AStream);
  // False, with nothing written, when CreateSaveData returns false. The file is written beside
  // itself and renamed into place, so that a failed save leaves the old file as it was. The table
  // is empty and closed afterwards; exceptions pass on.
  bool SaveToFile(const std::string& APath);
  // Writes at AStream's position.
  bool SaveToStream(rtl::TStream& AStream);

 protected:
  // Reads RWStorage's rows (open, in stored order) into the document.
  virtual bool CreateLoadData() = 0;
  // Opens RWStorage and appends the document's rows; false when there is nothing to save.
  virtual bool CreateSaveData() = 0;

 private:
  // Runs AStep, closing the table on every path.
  template <typename F>
  bool Closing(F&& AStep);

  TtsrRowTable FRWStorage;
};
