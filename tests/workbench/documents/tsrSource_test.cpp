/*
 * Covers the tree of database connections and sources, and the linker through which a document
 * points into it. A controller owns connections, a connection owns sources, and the linker
 * resolves a pair of indexes to one of each, using its own controller or a shared one. Documents
 * are written to form text and read back, after which SetAllPropertiesAfterLoad must run so that
 * the identity counters catch up with the loaded items. The later tests open real connections to
 * check the editor, the password prompt and the reloaded parameters.
 */
#include "workbench/documents/tsrSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include "support/dbTestSupport.h"
#include "platform/base/rtlExceptions.h"
#include "platform/data/rtlDataSet.h"
#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlFormReader.h"
#include "platform/streaming/rtlFormWriter.h"

namespace fs = std::filesystem;

namespace {

// A document that stores a linker, as the query and cube documents do.
class TLinkedDocument : public rtl::TComponent {
 public:
  // Registered as the "Linker" property in SetUp, so the form reader and writer reach the linker
  // through this accessor.
  TtsrConnectionObjectLinker& Linker() { return FLinker; }

 private:
  TtsrConnectionObjectLinker FLinker;
};

// Stands in for the user: false is a cancel that leaves the connection untouched, and true fills
// in an in-memory SQLite database, which opens without a file or a server.
class TScriptedEditor : public TtsrConnectionEditor {
 public:
  bool Confirm = false;
  bool Edit(rtl::TDBConnection& AConnection) override {
    if (!Confirm) return false;
    AConnection.SetDriverName("SQLite");
    AConnection.Params().SetValues("Database", ":memory:");
    return true;
  }
};

class tsrSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // The classes must be in the global registry before form text is read or written. SetUp runs
    // once per test, so one process can repeat these registrations.
    RegisterSourceClasses();
    rtl::TClassRegistry::Global()
        .Register<TLinkedDocument>("TLinkedDocument")
        .Object("Linker", &TLinkedDocument::Linker);
  }
};

TEST_F(tsrSource, NewLinkerOwnsAnEmptyControllerAndLinksNothing) {
  TtsrConnectionObjectLinker linker;
  EXPECT_TRUE(linker.UseSelfConnectionController());
  ASSERT_NE(linker.ConnectionController(), nullptr);
  EXPECT_EQ(linker.ConnectionController()->ConnectionCount(), 0);
  EXPECT_EQ(linker.ConnectionIndex(), -1);
  EXPECT_EQ(linker.SourceIndex(), -1);
  EXPECT_EQ(linker.Connection(), nullptr);
  EXPECT_EQ(linker.Source(), nullptr);
  const TtsrSourceShowOptions& options = linker.ConnectionController()->ShowOptions();
  EXPECT_EQ(options.DesignMode, sdmConnections);
  EXPECT_TRUE(options.ShowFromObject);
  EXPECT_FALSE(options.ShowFromProject);
  EXPECT_FALSE(options.ShowOK);
  const TtsrSourceSelect& chosen = linker.ConnectionController()->ReturnValues();
  EXPECT_EQ(chosen.ConnectionIndex, -1);
  EXPECT_EQ(chosen.SourceIndex, -1);
  EXPECT_EQ(chosen.CubeIndex, -1);
}

