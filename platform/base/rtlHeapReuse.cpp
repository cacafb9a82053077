/*
 * Sets two glibc malloc thresholds through mallopt, each only when GLIBC_TUNABLES does not name
 * it.
 */
#include "platform/base/rtlHeapReuse.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace rtl {

namespace {

bool TunableChosen(std::string_view AName) {
  const char* LTunables = std::getenv("GLIBC_TUNABLES");
  return LTunables != nullptr && std::string_view(LTunables).find(AName) != std::string_view::npos;
}

}  // namespace

void KeepFreedHeapMemory() {
  constexpr long kMapFrom = long{32} << 20;
  constexpr long kKeepAtTop = long{256} << 20;
  if (!TunableChosen("glibc.malloc.mmap_threshold")) mallopt(M_MMAP_THRESHOLD, kMapFrom);
  if (TunableChosen("glibc.malloc.trim_threshold")) return;
  const long LPages = sysconf(_SC_PHYS_PAGES), LPage = sysconf(_SC_PAGESIZE);
  // Falls back to 256 MiB when sysconf gives no usable value. With 524288 pages of 4096 bytes (2
  // GiB) the sixteenth is 128 MiB, which is below the cap and is used.
  const long LSixteenth = LPages > 0 && LPage > 0 ? LPages / 16 * LPage : kKeepAtTop;
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min(kKeepAtTop, LSixteenth)));
}

}  // namespace rtl
