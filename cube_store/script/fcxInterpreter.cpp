/*
 * Creates interpreters through a global factory pointer, storing the stub's factory there when it
 * is null.
 */
#include "cube_store/script/fcxInterpreter.h"

TfcxInterpreterClass fcxInterpreterClass = nullptr;

std::shared_ptr<IfcInterpreter> fcxCreateSliceInterpreter(rtl::TComponent* AOwner) {
  if (!fcxInterpreterClass) fcxInterpreterClass = &TfcxInterpreterStub::Create;
  return fcxInterpreterClass(AOwner);
}