TEST_F(tsrSource, LinkerAnswersNoneForIndexesOutOfRange) {
  TtsrConnectionObjectLinker linker;
  TtsrConnectionController& controller = *linker.ConnectionController();
  // Connection 0 gets one source and connection 1 gets none, so the index pair 1,0 finds a
  // connection but no source.
  controller.AddConnection().AddSource().SetSourceName("orders");
  controller.AddConnection();
  struct Case {
    int ConnectionIndex, SourceIndex;
    bool HasConnection, HasSource;
  } cases[] = {{-1, -1, false, false}, {0, -1, true, false}, {0, 0, true, true},
               {0, 1, true, false},    {1, 0, true, false},  {2, 0, false, false},
               {-5, 0, false, false},  {0, -2, true, false}};
  // The same linker is reused with indexes beyond either end. The setters accept them, and the
  // lookups answer null: 2,0 finds nothing because there are two connections, and 0,-2 still finds
  // connection 0.
  for (const Case& c : cases) {
    linker.SetConnectionIndex(c.ConnectionIndex);
    linker.SetSourceIndex(c.SourceIndex);
    SCOPED_TRACE(::testing::Message() << c.ConnectionIndex << "," << c.SourceIndex);
    EXPECT_EQ(linker.Connection() != nullptr, c.HasConnection);
    EXPECT_EQ(linker.Source() != nullptr, c.HasSource);
  }
  linker.SetConnectionIndex(0);
  linker.SetSourceIndex(0);
  EXPECT_EQ(linker.Source()->SourceName(), "orders");
  EXPECT_EQ(linker.Source()->Connection(), linker.Connection());
}

TEST_F(tsrSource, IdentitiesAreNeverReusedAndEveryChangeIsCounted) {
  TtsrConnectionController controller;
  int fired = 0;
  controller.OnChangeCount = [&] { ++fired; };
  TtsrConnection& first = controller.AddConnection();
  controller.AddConnection();
  controller.AddConnection();
  // The three connections have identities 1, 2 and 3. Removing the one at index 1 leaves 1 and 3,
  // and the next one gets 4 rather than the freed 2.
  controller.DeleteConnection(1);
  EXPECT_EQ(controller.Connections().Items(0).Identity(), 1);
  EXPECT_EQ(controller.Connections().Items(1).Identity(), 3);
  EXPECT_EQ(controller.AddConnection().Identity(), 4);
  EXPECT_EQ(controller.ConnectionCounter(), 4);
  EXPECT_EQ(first.Controller(), &controller);

  EXPECT_EQ(first.AddSource().Identity(), 1);
  // Source identities are counted by the controller, not by the connection, so the first source of
  // this other connection gets 2. After source 1 is deleted, the next is 3.
  EXPECT_EQ(controller.Connections().Items(1).AddSource().Identity(), 2);
  first.DeleteSource(0);
  EXPECT_EQ(first.AddSource().Identity(), 3);
  EXPECT_EQ(controller.SourceCounter(), 3);
  // Four added connections, one deleted connection, three added sources and one deleted source
  // make 9, and the callback fired for each of them.
  EXPECT_EQ(controller.ChangeCount(), 9);
  EXPECT_EQ(fired, 9);

  // Identities 1, 3 and 4 remain at indexes 0 to 2, so index 3 is out of range. A refused deletion
  // must not count as a change.
  EXPECT_THROW(controller.DeleteConnection(3), rtl::EListError);
  EXPECT_THROW(first.DeleteSource(5), rtl::EListError);
  EXPECT_EQ(controller.ChangeCount(), 9);
}

