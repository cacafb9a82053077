/*
 * Wraps each load and save of a container in one life cycle of the row table: emptied before,
 * filled by the stream or by CreateSaveData, and closed after. Files differ from streams just in
 * how the stream is obtained.
 */
#include "workbench/documents/tsrReaderWriter.h"

#include <filesystem>
#include <system_error>

#include "platform/base/rtlStreams.h"

template <typename F>
bool TtsrReaderWriter::Closing(F&& AStep) {
  // Its destructor closes the table when AStep returns or throws, so no rows stay behind.
  struct TCloser {
    TtsrRowTable& Table;
    ~TCloser() { Table.Close(); }
  } closer{FRWStorage};
  FRWStorage.Close();
  return AStep();
}

bool TtsrReaderWriter::LoadFromFile(const std::string& APath) {
  std::error_code error;
  if (APath.empty() || !std::filesystem::is_regular_file(APath, error)) return true;
  rtl::TFileStream file(APath, rtl::TFileMode::fmOpenRead);
  return LoadFromStream(file);
}

bool TtsrReaderWriter::LoadFromStream(rtl::TStream& AStream) {
  return Closing([&] {
    FRWStorage.LoadFromStream(AStream);
    return CreateLoadData();
  });
}

bool TtsrReaderWriter::SaveToFile(const std::string& APath) {
  return Closing([&] {
    // Rows are gathered before the file is touched; a refusal creates nothing.
    if (!CreateSaveData()) return false;
    rtl::WriteFileReplacing(APath, [&](rtl::TStream& AFile) { FRWStorage.SaveToStream(AFile); });
    return true;
  });
}

bool TtsrReaderWriter::SaveToStream(rtl::TStream& AStream) {
  return Closing([&] {
    if (!CreateSaveData()) return false;
    FRWStorage.SaveToStream(AStream);
    return true;
  });
}
