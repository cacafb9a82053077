/*
 * Numbers connections and their sources, opens them with at most one password question per
 * attempt, and lets a document pick one of each by position. The collections build their items
 * through lambdas that set the back reference, and through it additions and deletions reach the
 * controller's change count. The counters are not registered for storage, so
 * SetAllPropertiesAfterLoad has to run after a load and before anything is added. A linker's
 * choice goes through the controller's Show, whose window leaves the chosen indices in
 * ReturnValues.
 */
#include "workbench/documents/tsrSource.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "platform/data/rtlDataSet.h"
#include "platform/streaming/rtlClassRegistry.h"

namespace {

constexpr const char* kPassword = "Password";

// Compares only the text before the first '=': "Password=a=b" gives "Password" and matches, while
// a line without '=' never does.
bool IsPasswordLine(const std::string& ALine) {
  const size_t eq = ALine.find('=');
  return eq != std::string::npos && rtl::SameIdent(ALine.substr(0, eq), kPassword);
}

// The next identity of ACounter; a loaded identity may have left none.
int NextIdentity(int& ACounter, const char* AWhat) {
  // The test comes before the increment because overflowing a signed int is undefined. From a
  // counter of 4 the result is 5; a new counter starts at 0, so its first identity is 1 and 0
  // stays free for "not numbered".
  if (ACounter == INT_MAX) throw rtl::EListError(std::string("No ") + AWhat + " identity is left");
  return ++ACounter;
}

// The function-local static is built on first use, so the factory can be set at any point of
// program start. An empty one tests false in Show.
TtsrConnectionWindowFactory& WindowFactory() {
  static TtsrConnectionWindowFactory factory;
  return factory;
}

}  // namespace

void SetConnectionWindowFactory(TtsrConnectionWindowFactory AFactory) {
  WindowFactory() = std::move(AFactory);
}

// The lambda keeps this connection's address for every source it makes later, so the object must
// stay where it was constructed.
TtsrConnection::TtsrConnection()
    : FSources([this] {
        auto source = std::make_unique<TtsrSource>();
        source->FConnection = this;
        return source;
      }),
      FConnection(std::make_unique<rtl::TDBConnection>()) {}

TtsrSource& TtsrConnection::AddSource() {
  // Drawn before the item is added, so an exhausted counter raises with the collection untouched.
  // Outside a controller the source gets 0, which SetAllPropertiesAfterLoad later replaces.
  const int identity = FController ? NextIdentity(FController->FSourceCounter, "source") : 0;
  TtsrSource& source = FSources.Add();
  source.FIdentity = identity;
  if (FController) FController->SetChangeCount(FController->ChangeCount() + 1);
  return source;
}

void TtsrConnection::DeleteSource(int AIndex) {
  FSources.Delete(AIndex);
  if (FController) FController->SetChangeCount(FController->ChangeCount() + 1);
}

// Asking makes sense only when no password is known: with one already in the parameters, a failed
// open is reported as it is. The controller is tested first because the handler is read through
// it.
bool TtsrConnection::CanAskPassword() const {
  // SQLite has no passwords: its failures are never a missing one.
  return FController && FController->OnNeedPassword &&
         !rtl::SameIdent(FConnection->DriverName(), "SQLite") &&
         FConnection->Params().Values(kPassword).empty();
}

void TtsrConnection::SetConnected(bool AConnected) {
  // Closing, or setting an open connection to open, needs no password handling and is passed
  // straight on.
  if (!AConnected || FConnection->Connected()) {
    FConnection->SetConnected(AConnected);
    return;
  }
  // Holds the first failure beyond its catch block, so that a cancelled question can still raise
  // it unchanged.
  std::exception_ptr failure;
  try {
    FConnection->Open();
    return;
  } catch (const rtl::EDatabaseError&) {
    if (!CanAskPassword()) throw;
    failure = std::current_exception();
  }
  std::string password;
  // An empty answer counts as a cancelled question.
  if (!FController->OnNeedPassword(*this, password) || password.empty()) {
    std::rethrow_exception(failure);
  }
  // The password joins the live parameters, where Open finds it; the registered "Params" getter
  // filters it out of the stored form.
  FConnection->Params().SetValues(kPassword, password);
  try {
    FConnection->Open();
  } catch (...) {
    // A wrong answer is not kept, so that the next open asks again.
    FConnection->Params().SetValues(kPassword, "");
    throw;
  }
}

void TtsrConnection::Show(TtsrConnectionEditor& AEditor) {
  if (!AEditor.Edit(*FConnection)) return;
  // Opening comes before counting, so a failed open raises without a counted change.
  SetConnected(true);
  if (FController) FController->SetChangeCount(FController->ChangeCount() + 1);
}

// Each connection learns its controller at creation, which is what lets AddSource number its
// sources and SetConnected ask for a password.
TtsrConnectionController::TtsrConnectionController()
    : FConnections([this] {
        auto connection = std::make_unique<TtsrConnection>();
        connection->FController = this;
        return connection;
      }) {}

