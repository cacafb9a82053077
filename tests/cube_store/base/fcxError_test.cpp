/*
 * Checks how an error code and its arguments become an EfcError with a code and a message, and
 * which codes are refused. Most tests go through Raised, which catches the exception and hands
 * back a copy to inspect; the refusal tests call the functions directly, because those codes raise
 * a different exception type.
 */
#include "cube_store/base/fcxError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cube_store/base/fcxTypes.h"

namespace {

EfcError Raised(int ACode, std::initializer_list<rtl::Variant> AArgs = {}) {
  try {
    fcxRaiseError(ACode, AArgs);
  } catch (const EfcError& E) {
    return E;
  }
  // Reached only when nothing was thrown. ADD_FAILURE doesn't stop the test, so an error with code
  // -1 is returned for the caller's own checks to fail on. Exceptions other than EfcError pass
  // straight through.
  ADD_FAILURE() << "no EfcError for code " << ACode;
  return EfcError(-1, "");
}

TEST(fcxError, CodeTwelveNamesTheTypeAndThePart) {
  const EfcError LError =
      Raised(12, {std::string(fcxDataTypeNames[fcdt_String]), std::string("Date")});
  EXPECT_EQ(LError.ErrorCode(), 12);
  EXPECT_STREQ(LError.what(), "Type String can not be splitted as Date");
}

TEST(fcxError, CodeZeroCarriesItsText) {
  const EfcError LError = Raised(0, {fcxGetResources().Get("sUnknownCubeFormat")});
  EXPECT_EQ(LError.ErrorCode(), 0);
  EXPECT_STREQ(LError.what(), "ZazuRora error: Unknown cube format!");
  // A text with format characters is an argument, never a format.
  EXPECT_STREQ(Raised(0, {"100% %s %d"}).what(), "ZazuRora error: 100% %s %d");
}

TEST(fcxError, CodesWithoutArguments) {
  const char* const LMessages[] = {
      nullptr,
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
      nullptr,
      "Caption is not supported",
      "Order is not supported",
      "Transaction is already started",
  };
  // Entries are indexed by code, so a new code without a row here stops the build. The null rows,
  // 0 and 12, are the codes whose messages take arguments, and the loop skips them.
  static_assert(std::size(LMessages) == fcxErrorCodeCount);
  for (int LCode = 0; LCode < fcxErrorCodeCount; ++LCode) {
    if (LMessages[LCode] == nullptr) continue;
    const EfcError LError = Raised(LCode);
    EXPECT_EQ(LError.ErrorCode(), LCode);
    EXPECT_STREQ(LError.what(), LMessages[LCode]);
    EXPECT_EQ(fcxErrorFormat(LCode), LMessages[LCode]);
  }
}

TEST(fcxError, IsAPlatformException) {
  EXPECT_THROW(fcxRaiseError(15), rtl::Exception);
  EXPECT_THROW(fcxRaiseError(15), std::runtime_error);
}

TEST(fcxError, CodesOutsideTheTableAreRefused) {
  // The table holds codes 0 to 15, so 16 is the first one past it. std::invalid_argument is a
  // logic_error, so handlers for std::runtime_error don't catch it.
  for (int LCode : {16, 17, 127, 128, 144, -1})
    EXPECT_THROW(fcxRaiseError(LCode, {"x"}), std::invalid_argument) << LCode;
  EXPECT_THROW(fcxErrorFormat(16), std::invalid_argument);
}

}  // namespace
