// A byte buffer that dashboard items keep their slice and chart bytes in; empty at creation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlStreams.h"

class TtsrStorage : public rtl::TComponent {
 public:
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  void Clear() { FBytes.clear(); }
  // Takes the whole of AStream, from its start; true.
  bool LoadFromStream(rtl::TStream& AStream);
  // Makes AStream hold exactly the buffer, positioned at its start; true.
  bool SaveToStream(rtl::TStream& AStream) const;

 private:
  std::vector<uint8_t> FBytes;
};
