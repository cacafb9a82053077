// The repository's connection file "db.ini": "name=value" lines, the driver under "DriverID" and
// the connection's parameters. It never holds a password in clear: a kept password is written as
// "Password=enc:..." (AES-256-GCM under a key of the user's own key file, which only its owner may
// read), and a password not kept is marked "PasswordPrompt=Yes" and asked at each connect.
#pragma once

#include <string>

#include "platform/db/rtlDBConnection.h"

struct TtsrDbIniFiles {
  std::string ReadPath;         // the db.ini read at connect
  std::string WritePath;        // where the connection editor's db.ini is written
  std::string KeyFile;          // the per-user key of kept passwords
  std::string DefaultDatabase;  // the SQLite repository used when ReadPath does not exist
};

// "db/db.ini" beside the program when that file exists, else the XDG config folder's
// (XDG_CONFIG_HOME, else ~/.config) "Corvel Soft/Orvo Tessar BI/db.ini", which is also where it is
// written and where the key file "db.key" lies; ASettingsFolder holds the default SQLite file
// "repository.sqlite".
TtsrDbIniFiles DefaultDbIniFiles(const std::string& ASettingsFolder);

struct TtsrDbIniLoad {
  bool Found = false;          // false: no file; the connection is the default SQLite repository
  bool AskPassword = false;    // the password must be asked before connecting
};

// Loads the connection file into AConnection, which must be closed. An encrypted password is
// decrypted; a "Password" value not in that form is used as it stands. Raises rtl::Exception for a
// file that cannot be read, and for an encrypted password whose key file is missing, readable by
// others or not the user's, or that does not decrypt.
TtsrDbIniLoad LoadDbIni(const TtsrDbIniFiles& AFiles, rtl::TDBConnection& AConnection);

// Writes AConnection's driver and parameters to AFiles.WritePath (its folder made when missing,
// the file readable by its owner only). A password is written encrypted when AKeepPassword (the
// key file made when missing), else left out and marked to be asked. Raises rtl::Exception when a
// file cannot be written.
void SaveDbIni(const TtsrDbIniFiles& AFiles, const rtl::TDBConnection& AConnection,
               bool AKeepPassword);
