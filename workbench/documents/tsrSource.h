// Connections and sources of the documents that read data. A controller owns its connections, a
// connection owns its database connection and its sources; a linker points, by position, at one
// connection and one source of a controller that it owns itself or shares with a project.
// The password of a connection stays in memory: the text form is written without it, and a
// connection that fails to open without one asks for it through the controller's OnNeedPassword.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/rtlPersistent.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/streaming/rtlCollection.h"

class TtsrConnection;
class TtsrConnectionController;

enum TWConnectionControllerDesignMode { sdmConnections, sdmCubes };

// How the connection window opens.
class TtsrSourceShowOptions : public rtl::TPersistent {
 public:
  TWConnectionControllerDesignMode DesignMode = sdmConnections;
  bool ShowFromObject = true;
  bool ShowFromProject = false;
  bool ShowOK = false;
};

// What the connection window returns; -1 means nothing chosen.
class TtsrSourceSelect : public rtl::TPersistent {
 public:
  int ConnectionIndex = -1;
  int SourceIndex = -1;
  int CubeIndex = -1;
};

// Edits a database connection's driver and parameters; false, with AConnection unchanged, when the
// user cancels.
class TtsrConnectionEditor {
 public:
  virtual ~TtsrConnectionEditor() = default;
  virtual bool Edit(rtl::TDBConnection& AConnection) = 0;
};

// The connection and source window as a controller opens it; the windows provide it through
// SetConnectionWindowFactory.
class TtsrConnectionWindow {
 public:
  virtual ~TtsrConnectionWindow() = default;
  // Takes AReadOnly as the window's base read-only state and fills the window from its
  // controller.
  virtual void Init(bool AReadOnly) = 0;
  // Shows the window until the user closes it; true when the user confirmed a choice, which the
  // window has put in the controller's ReturnValues.
  virtual bool ShowModal() = 0;
};

using TtsrConnectionWindowFactory =
    std::function<std::unique_ptr<TtsrConnectionWindow>(TtsrConnectionController&)>;
// The program's factory of connection windows; none until the windows set one.
void SetConnectionWindowFactory(TtsrConnectionWindowFactory AFactory);

class TtsrSource : public rtl::TCollectionItem {
 public:
  const std::string& SourceName() const { return FSourceName; }
  void SetSourceName(std::string AName) { FSourceName = std::move(AName); }
  // Not stored; handed out by the controller's SourceCounter.
  int Identity() const { return FIdentity; }
  // The connection that holds the source.
  TtsrConnection* Connection() const { return FConnection; }

 private:
  friend class TtsrConnection;
  friend class TtsrConnectionController;
  std::string FSourceName;
  int FIdentity = 0;
  TtsrConnection* FConnection = nullptr;
};

class TtsrConnection : public rtl::TCollectionItem {
 public:
  TtsrConnection();

  int Identity() const { return FIdentity; }
  void SetIdentity(int AIdentity) { FIdentity = AIdentity; }
  rtl::TCollectionOf<TtsrSource>& Sources() { return FSources; }
  const std::string& ConnectionName() const { return FConnectionName; }
  void SetConnectionName(std::string AName) { FConnectionName = std::move(AName); }
  rtl::TDBConnection& Connection() { return *FConnection; }
  // The controller that holds the connection; nullptr outside one.
  TtsrConnectionController* Controller() const { return FController; }

  // Appends a source whose identity is the controller's next SourceCounter; counts a change.
  // Raises rtl::EListError, adding nothing, when the counter has reached the largest Integer.
  TtsrSource& AddSource();
  // Raises rtl::EListError for an index out of range.
  void DeleteSource(int AIndex);

  bool Connected() const { return FConnection->Connected(); }
  // Opening raises rtl::EDatabaseError. A server connection that fails to open while it knows no
  // password asks the controller's OnNeedPassword once and tries again with the answer; a
  // cancelled question raises the first failure. The answer is kept only when the open succeeds.
  void SetConnected(bool AConnected);

  // Lets AEditor edit the connection; when the user confirms, opens it and counts a change of the
  // controller. A cancelled edit changes nothing.
  void Show(TtsrConnectionEditor& AEditor);

 private:
  friend class TtsrConnectionController;
  friend class TtsrConnectionObjectLinker;
  bool CanAskPassword() const;

  int FIdentity = 0;
  rtl::TCollectionOf<TtsrSource> FSources;
  std::string FConnectionName;
  std::unique_ptr<rtl::TDBConnection> FConnection;
  TtsrConnectionController* FController = nullptr;
};

class TtsrConnectionController : public rtl::TPersistent {
 public:
  TtsrConnectionController();

  // The highest identities handed out; they never go down.
  int ConnectionCounter() const { return FConnectionCounter; }
  int SourceCounter() const { return FSourceCounter; }
  rtl::TCollectionOf<TtsrConnection>& Connections() { return FConnections; }
  int ConnectionCount() const { return FConnections.Count(); }

