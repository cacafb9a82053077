// The delimited text of a string list, as the class library writes and reads it: items joined by
// commas, an item in double quotes (inner quotes doubled) when it holds a character up to the
// space, a comma or a quote; a list of one empty item is written as "". Splitting skips
// unquoted spaces and control characters around items, so every list written this way reads back
// to itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {

std::string DelimitedText(const std::vector<std::string>& ALines);
std::vector<std::string> SplitDelimitedText(std::string_view AText);

}  // namespace rtl
