// The exception classes of the platform layer. Every error the platform raises derives from
// rtl::Exception, so callers that abandon a user action catch one type.
#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// A text that is not a number, date or Boolean of the form asked for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A Variant that cannot be converted to the type asked for, or an operation its types do not allow.
class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// A stream that holds fewer bytes than a read asked for, or a write that could not complete.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened or created.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// An index out of bounds of a list, or an operation the list's state does not allow.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace rtl