TEST_F(tsrSource, LoadRaisesTheCountersAndGivesSourcesFreshIdentities) {
  TLinkedDocument saved;
  TtsrConnectionController& controller = *saved.Linker().ConnectionController();
  TtsrConnection& a = controller.AddConnection();
  // Setting identities by hand puts the highest one, 7, on the first connection, so the loader has
  // to look for the maximum and not take the last item's value.
  a.SetIdentity(7);
  a.SetConnectionName("sales");
  a.Connection().SetDriverName("PG");
  a.Connection().Params().SetValues("Server", "db.example");
  a.Connection().Params().SetValues("User_Name", "ann");
  a.Connection().Params().SetValues("Password", "s3cret");
  a.AddSource().SetSourceName("orders");
  a.AddSource().SetSourceName("items");
  TtsrConnection& b = controller.AddConnection();
  b.SetIdentity(3);
  b.AddSource().SetSourceName("stock");
  saved.Linker().SetConnectionIndex(1);
  saved.Linker().SetSourceIndex(0);
  const std::string text = rtl::WriteComponentText(saved);
  // The password is left out of the text by value and by name, while the other parameters are
  // kept. The check on the live connection below shows that writing does not erase it from memory.
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("Password"), std::string::npos) << text;
  EXPECT_NE(text.find("User_Name=ann"), std::string::npos) << text;
  EXPECT_EQ(a.Connection().Params().Values("Password"), "s3cret");

  TLinkedDocument loaded;
  rtl::ReadComponentText(text, loaded);
  TtsrConnectionController& read = *loaded.Linker().ConnectionController();
  // Reading the text does not finish the load. This call raises the connection counter to 7, the
  // highest identity found, so that the next connection gets 8.
  read.SetAllPropertiesAfterLoad();
  ASSERT_EQ(read.ConnectionCount(), 2);
  EXPECT_EQ(read.ConnectionCounter(), 7);
  EXPECT_EQ(read.Connections().Items(0).ConnectionName(), "sales");
  EXPECT_EQ(read.Connections().Items(0).Connection().DriverName(), "PG");
  EXPECT_EQ(read.Connections().Items(0).Connection().Params().Values("Server"), "db.example");
  EXPECT_EQ(read.Connections().Items(0).Connection().Params().Values("Password"), "");
  EXPECT_EQ(loaded.Linker().Source()->SourceName(), "stock");
  EXPECT_EQ(loaded.Linker().Connection()->Controller(), &read);
  EXPECT_EQ(loaded.Linker().Source()->Connection(), loaded.Linker().Connection());

  // Three sources in two connections must give three different identities, none of them 0.
  // Gathering them in a set makes a duplicate show up as a smaller size.
  std::set<int> identities;
  for (int i = 0; i < read.ConnectionCount(); ++i) {
    rtl::TCollectionOf<TtsrSource>& sources = read.Connections().Items(i).Sources();
    for (int j = 0; j < sources.Count(); ++j) identities.insert(sources.Items(j).Identity());
  }
  EXPECT_EQ(identities.size(), 3u);
  EXPECT_EQ(identities.count(0), 0u);
  const int next = read.Connections().Items(1).AddSource().Identity();
  EXPECT_EQ(identities.count(next), 0u);
  EXPECT_EQ(read.AddConnection().Identity(), 8);

  // A counter never goes down when the form holds lower identities.
  read.Connections().Items(0).SetIdentity(1);
  read.SetAllPropertiesAfterLoad();
  EXPECT_EQ(read.ConnectionCounter(), 8);
}

TEST_F(tsrSource, AClearPasswordInAFormLoadsAndIsNotWrittenAgain) {
  TLinkedDocument document;
  // In the second item, #10 joins two quoted parts into one string with a line feed inside. Taken
  // as it stands, that single entry would turn into a Server line and a Password line.
  rtl::ReadComponentText(
      "object D: TLinkedDocument\n"
      "  Linker.ConnectionController.Connections = <\n"
      "    item\n"
      "      Identity = 2\n"
      "      Connection.DriverName = 'PG'\n"
      "      Connection.Params = (\n"
      "        'User_Name=ann'\n"
      "        'password=clear-text')\n"
      "    end\n"
      "    item\n"
      "      Identity = 2147483647\n"
      "      Connection.Params = (\n"
      "        'Server=a'#10'Password=smuggled')\n"
      "    end>\n"
      "  Linker.ConnectionIndex = 0\n"
      "end\n",
      document);
  TtsrConnection* connection = document.Linker().Connection();
  ASSERT_NE(connection, nullptr);
  // The form spells the key in lower case, so this lookup also shows that parameter names match
  // without regard to case.
  EXPECT_EQ(connection->Connection().Params().Values("Password"), "clear-text");
  // Reading accepts a stored password, but writing drops it, so saving the document again removes
  // it from the text.
  const std::string text = rtl::WriteComponentText(document);
  EXPECT_EQ(text.find("clear-text"), std::string::npos) << text;
  EXPECT_NE(text.find("User_Name=ann"), std::string::npos) << text;

  // A parameter line holding a line break is refused as a whole.
  TtsrConnectionController& controller = *document.Linker().ConnectionController();
  EXPECT_EQ(controller.Connections().Items(1).Connection().Params().Count(), 0);
  // The largest identity leaves none for a new connection: that is refused, not wrapped around.
  controller.SetAllPropertiesAfterLoad();
  // The second item's identity is 2147483647, the largest 32-bit int, so adding one would
  // overflow. The exception comes before the list grows, which leaves the count at 2.
  EXPECT_THROW(controller.AddConnection(), rtl::EListError);
  EXPECT_EQ(controller.ConnectionCount(), 2);
}

