#include "workbench/documents/tsrStorage.h"

bool TtsrStorage::LoadFromStream(rtl::TStream& AStream) {
  AStream.SetPosition(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(AStream.Size()));
  AStream.ReadBuffer(bytes.data(), bytes.size());
  FBytes = std::move(bytes);
  return true;
}

bool TtsrStorage::SaveToStream(rtl::TStream& AStream) const {
  // A longer stream is cut to the buffer, so that no stale bytes follow it.
  AStream.SetSize(static_cast<int64_t>(FBytes.size()));
  AStream.SetPosition(0);
  AStream.WriteBuffer(FBytes.data(), FBytes.size());
  AStream.SetPosition(0);
  return true;
}
