#include "platform/base/rtlHugePageHeap.h"

#include <gtest/gtest.h>

namespace {

struct TTunablesCase {
  const char* Current;
  const char* System;
  const char* Expected;
};

TEST(HugePageHeap, TunablesToExecuteWith) {
  const TTunablesCase LCases[] = {
      {nullptr, "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
      {"", "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", "always [madvise] never\n",
       "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      // The environment's own choice stands, whatever it is: no second execution.
      {"glibc.malloc.hugetlb=0", "always [madvise] never\n", ""},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", "always [madvise] never\n", ""},
      // Huge pages always (malloc gets them anyway), never, or no such file.
      {nullptr, "[always] madvise never\n", ""},
      {nullptr, "always madvise [never]\n", ""},
      {nullptr, "", ""},
  };
  for (const TTunablesCase& C : LCases)
    EXPECT_EQ(rtl::HugePageTunables(C.Current, C.System), C.Expected)
        << (C.Current ? C.Current : "(unset)") << " / " << C.System;
}

}  // namespace
