// Reads arbitrary bytes as a binary slice layout into a slice over a small open cube. The first
// byte picks one of the versions the reader knows, the rest is the layout after its version word.
// A read either succeeds or raises one of the engine's errors, leaving the slice as it was; the
// slice then still computes and saves a layout that reads back.
#include <cstdint>
#include <exception>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "fuzz/fcxFuzzSliceCube.h"
#include "platform/base/rtlStreams.h"
#include "slice_engine/slice/fcxSlice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static TFuzzSliceCube* LCube = new TFuzzSliceCube();
  if (ASize < 1) return 0;
  const int LVersion = 2 + AData[0] % 11;
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube->Cube);
  rtl::TMemoryStream LStream;
  fcxWriteWord(LStream, static_cast<uint16_t>(LVersion));
  LStream.WriteBuffer(AData + 1, ASize - 1);
  LStream.SetPosition(0);
  try {
    LSlice.LoadFromStream(LStream);
  } catch (const EfcError&) {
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
