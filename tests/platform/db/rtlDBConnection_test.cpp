/*
 * Exercises a database connection from parameters to transactions, with TDBQuery as the means of
 * running statements on it. SQLite works on files in a temporary folder or without a named file.
 * PostgreSQL is used where its test parameters are available, and is passed over with a message
 * otherwise. Failed connects are checked for their message and for what it must leave out. A
 * connection and its queries know each other: opening a query connects, closing the connection
 * closes the query, and destroying it detaches the query.
 */
#include "platform/db/rtlDBConnection.h"

#include <gtest/gtest.h>

#include <iostream>

#include "platform/base/rtlCollation.h"
#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBQuery.h"
#include "support/dbTestSupport.h"

namespace rtl {
namespace {

class rtlDBConnection : public ::testing::Test {
 protected:
  void SetUp() override { SetCollationLocale("en_US"); }
  // One folder per test, so database files never meet between tests.
  test::TTempDir FDir;
};

TEST_F(rtlDBConnection, SqliteOpensExactlyTheFileNamed) {
  // Quotes, spaces, "=", ";" and a percent sequence are characters that a connection string or a
  // URI could take as syntax; here they must reach the file system unchanged.
  const std::string name = "it's a \"db\" x=y;z %20.db";
  TDBConnection connection;
  connection.SetDriverName("SQLite");
  connection.Params().SetValues("Database", (FDir.Path() / name).string());
  // A missing file is created only in this mode; the failure cases below show that without it the
  // connect is refused.
  connection.Params().SetValues("OpenMode", "CreateUTF8");
  connection.SetConnected(true);
  ASSERT_TRUE(connection.Connected());
  TDBQuery query;
  query.SetConnection(&connection);
  query.SetSQL("create table t(id integer)");
  query.ExecSQL();
  // Closed before the folder is listed, so that only the database file itself is expected there.
  connection.Close();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
    files.push_back(entry.path().filename().string());
  }
  // Comparing the whole list catches a file under a shortened or altered name as well as a stray
  // second one.
  EXPECT_EQ(files, std::vector<std::string>{name});
}

TEST_F(rtlDBConnection, FailedConnectLeavesTheConnectionClosed) {
  struct TCase {
    const char* Driver;
    std::vector<std::pair<const char*, std::string>> Params;
    const char* MessagePart;
  };
  const TCase cases[] = {
      {"SQLite", {{"Database", (FDir.Path() / "x.db").string()}}, "x.db': no such file"},
      {"SQLite",
       {{"Database", (FDir.Path() / "missing" / "x.db").string()}, {"OpenMode", "CreateUTF8"}},
       "missing/x.db': no such folder"},
      // port 1 on the loopback: nothing listens there
      {"PG",
       {{"Server", "127.0.0.1"}, {"Port", "1"}, {"User_Name", "u"}, {"Password", "Secr3t-Pw"}},
       "127.0.0.1"},
      // the other drivers take the quoted parameters and fail at the network
      {"MySQL",
       {{"Server", "127.0.0.1"}, {"Port", "1"}, {"User_Name", "u"}, {"Password", "Secr3t-Pw"}},
       "Can't connect"},
      {"FB",
       {{"Server", "127.0.0.1"}, {"Port", "1"}, {"Database", "x.fdb"}, {"Password", "Secr3t-Pw"}},
       "Unable to complete network request"},
      {"MSSQL",
       {{"Server", "127.0.0.1"}, {"Port", "1"}, {"User_Name", "u"}, {"Password", "Secr3t-Pw"}},
       "Unable to connect"},
      {"Oracle", {}, "Driver 'Oracle' is unknown"},
  };
  // The message of a failed connect, with APassword in place of the one of the case.
  const auto messageOf = [](const TCase& c, const char* APassword) {
    TDBConnection connection;
    connection.SetDriverName(c.Driver);
    for (const auto& [name, value] : c.Params) connection.Params().SetValues(name, value);
    // Only cases that carry a password get the replacement; the SQLite and Oracle ones run the
    // same both times.
    if (!connection.Params().Values("Password").empty())
      connection.Params().SetValues("Password", APassword);
    try {
      connection.Open();
      // Reached only if Open returns; the failure is recorded and the empty string below then
      // fails the comparisons too.
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(connection.Connected());
      return std::string(e.what());
    }
    return std::string();
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Driver);
    const std::string message = messageOf(c, "Secr3t-Pw");
    // The fragment ties each failure to its expected cause, so a connect failing for some other
    // reason does not pass.
    EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
    EXPECT_EQ(message.find("Secr3t-Pw"), std::string::npos) << message;
    // Messages are built without the password, not masked afterwards: a one-letter one shows
    // neither whole nor by the gaps a masking would leave.
    EXPECT_EQ(messageOf(c, "e"), message);
    EXPECT_EQ(message.find("***"), std::string::npos) << message;
  }
  // The first case names this file without the creating mode, and the refused connect must not
  // have left it behind.
  EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "x.db"));
}

TEST_F(rtlDBConnection, DisconnectingClosesQueriesAndDestroyingDetachesThem) {
  // Declared outside the block so that it outlives the connection and can be examined after the
  // connection is gone.
  TDBQuery query;
  {
    TDBConnection connection;
    connection.SetDriverName("SQLite");
    query.SetConnection(&connection);
    query.SetSQL("select 1 as one");
    query.Open();  // connects the connection
    EXPECT_TRUE(connection.Connected());
    // The driver cannot be changed while connected.
    EXPECT_THROW(connection.SetDriverName("PG"), EDatabaseError);
    connection.Close();
    EXPECT_FALSE(query.Active());
    // The query kept its text and its connection when it was closed, so this connects again and
    // reads the row.
    query.Open();
    EXPECT_EQ(query.FieldByName("ONE").Value().AsInteger(), 1);
  }
  EXPECT_FALSE(query.Active());
  // Destroying the connection resets the pointer held by the query, which would otherwise dangle;
  // the Open that follows therefore fails with an error.
  EXPECT_EQ(query.Connection(), nullptr);
  EXPECT_THROW(query.Open(), EDatabaseError);
}

