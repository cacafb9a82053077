// Puts the process's heap on transparent huge pages. On the virtual machines the engine runs on, a
// fault on a small page costs about 10 us, a fault on a huge page about as much as clearing it
// (0.2 us per 4 KiB once the host backs it). The engine's large arrays ask for huge pages
// themselves, but everything else malloc maps (vectors, strings, the heap's own growth) takes
// small pages unless glibc's malloc is told otherwise, and it reads that setting
// (glibc.malloc.hugetlb) only as the process starts.
#pragma once

#include <string>

namespace rtl {

// Call first in main, before any thread starts. When the system gives huge pages on advice only
// and the environment does not choose glibc.malloc.hugetlb itself, adds glibc.malloc.hugetlb=1 to
// GLIBC_TUNABLES and executes the program again with AArgv; returns when there is nothing to do or
// executing fails (the program then runs on as it is). GLIBC_TUNABLES=glibc.malloc.hugetlb=0
// keeps small pages.
void UseHugePageHeap(char** AArgv);

// For tests: the GLIBC_TUNABLES value to execute with, given the current one (nullptr: unset) and
// the system's setting (the text of /sys/kernel/mm/transparent_hugepage/enabled); empty when
// nothing is to change.
std::string HugePageTunables(const char* ACurrent, const std::string& ASystemSetting);

}  // namespace rtl
