// The one way the exports write their files: whole or not at all, through a temporary file beside
// the target that is renamed into place.
#pragma once

#include <functional>
#include <string>

#include "platform/base/rtlStreams.h"

// AWrite fills the file's stream. Any failure (a folder that cannot be written, a full disk, an
// error raised by AWrite) raises EfcError (code 0) whose message names AFileName and the reason;
// the old file, if any, then stays as it was and no temporary file is left.
void fcxWriteExportFile(const std::string& AFileName,
                        const std::function<void(rtl::TStream&)>& AWrite);
