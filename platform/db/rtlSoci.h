// The client library's headers as this layer uses them. Debian's build announces its Boost
// integration, whose headers are not installed and which nothing here uses; it is switched off
// before the core headers are read (it only adds header-only conversions).
#pragma once

#include <soci/soci-platform.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>

namespace soci {
// The backends are linked in directly; the MySQL and Firebird headers need client headers that the
// build does not install, so their factories are declared here.
extern "C" {
backend_factory const* factory_sqlite3();
backend_factory const* factory_postgresql();
backend_factory const* factory_odbc();
backend_factory const* factory_mysql();
backend_factory const* factory_firebird();
}
}  // namespace soci
