// Reads arbitrary bytes as the rows of a cube document: the input's parts, split at zero bytes,
// become the "component" row (text form), the "cube" row (cube stream) and a "slice" row, in a
// sound container, so that the bytes reach the readers past the container's checksum. A read
// either succeeds or raises; a document read without damage saves again.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "workbench/documents/tsrCube.h"
#include "workbench/documents/tsrRowTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool registered = (RegisterCubeClasses(), true);
  (void)registered;
  std::vector<std::vector<uint8_t>> parts(1);
  for (size_t i = 0; i < ASize; ++i) {
    if (AData[i] == 0 && parts.size() < 3) {
      parts.emplace_back();
    } else {
      parts.back().push_back(AData[i]);
    }
  }
  parts.resize(3);
  TtsrRowTable table;
  table.Open();
  table.AppendRow("component", 0, parts[0]);
  table.AppendRow("cube", 0, parts[1]);
  table.AppendRow("slice", 0, parts[2]);
  rtl::TMemoryStream stream;
  table.SaveToStream(stream);
  stream.SetPosition(0);
  TtsrCube document;
  try {
    if (!document.LoadFromStream(stream)) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  if (document.Damaged()) return 0;
  rtl::TMemoryStream out;
  try {
    document.SaveToStream(out);
  } catch (const std::exception&) {
    std::abort();
  }
  return 0;
}
