/*
 * Turns an engine error code into its message format and raises EfcError with the filled text. The
 * list form of the raise passes its arguments on to the span form, which does the work.
 */
#include "cube_store/base/fcxError.h"

#include <array>
#include <stdexcept>

#include "platform/format/rtlFormat.h"

namespace {

// The position in the table is the error code, so reordering entries changes the text of existing
// codes. A shorter list would still compile and leave the last formats empty.
constexpr std::array<std::string_view, fcxErrorCodeCount> CFormats = {
    "ZazuRora error: %s",
    "Custom Caption is not supported",
    "Group is not supported",
    "You can not add a value in the OTHER group",
    "This is not a splitting path",
    "Path can not be splited",
    "Date splitting is not supported",
    "Time splitting is not supported",
    "Custom spliting is not supported",
    "Reference spliting is not supported",
    "Function is only for data loading",
    "Function is not supported during data loading",
    "Type %s can not be splitted as %s",
    "Caption is not supported",
    "Order is not supported",
    "Transaction is already started",
};

}  // namespace

std::string_view fcxErrorFormat(int ACode) {
  // Selecting by the low 7 bits alone would map e.g. 128 onto code 0 and report the wrong error,
  // so every code outside the table is refused.
  if (ACode < 0 || ACode >= fcxErrorCodeCount)
    throw std::invalid_argument("engine error code " + std::to_string(ACode) + " is outside 0.." +
                                std::to_string(fcxErrorCodeCount - 1));
  return CFormats[ACode];
}

void fcxRaiseError(int ACode, std::span<const rtl::Variant> AArgs) {
  // Looked up first, so a code such as 16 ends here before any formatting.
  const std::string_view LFormat = fcxErrorFormat(ACode);
  throw EfcError(ACode, rtl::Format(LFormat, AArgs));
}

void fcxRaiseError(int ACode, std::initializer_list<rtl::Variant> AArgs) {
  fcxRaiseError(ACode, std::span<const rtl::Variant>(AArgs.begin(), AArgs.size()));
}
