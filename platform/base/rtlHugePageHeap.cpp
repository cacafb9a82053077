#include "platform/base/rtlHugePageHeap.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace rtl {

std::string HugePageTunables(const char* ACurrent, const std::string& ASystemSetting) {
  // "always" gives malloc huge pages already, "never" gives none whatever it asks.
  if (ASystemSetting.find("[madvise]") == std::string::npos) return {};
  const std::string LCurrent = ACurrent != nullptr ? ACurrent : "";
  if (LCurrent.find("glibc.malloc.hugetlb") != std::string::npos) return {};
  return LCurrent.empty() ? "glibc.malloc.hugetlb=1" : LCurrent + ":glibc.malloc.hugetlb=1";
}

void UseHugePageHeap(char** AArgv) {
  if (AArgv == nullptr || AArgv[0] == nullptr) return;
  std::ifstream LFile("/sys/kernel/mm/transparent_hugepage/enabled");
  const std::string LSetting{std::istreambuf_iterator<char>(LFile), std::istreambuf_iterator<char>()};
  const char* LCurrent = std::getenv("GLIBC_TUNABLES");
  const std::string LTunables = HugePageTunables(LCurrent, LSetting);
  if (LTunables.empty()) return;
  const bool LHadValue = LCurrent != nullptr;
  const std::string LBefore = LHadValue ? LCurrent : "";
  if (setenv("GLIBC_TUNABLES", LTunables.c_str(), 1) != 0) return;
  execv("/proc/self/exe", AArgv);
  // Not executed again: the environment goes back to what this process runs with, so that a
  // program it starts does not differ from it.
  if (LHadValue)
    setenv("GLIBC_TUNABLES", LBefore.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace rtl
