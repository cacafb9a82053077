// What a shell command writes to its standard output, for the tests that check files with the
// system's own tools (pdfinfo, unzip).
#pragma once

#include <cstdio>
#include <string>

// All of ACommand's standard output; "" when it cannot be started.
inline std::string fcxCommandOutput(const std::string& ACommand) {
  std::string LResult;
  if (FILE* P = ::popen(ACommand.c_str(), "r")) {
    char LBuffer[4096];
    for (size_t N; (N = std::fread(LBuffer, 1, sizeof LBuffer, P)) > 0;) LResult.append(LBuffer, N);
    ::pclose(P);
  }
  return LResult;
}
