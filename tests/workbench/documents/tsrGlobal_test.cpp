/*
 * Checks the helpers that write a component to a stream as form text and read it back, find a free
 * component name, and build the caption of a connection. A small registered component with one
 * property and one owned child serves for the round trip.
 */
#include "workbench/documents/tsrGlobal.h"

#include <gtest/gtest.h>

#include "platform/streaming/rtlApplicationComponents.h"
#include "platform/streaming/rtlClassRegistry.h"
#include "platform/streaming/rtlFormText.h"

namespace {

class TNote : public rtl::TComponent {
 public:
  const std::string& Text() const { return FText; }
  void SetText(const std::string& AText) { FText = AText; }

 private:
  std::string FText;
};

void RegisterNote() {
  // The streaming works from this registration: Creatable allows the owned child to be made during
  // a load, and the property is read and written through the two methods.
  rtl::TClassRegistry::Global()
      .Register<TNote>("TNote")
      .Creatable()
      .Property("Text", &TNote::Text, &TNote::SetText);
}

TEST(tsrGlobal, ComponentsRoundTripThroughStreams) {
  RegisterNote();
  TNote note;
  note.SetName("Note");
  note.SetText("hello");
  note.CreateOwned<TNote>()->SetName("Child");
  rtl::TMemoryStream stream;
  stream.WriteBuffer("#", 1);
  SaveComponentToStream(&note, stream);
  EXPECT_EQ(stream.Bytes()[0], '#');  // written at the position

  rtl::TMemoryStream clean;
  SaveComponentToStream(&note, clean);
  // Position at the end on purpose: the load must rewind by itself.
  clean.SetPosition(clean.Size());  // read from the start whatever the position
  TNote back;
  LoadComponentFromStream(&back, clean);
  // The second load replaces the child instead of adding another, hence the count of 1 below.
  LoadComponentFromStream(&back, clean);
  EXPECT_EQ(back.Text(), "hello");
  EXPECT_EQ(back.Name(), "Note");
  EXPECT_EQ(back.ComponentCount(), 1);
  EXPECT_TRUE(rtl::TApplicationComponents::Global().Contains(&back));

  rtl::TMemoryStream broken;
  // The 16 bytes are the header line without its closing end, so parsing fails, and the child
  // loaded before is kept.
  broken.WriteBuffer("object X: TNote\n", 16);
  EXPECT_THROW(LoadComponentFromStream(&back, broken), rtl::EParserError);
  EXPECT_EQ(back.ComponentCount(), 1);
  EXPECT_THROW(SaveComponentToStream(nullptr, stream), rtl::Exception);
  try {
    LoadComponentFromStream(nullptr, clean);
    ADD_FAILURE();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Component is not assigned");
  }
}

TEST(tsrGlobal, UniqueComponentNameSkipsTakenNames) {
  EXPECT_EQ(UniqueComponentName("Board"), "Board");
  rtl::TComponent base, first;
  base.SetName("Board");
  first.SetName("board_1");
  rtl::TApplicationComponents::Global().Add(&base);
  rtl::TApplicationComponents::Global().Add(&first);
  // Names are compared without regard to case: "board_1" takes Board_1, so the next free number is
  // 2.
  EXPECT_EQ(UniqueComponentName("Board"), "Board_2");
  EXPECT_EQ(UniqueComponentName("Cube"), "Cube");
}

TEST(tsrGlobal, ConnectionCaptions) {
  struct Case {
    const char* Driver;
    const char* Server;
    const char* Database;
    const char* Caption;
  } cases[] = {
      {"", "host", "db", "No Connection"},
      {"PG", "host", "sales", "(PG) host.sales"},
      {"SQLite", "", "/tmp/a.db", "(SQLite) ./tmp/a.db"},
      {"MSSQL", "srv", "", "(MSSQL) srv."},
  };
  // An empty driver means no connection, whatever else is set. Otherwise the server and database
  // are joined by a dot even when one is empty, which turns "/tmp/a.db" into "./tmp/a.db".
  for (const Case& c : cases) {
    rtl::TDBConnection connection;
    connection.SetDriverName(c.Driver);
    connection.Params().SetValues("Server", c.Server);
    connection.Params().SetValues("Database", c.Database);
    EXPECT_EQ(ConnectionCaption(&connection), c.Caption);
  }
  EXPECT_EQ(ConnectionCaption(nullptr), "No Connection");
}

}  // namespace