TEST_F(tsrSource, LinkerSwitchesBetweenItsOwnAndASharedController) {
  // Declared outside the inner block so that it is destroyed after the linker that points to it.
  TtsrConnectionController shared;
  shared.AddConnection();
  {
    TtsrConnectionObjectLinker linker;
    linker.ConnectionController()->AddConnection();
    // Giving up its own controller leaves the linker with none until one is assigned, so callers
    // must expect null here. Repeating the call changes nothing.
    linker.SetUseSelfConnectionController(false);
    EXPECT_FALSE(linker.UseSelfConnectionController());
    EXPECT_EQ(linker.ConnectionController(), nullptr);
    linker.SetUseSelfConnectionController(false);
    linker.SetConnectionController(&shared);
    linker.SetConnectionIndex(0);
    EXPECT_EQ(linker.Connection(), &shared.Connections().Items(0));

    // The linker lets go of the shared controller and makes a new, empty one; the connection added
    // to its first controller does not come back. Connection index 0 is kept, but it finds nothing
    // until a connection is added.
    linker.SetUseSelfConnectionController(true);
    EXPECT_TRUE(linker.UseSelfConnectionController());
    ASSERT_NE(linker.ConnectionController(), &shared);
    EXPECT_EQ(linker.ConnectionController()->ConnectionCount(), 0);
    EXPECT_EQ(linker.Connection(), nullptr);
    linker.ConnectionController()->AddConnection();
    TtsrConnectionController* own = linker.ConnectionController();
    // Asking for an own controller when there already is one must keep it, since a replacement
    // would lose its connections.
    linker.SetUseSelfConnectionController(true);
    EXPECT_EQ(linker.ConnectionController(), own);
    EXPECT_EQ(linker.Connection()->Controller(), own);

    // Assigning a shared controller while owning one frees the owned one.
    linker.SetConnectionController(&shared);
    EXPECT_FALSE(linker.UseSelfConnectionController());
    EXPECT_EQ(linker.ConnectionController(), &shared);
  }
  // The shared controller outlives the linker untouched.
  EXPECT_EQ(shared.ConnectionCount(), 1);
}

TEST_F(tsrSource, ShowOpensOnConfirmAndCancelChangesNothing) {
  TtsrConnectionController controller;
  TtsrConnection& connection = controller.AddConnection();
  // Taken after AddConnection, which counts as a change itself, so the comparisons below measure
  // Show alone.
  const int before = controller.ChangeCount();
  TScriptedEditor editor;
  connection.Show(editor);
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(connection.Connection().DriverName(), "");
  EXPECT_EQ(controller.ChangeCount(), before);
  editor.Confirm = true;
  // A confirmed edit stores the settings and opens the connection, and the two together count as
  // one change.
  connection.Show(editor);
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(controller.ChangeCount(), before + 1);

  // A second open connection shows that DeactivateConnections goes through the list and does not
  // stop at the first.
  controller.AddConnection().Show(editor);
  controller.DeactivateConnections();
  EXPECT_FALSE(controller.Connections().Items(0).Connected());
  EXPECT_FALSE(controller.Connections().Items(1).Connected());
}