void TtsrConnectionController::SetChangeCount(int AValue) {
  FChangeCount = AValue;
  // The new value is already stored here, so a handler that reads ChangeCount sees it.
  if (OnChangeCount) OnChangeCount();
}

TtsrConnection& TtsrConnectionController::AddConnection() {
  const int identity = NextIdentity(FConnectionCounter, "connection");
  TtsrConnection& connection = FConnections.Add();
  // The identity is set before the change is counted, so an OnChangeCount handler meets a numbered
  // connection.
  connection.FIdentity = identity;
  SetChangeCount(FChangeCount + 1);
  return connection;
}

void TtsrConnectionController::DeleteConnection(int AIndex) {
  FConnections.Delete(AIndex);
  SetChangeCount(FChangeCount + 1);
}

void TtsrConnectionController::DeactivateConnections() {
  for (int i = 0; i < FConnections.Count(); ++i) FConnections.Items(i).SetConnected(false);
}

bool TtsrConnectionController::Show() {
  FReturnValues.ConnectionIndex = FReturnValues.SourceIndex = FReturnValues.CubeIndex = -1;
  if (!WindowFactory()) return false;
  // The unique_ptr frees the window on every way out, including an exception from Init or
  // ShowModal.
  std::unique_ptr<TtsrConnectionWindow> window = WindowFactory()(*this);
  if (!window) return false;
  if (OnNeedToSetProjectToForm) OnNeedToSetProjectToForm(*window);
  window->Init(FReadOnly);
  if (window->ShowModal()) return true;
  // A cancelled window leaves no half-made choice behind.
  FReturnValues.ConnectionIndex = FReturnValues.SourceIndex = FReturnValues.CubeIndex = -1;
  return false;
}

// Works in passes because a fresh identity may be given only once the highest existing one is
// known. Loaded connections 3 and 7 raise a counter of 0 to 7, so the next added connection gets
// 8.
void TtsrConnectionController::SetAllPropertiesAfterLoad() {
  for (int i = 0; i < FConnections.Count(); ++i) {
    TtsrConnection& connection = FConnections.Items(i);
    connection.FController = this;
    FConnectionCounter = std::max(FConnectionCounter, connection.FIdentity);
  }
  for (int i = 0; i < FConnections.Count(); ++i) {
    TtsrConnection& connection = FConnections.Items(i);
    for (int j = 0; j < connection.FSources.Count(); ++j) {
      TtsrSource& source = connection.FSources.Items(j);
      source.FConnection = &connection;
      FSourceCounter = std::max(FSourceCounter, source.FIdentity);
    }
  }
  for (int i = 0; i < FConnections.Count(); ++i) {
    TtsrConnection& connection = FConnections.Items(i);
    for (int j = 0; j < connection.FSources.Count(); ++j) {
      TtsrSource& source = connection.FSources.Items(j);
      // Only unnumbered sources get an identity, so a repeated call leaves the others alone. With
      // one source at 4 and one at 0, the second becomes 5.
      if (source.FIdentity == 0) source.FIdentity = NextIdentity(FSourceCounter, "source");
    }
  }
}

TtsrConnectionObjectLinker::TtsrConnectionObjectLinker()
    : FOwnController(std::make_unique<TtsrConnectionController>()),
      FConnectionController(FOwnController.get()) {}

void TtsrConnectionObjectLinker::SetConnectionController(TtsrConnectionController* AController) {
  // Returning early keeps the owned controller alive when it is assigned to its own linker; going
  // on would free the object just stored.
  if (AController == FConnectionController) return;
  FConnectionController = AController;
  FOwnController.reset();
}

void TtsrConnectionObjectLinker::SetUseSelfConnectionController(bool AValue) {
  if (AValue) {
    if (!FOwnController) {
      FOwnController = std::make_unique<TtsrConnectionController>();
      // Replaces a shared controller if there was one; the linker never owned that, so it is not
      // freed. The indices stay and now apply to the new, empty controller.
      FConnectionController = FOwnController.get();
    } else if (TtsrConnection* connection = Connection()) {
      connection->FController = FConnectionController;
    }
  } else if (FOwnController) {
    // The plain pointer is cleared along with the owner, since it refers to the same object.
    FConnectionController = nullptr;
    FOwnController.reset();
  }
}

bool TtsrConnectionObjectLinker::ChooseConnection(bool AReadOnly,
                                                  rtl::TPersistent* ASolutionController) {
  if (!FConnectionController) return false;
  // The options belong to the controller, so linkers sharing it share them too; they are set again
  // before each showing.
  TtsrSourceShowOptions& options = FConnectionController->ShowOptions();
  options.DesignMode = sdmConnections;
  options.ShowFromObject = true;
  options.ShowFromProject = false;
  options.ShowOK = true;
  FConnectionController->SetReadOnly(AReadOnly);
  FConnectionController->SetSolutionController(ASolutionController);
  if (!FConnectionController->Show()) return false;
  const TtsrSourceSelect& chosen = FConnectionController->ReturnValues();
  // A confirmed window may still hold no connection, and then the previous indices remain. A
  // chosen connection with source -1 is accepted, and Source() then returns nullptr.
  if (chosen.ConnectionIndex == -1) return false;
  FConnectionIndex = chosen.ConnectionIndex;
  FSourceIndex = chosen.SourceIndex;
  return true;
}

