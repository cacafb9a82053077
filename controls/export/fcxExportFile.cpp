/*
 * Runs a replacing file write and turns its standard exceptions into EfcError with the file name;
 * an EfcError passes through unchanged.
 */
#include "controls/export/fcxExportFile.h"

#include <exception>

#include "cube_store/base/fcxError.h"

void fcxWriteExportFile(const std::string& AFileName,
                        const std::function<void(rtl::TStream&)>& AWrite) {
  try {
    rtl::WriteFileReplacing(AFileName, AWrite);
  } catch (const EfcError&) {
    throw;
  } catch (const std::exception& E) {
    throw EfcError(0, "Cannot export to \"" + AFileName + "\": " + E.what());
  }
}