TEST_F(tsrSource, APasswordIsAskedOnlyWhenAServerConnectionFailsWithoutOne) {
  struct Case {
    const char* Name;
    const char* Driver;
    const char* KnownPassword;
    bool Answer;
    // Asked is the expected number of prompts. One is due when a server connection fails with no
    // password set; a known password or the SQLite driver rules it out.
    int Asked;
  } cases[] = {
      {"server, cancelled", "PG", "", false, 1},
      {"server, answered", "PG", "", true, 1},
      {"server, password known", "PG", "known", true, 0},
      {"SQLite never asks", "SQLite", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TtsrConnectionController controller;
    int asked = 0;
    controller.OnNeedPassword = [&](const TtsrConnection& AConnection, std::string& APassword) {
      ++asked;
      EXPECT_EQ(AConnection.ConnectionName(), "warehouse");
      // The answer is filled in even when the prompt is cancelled, so the check at the end also
      // proves that a value from a refused prompt is thrown away.
      APassword = "typed";
      return c.Answer;
    };
    TtsrConnection& connection = controller.AddConnection();
    connection.SetConnectionName("warehouse");
    rtl::TConnectionParams& params = connection.Connection().Params();
    connection.Connection().SetDriverName(c.Driver);
    // Nothing listens there, so every open fails at once.
    params.SetValues("Server", "127.0.0.1");
    params.SetValues("Port", "1");
    params.SetValues("User_Name", "ann");
    params.SetValues("Password", c.KnownPassword);
    // This gives the SQLite case its failure: the file does not exist, and no OpenMode asks for it
    // to be created.
    params.SetValues("Database", (fs::temp_directory_path() / "tessar-no-such.db").string());
    EXPECT_THROW(connection.SetConnected(true), rtl::EDatabaseError);
    EXPECT_EQ(asked, c.Asked);
    EXPECT_FALSE(connection.Connected());
    // A failed answer is not kept; a known password stays.
    EXPECT_EQ(params.Values("Password"), c.KnownPassword);
  }
}

// A connection read back from its text form opens the same database; a server that takes the user
// without a password is never asked for one.
TEST_F(tsrSource, AConnectionReadBackOpensItsDatabase) {
  rtl::test::TTempDir dir;
  struct Case {
    const char* Name;
    // Returns false when the database is not available for testing, in which case the loop skips
    // that entry and does not fail.
    std::function<bool(rtl::TDBConnection&)> Setup;
  } cases[] = {
      {"SQLite",
       [&](rtl::TDBConnection& AConnection) {
         AConnection.SetDriverName("SQLite");
         AConnection.Params().SetValues("Database", (dir.Path() / "sales.db").string());
         // The file does not exist yet, so the open mode must create it. The mode has to survive
         // the text form as well, because the connection opened below is the one read back.
         AConnection.Params().SetValues("OpenMode", "CreateUTF8");
         return true;
       }},
      {"PostgreSQL",
       [](rtl::TDBConnection& AConnection) {
         AConnection.SetDriverName("PG");
         return rtl::test::PgTestParams(AConnection.Params());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLinkedDocument saved;
    TtsrConnection& connection = saved.Linker().ConnectionController()->AddConnection();
    if (!c.Setup(connection.Connection())) {
      std::cout << rtl::test::kPgSkipMessage << "\n";
      continue;
    }
    TLinkedDocument loaded;
    rtl::ReadComponentText(rtl::WriteComponentText(saved), loaded);
    TtsrConnectionController& controller = *loaded.Linker().ConnectionController();
    controller.SetAllPropertiesAfterLoad();
    int asked = 0;
    // The comma operator counts the call and then returns false, so an unexpected prompt is
    // declined and shows up in the count.
    controller.OnNeedPassword = [&](const TtsrConnection&, std::string&) { return ++asked, false; };
    ASSERT_EQ(controller.ConnectionCount(), 1);
    TtsrConnection& read = controller.Connections().Items(0);
    read.SetConnected(true);
    EXPECT_TRUE(read.Connected());
    EXPECT_EQ(asked, 0);
    controller.DeactivateConnections();
    EXPECT_FALSE(read.Connected());
  }
}

}  // namespace