// A destructor that lets an exception out ends the program, so standard exceptions from the
// reconnect stop here. Reopening goes through SetConnected and can therefore ask for a password.
TtsrConnectedState::~TtsrConnectedState() {
  if (!FConnection || FConnection->Connected() == FConnected) return;
  try {
    FConnection->SetConnected(FConnected);
  } catch (const std::exception&) {
  }
}

TtsrConnection* TtsrConnectionObjectLinker::Connection() const {
  // Checked on each call because the index is only a position: after deletions, index 2 with two
  // connections left gives nullptr.
  if (!FConnectionController || FConnectionIndex < 0 ||
      FConnectionIndex >= FConnectionController->ConnectionCount()) {
    return nullptr;
  }
  return &FConnectionController->Connections().Items(FConnectionIndex);
}

TtsrSource* TtsrConnectionObjectLinker::Source() const {
  TtsrConnection* connection = Connection();
  if (!connection || FSourceIndex < 0 || FSourceIndex >= connection->Sources().Count()) {
    return nullptr;
  }
  return &connection->Sources().Items(FSourceIndex);
}

namespace {

// The database connection as a connection stores it: its driver and its parameters, the
// password left out. A form that carries a password still hands it to the connection.
void RegisterStoredDBConnection(rtl::TClassRegistry& ARegistry) {
  auto builder = ARegistry.Register<rtl::TDBConnection>("TDBConnection");
  builder.Property("DriverName", &rtl::TDBConnection::DriverName,
                   &rtl::TDBConnection::SetDriverName)
      .Default(std::string());
  rtl::TPropertyInfo params;
  params.Name = "Params";
  params.Kind = rtl::TPropertyKind::pkStrings;
  params.Default = std::vector<std::string>();
  // Builds a filtered copy of the lines, so the live parameters keep their password while it is
  // being stored.
  params.Get = [](const rtl::TPersistent& AObject) -> rtl::TPropertyValue {
    const auto& connection = static_cast<const rtl::TDBConnection&>(AObject);
    std::vector<std::string> lines;
    for (int i = 0; i < connection.Params().Count(); ++i) {
      const std::string& line = connection.Params().Lines(i);
      if (!IsPasswordLine(line)) lines.push_back(line);
    }
    return lines;
  };
  // The list is built apart and then replaces the old one whole, so parameters missing from the
  // form do not survive. Nothing is filtered in this direction.
  params.Set = [](rtl::TPersistent& AObject, const rtl::TPropertyValue& AValue) {
    rtl::TConnectionParams fresh;
    for (const std::string& line : std::get<std::vector<std::string>>(AValue)) fresh.Add(line);
    static_cast<rtl::TDBConnection&>(AObject).Params() = fresh;
  };
  builder.Add(std::move(params));
}

}  // namespace

void RegisterSourceClasses() {
  rtl::TClassRegistry& registry = rtl::TClassRegistry::Global();
  RegisterStoredDBConnection(registry);
  registry.Register<TtsrSource>("TtsrSource")
      .Property("SourceName", &TtsrSource::SourceName, &TtsrSource::SetSourceName)
      .Default(std::string());
  registry.Register<TtsrConnection>("TtsrConnection")
      .Property("Identity", &TtsrConnection::Identity, &TtsrConnection::SetIdentity)
      .Default(int64_t{0})
      .Object("Sources", &TtsrConnection::Sources)
      .Property("ConnectionName", &TtsrConnection::ConnectionName,
                &TtsrConnection::SetConnectionName)
      .Default(std::string())
      .Object("Connection", &TtsrConnection::Connection);
  registry.Register<TtsrConnectionController>("TtsrConnectionController")
      .Object("Connections", &TtsrConnectionController::Connections);

  auto linker = registry.Register<TtsrConnectionObjectLinker>("TtsrConnectionObjectLinker");
  rtl::TPropertyInfo controller;
  controller.Name = "ConnectionController";
  controller.Kind = rtl::TPropertyKind::pkObject;
  // The controller is handed over as a pointer because a linker may have none, in which case this
  // returns nullptr.
  controller.Object = [](rtl::TPersistent& AObject) -> rtl::TPersistent* {
    return static_cast<TtsrConnectionObjectLinker&>(AObject).ConnectionController();
  };
  linker.Add(std::move(controller));
  linker
      .Property("ConnectionIndex", &TtsrConnectionObjectLinker::ConnectionIndex,
                &TtsrConnectionObjectLinker::SetConnectionIndex)
      .Default(int64_t{-1})
      .Property("SourceIndex", &TtsrConnectionObjectLinker::SourceIndex,
                &TtsrConnectionObjectLinker::SetSourceIndex)
      .Default(int64_t{-1});
}
