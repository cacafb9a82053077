// The horizontal alignment of a caption or a cell text, as the views draw it. XML forms store it
// by its value name ("taLeftJustify", "taRightJustify", "taCenter"), through TfcxEnumNames.
#pragma once

#include <cstdint>
#include <string_view>

#include "cube_store/base/fcxEnum.h"

namespace rtl {

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

}  // namespace rtl

template <>
struct TfcxEnumList<rtl::TAlignment> {
  static constexpr std::string_view Text = "taLeftJustify, taRightJustify, taCenter";
};
