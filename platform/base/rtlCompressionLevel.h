// How hard a stream is compressed: the zlib levels none, fastest, default and best.
#pragma once

#include <cstdint>

namespace rtl {

enum class TCompressionLevel : uint8_t { clNone, clFastest, clDefault, clMax };

}  // namespace rtl