TEST_F(rtlDBConnection, LastAutoGenValueOnSqlite) {
  TDBConnection connection;
  connection.SetDriverName("SQLite");
  EXPECT_THROW(connection.GetLastAutoGenValue(), EDatabaseError);  // not connected
  connection.Open();
  TDBQuery query;
  query.SetConnection(&connection);
  query.SetSQL("create table t(id integer primary key autoincrement, v text)");
  query.ExecSQL();
  query.SetSQL("insert into t(v) values('a')");
  query.ExecSQL();
  query.ExecSQL();
  // The insert ran twice on a new table, so the second generated id is 2.
  EXPECT_EQ(connection.GetLastAutoGenValue("t").AsInt64(), 2);
}

// Transactions behave alike on SQLite and PostgreSQL.
TEST_F(rtlDBConnection, Transactions) {
  for (const char* driver : {"SQLite", "PG"}) {
    SCOPED_TRACE(driver);
    TDBConnection connection;
    connection.SetDriverName(driver);
    if (connection.DriverName() == "PG") {
      if (!test::PgTestParams(connection.Params())) {
        std::cout << test::kPgSkipMessage << "\n";
        // Leaves out this driver only; skipping the whole test would also end the loop.
        continue;
      }
    } else {
      connection.Params().SetValues("OpenMode", "CreateUTF8");
      connection.Params().SetValues("Database", (FDir.Path() / "tx.db").string());
    }
    EXPECT_THROW(connection.StartTransaction(), EDatabaseError);  // not connected
    connection.Open();
    TDBQuery query;
    query.SetConnection(&connection);
    auto run = [&](const char* ASql) {
      query.SetSQL(ASql);
      query.ExecSQL();
    };
    // Closes its result before returning, so no open cursor is left when the next statement or
    // transaction starts.
    auto count = [&] {
      query.SetSQL("select count(*) from tx");
      query.Open();
      const int result = query.Fields(0)->Value().AsInteger();
      query.Close();
      return result;
    };
    // The PostgreSQL database outlives the test, so a table from an earlier run may still be
    // there.
    run("drop table if exists tx");
    run("create table tx(id integer)");
    // With no transaction started, both ways of ending one are errors.
    EXPECT_THROW(connection.Commit(), EDatabaseError);
    EXPECT_THROW(connection.Rollback(), EDatabaseError);

    connection.StartTransaction();
    EXPECT_TRUE(connection.InTransaction());
    // Transactions do not nest, and the refused second start leaves the first one running, as the
    // insert and rollback show.
    EXPECT_THROW(connection.StartTransaction(), EDatabaseError);
    run("insert into tx values(1)");
    connection.Rollback();
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(count(), 0);

    {
      TDBTransaction transaction(connection);
      run("insert into tx values(1)");
      transaction.Commit();
    }
    EXPECT_EQ(count(), 1);
    // The second insert fails, so Commit is not reached and leaving the block rolls back the row 2
    // already inserted; the count stays at 1.
    try {
      TDBTransaction transaction(connection);
      run("insert into tx values(2)");
      run("insert into no_such_table values(2)");
      transaction.Commit();
      ADD_FAILURE() << "the second statement ran";
    } catch (const EDatabaseError&) {
    }
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(count(), 1);

    connection.StartTransaction();
    run("insert into tx values(3)");
    // Closing with a transaction open must discard row 3, which is why the count after reopening
    // is still 1.
    connection.Close();  // rolls back
    EXPECT_FALSE(connection.InTransaction());
    connection.Open();
    EXPECT_EQ(count(), 1);
    run("drop table tx");
  }
}

TEST_F(rtlDBConnection, PostgresErrorsNeverShowThePassword) {
  TDBConnection connection;
  connection.SetDriverName("PG");
  if (!test::PgTestParams(connection.Params())) GTEST_SKIP() << test::kPgSkipMessage;
  const std::string password = "Sup3r'Secret pw";
  // Holds a quote and a space, so it also has to be quoted correctly in the connection string.
  connection.Params().SetValues("Password", password);  // trust authentication ignores it
  connection.Open();
  TDBQuery query;
  query.SetConnection(&connection);
  // The statement's own text is shown as the server reports it; nothing is masked in it.
  query.SetSQL("select 'not a number'::integer");
  try {
    // The server reports the failed cast; the error has to leave the query inactive.
    query.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.find(password), std::string::npos) << message;
    EXPECT_NE(message.find("invalid input syntax"), std::string::npos) << message;
    EXPECT_NE(message.find("not a number"), std::string::npos) << message;
  }
  EXPECT_FALSE(query.Active());
  // A temporary table belongs to the session, so nothing has to be dropped afterwards. The serial
  // column creates the sequence t_id_seq that is named below.
  query.SetSQL("create temporary table t(id serial, v text)");
  query.ExecSQL();
  query.SetSQL("insert into t(v) values('a'), ('b')");
  EXPECT_EQ(query.ExecSQL(), 2);
  // Without a name the last value generated in the session is given, with a name that of the
  // sequence; both are 2 after two rows.
  EXPECT_EQ(connection.GetLastAutoGenValue().AsInt64(), 2);
  EXPECT_EQ(connection.GetLastAutoGenValue("t_id_seq").AsInt64(), 2);
}

}  // namespace
}  // namespace rtl
