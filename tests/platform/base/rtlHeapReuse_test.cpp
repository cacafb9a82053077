#include "platform/base/rtlHeapReuse.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A freed block of 8 MiB stays with the heap, free for the next request, instead of going back
// to the system (by default it is mapped by itself and unmapped when freed).
TEST(HeapReuse, AFreedLargeBlockStaysInTheHeap) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's";
  rtl::KeepFreedHeapMemory();
  constexpr size_t kBytes = size_t{8} << 20;
  const size_t LFreeBefore = mallinfo2().fordblks;
  void* LBlock = std::malloc(kBytes);
  ASSERT_NE(LBlock, nullptr);
  std::memset(LBlock, 1, kBytes);
  EXPECT_LT(mallinfo2().hblkhd, kBytes);  // not mapped by itself
  std::free(LBlock);
  EXPECT_GE(mallinfo2().fordblks, LFreeBefore + kBytes);
}

}  // namespace
