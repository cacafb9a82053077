// Reads arbitrary bytes as a document container, and the rows coded "page" as nested containers:
// what reads must write back to the very bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "workbench/documents/tsrReaderWriter.h"

namespace {

class TContainer : public TtsrReaderWriter {
 public:
  explicit TContainer(int ADepth) : FDepth(ADepth) {}
  std::vector<TtsrRow> Rows;

 protected:
  bool CreateLoadData() override {
    Rows = RWStorage().Rows();
    for (const TtsrRow& row : Rows) {
      if (row.Code == "page" && FDepth < 3) Check(row.Storage.data(), row.Storage.size(), FDepth + 1);
    }
    return true;
  }
  bool CreateSaveData() override {
    RWStorage().Open();
    for (const TtsrRow& row : Rows) RWStorage().AppendRow(row.Code, row.Index, row.Storage);
    return true;
  }

 public:
  static void Check(const uint8_t* AData, size_t ASize, int ADepth) {
    rtl::TMemoryStream in;
    in.WriteBuffer(AData, ASize);
    in.SetPosition(0);
    TContainer container(ADepth);
    try {
      container.LoadFromStream(in);
    } catch (const EtsrContainerError&) {
      return;
    }
    const int64_t used = in.Position();
    rtl::TMemoryStream out;
    container.SaveToStream(out);
    if (out.Size() != used || std::memcmp(out.Memory(), AData, static_cast<size_t>(used)) != 0) {
      std::abort();
    }
  }

 private:
  int FDepth;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TContainer::Check(AData, ASize, 0);
  return 0;
}
