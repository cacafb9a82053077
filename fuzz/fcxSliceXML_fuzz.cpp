// Reads arbitrary bytes as a slice layout stream into a slice over a small open cube. A read
// either succeeds, answers false, or raises one of the engine's or the platform's errors; the
// slice then still computes and saves a layout that reads back.
#include <cstdint>
#include <exception>

#include "fuzz/fcxFuzzSliceCube.h"
#include "platform/base/rtlStreams.h"
#include "slice_engine/slice/fcxSlice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TFuzzSliceCube* LCube = new TFuzzSliceCube();
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube->Cube);
  rtl::TMemoryStream LStream;
  LStream.WriteBuffer(AData, ASize);
  LStream.SetPosition(0);
  try {
    LSlice.LoadFromStream(LStream);
  } catch (const std::exception&) {
    // A refused layout is an answer; what follows must still work.
  }
  rtl::TMemoryStream LSaved;
  LSlice.SaveToStream(LSaved, {fcxiss_Groups, fcxiss_Filters});
  LSaved.SetPosition(0);
  TfcxSlice LCopy;
  LCopy.SetCube(&LCube->Cube);
  if (!LCopy.LoadFromStream(LSaved)) __builtin_trap();
  return 0;
}
