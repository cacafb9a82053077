// The horizontal alignment of a caption or a cell text, as the views draw it.
#pragma once

#include <cstdint>

namespace rtl {

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

}  // namespace rtl
