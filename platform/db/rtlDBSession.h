// The open session of a connection, shared by the query layer's cursors (internal to platform/db).
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/base/rtlExceptions.h"
#include "platform/db/rtlDriverConnect.h"
#include "platform/db/rtlSoci.h"

namespace rtl {

struct TDBSession {
  // Raises EDatabaseError with the driver's message when the connection fails; the message of no
  // driver here repeats the connection string, so none carries the password.
  TDBSession(TDBBackend ABackend, const std::string& AConnectString);

  TDBBackend Backend;
  soci::session Sql;

  // Raises EDatabaseError with AContext (when given) and the message of AError.
  [[noreturn]] void Raise(const std::exception& AError, std::string_view AContext = {}) const;

  // Runs AWork; an error of the client library becomes EDatabaseError as Raise makes it, errors of
  // this system pass unchanged.
  template <typename TWork>
  decltype(auto) Run(TWork&& AWork, std::string_view AContext = {}) const {
    try {
      return AWork();
    } catch (const Exception&) {
      throw;
    } catch (const std::exception& e) {
      Raise(e, AContext);
    }
  }
};

}  // namespace rtl
