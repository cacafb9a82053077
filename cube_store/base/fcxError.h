// The engine's own exception. Its message is one of 16 formats chosen by a stable code (0..15),
// filled with the arguments of the raise; callers read ErrorCode() to tell the errors apart.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlVariant.h"

class EfcError : public rtl::Exception {
 public:
  EfcError(int AErrorCode, const std::string& AMessage)
      : rtl::Exception(AMessage), FErrorCode(AErrorCode) {}
  int ErrorCode() const { return FErrorCode; }

 private:
  int FErrorCode;
};

constexpr int fcxErrorCodeCount = 16;

// The message format of ACode, e.g. "Type %s can not be splitted as %s" for 12. Requires
// 0 <= ACode < fcxErrorCodeCount (raises std::invalid_argument otherwise).
std::string_view fcxErrorFormat(int ACode);

// Raises EfcError with ErrorCode ACode and the format of ACode filled with AArgs (rtl::Format).
// A code outside 0..15 is refused with std::invalid_argument: no such EfcError is ever raised.
[[noreturn]] void fcxRaiseError(int ACode, std::span<const rtl::Variant> AArgs);
[[noreturn]] void fcxRaiseError(int ACode, std::initializer_list<rtl::Variant> AArgs = {});