  TtsrSourceSelect& ReturnValues() { return FReturnValues; }
  TtsrSourceShowOptions& ShowOptions() { return FShowOptions; }

  int ChangeCount() const { return FChangeCount; }
  // Stores the value, then fires OnChangeCount.
  void SetChangeCount(int AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  // The owning solution controller, not owned.
  rtl::TPersistent* SolutionController() const { return FSolutionController; }
  void SetSolutionController(rtl::TPersistent* AController) { FSolutionController = AController; }

  std::function<void()> OnChangeCount;
  // Fired by Show with the window being opened, before it is initialised.
  std::function<void(TtsrConnectionWindow& AWindow)> OnNeedToSetProjectToForm;
  // Asks for the password of AConnection into APassword; false when the user cancels.
  std::function<bool(const TtsrConnection& AConnection, std::string& APassword)> OnNeedPassword;

  // Appends a connection whose identity is the next ConnectionCounter; counts a change. Raises
  // rtl::EListError, adding nothing, when the counter has reached the largest Integer (a loaded
  // identity can put it there).
  TtsrConnection& AddConnection();
  // Raises rtl::EListError for an index out of range. The other identities stay as they are.
  void DeleteConnection(int AIndex);
  void DeactivateConnections();
  // Opens the connection window on this controller modally, ReturnValues cleared first, and
  // frees it afterwards. True when the user confirmed a choice (in ReturnValues); false when the
  // window was cancelled, which leaves ReturnValues cleared, or when no window factory is set.
  bool Show();
  // After a text form was read: sets the back references, raises ConnectionCounter to the highest
  // connection identity, and gives the sources (whose identities are not stored) fresh ones from
  // SourceCounter, so that no identity repeats.
  void SetAllPropertiesAfterLoad();

 private:
  friend class TtsrConnection;
  int FConnectionCounter = 0;
  int FSourceCounter = 0;
  rtl::TCollectionOf<TtsrConnection> FConnections;
  TtsrSourceSelect FReturnValues;
  TtsrSourceShowOptions FShowOptions;
  int FChangeCount = 0;
  bool FReadOnly = false;
  rtl::TPersistent* FSolutionController = nullptr;
};

// Points at a connection and a source of a controller. At creation it owns an empty controller;
// a linker in a project shares the project's controller, which must outlive it.
class TtsrConnectionObjectLinker : public rtl::TPersistent {
 public:
  TtsrConnectionObjectLinker();

  // nullptr when the linker has none.
  TtsrConnectionController* ConnectionController() const { return FConnectionController; }
  // Refers to a shared controller (or none); an owned controller is freed first and
  // UseSelfConnectionController becomes false. Assigning the owned one changes nothing.
  void SetConnectionController(TtsrConnectionController* AController);
  int ConnectionIndex() const { return FConnectionIndex; }
  void SetConnectionIndex(int AIndex) { FConnectionIndex = AIndex; }
  int SourceIndex() const { return FSourceIndex; }
  void SetSourceIndex(int AIndex) { FSourceIndex = AIndex; }

  bool UseSelfConnectionController() const { return FOwnController != nullptr; }
  // True after false: a new, empty controller is owned. True again: the linked connection's back
  // reference is pointed at the controller again. False after true: the owned controller is
  // freed, leaving none until a shared one is assigned.
  void SetUseSelfConnectionController(bool AValue);

  // Opens the connection window on the controller for a document (AReadOnly and
  // ASolutionController are the document's); a confirmed choice of a connection becomes the
  // linker's connection and source. False, changing nothing, when none was chosen.
  bool ChooseConnection(bool AReadOnly, rtl::TPersistent* ASolutionController);

  // nullptr without a controller or for an index out of range (-1 included).
  TtsrConnection* Connection() const;
  TtsrSource* Source() const;

 private:
  std::unique_ptr<TtsrConnectionController> FOwnController;
  TtsrConnectionController* FConnectionController = nullptr;
  int FConnectionIndex = -1;
  int FSourceIndex = -1;
};

// Puts a connection back into the state it had at construction when the scope ends (a save
// disconnects every connection); a reconnect that fails then is not reported.
class TtsrConnectedState {
 public:
  explicit TtsrConnectedState(TtsrConnection* AConnection)
      : FConnection(AConnection), FConnected(AConnection && AConnection->Connected()) {}
  ~TtsrConnectedState();
  TtsrConnectedState(const TtsrConnectedState&) = delete;
  TtsrConnectedState& operator=(const TtsrConnectedState&) = delete;

 private:
  TtsrConnection* FConnection;
  bool FConnected;
};

// Registers the classes above (and the database connection stored inside a connection, without
// its password) with the class registry. Registering again replaces the entries.
void RegisterSourceClasses();
