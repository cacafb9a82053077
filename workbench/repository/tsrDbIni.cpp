/*
 * Reads and writes the repository's connection settings and protects a kept password with a key
 * held in a separate file. Loading parses the text, takes the driver and the prompt flag out of
 * the parameters, decrypts the password where it is marked as encrypted, and then hands the rest
 * to the connection. Saving goes the other way and replaces the file by a rename. Encrypt and
 * Decrypt must agree on one layout, which is the nonce, the cipher text and the tag in base64
 * behind the prefix.
 */
#include "workbench/repository/tsrDbIni.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlProgramFolder.h"

namespace fs = std::filesystem;

namespace {

// Tells an encrypted password from a plain one, so it must stay the same for files already
// written.
constexpr std::string_view kProtected = "enc:";
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // A relative XDG_CONFIG_HOME is ignored, since it would make the folder depend on the current
  // directory.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr ? home : "") / ".config";
  }
  return (base / "Corvel Soft" / "Orvo Tessar BI").string();
}

// It does not return, so the code after a call may rely on the descriptor being valid.
[[noreturn]] void RaiseSystem(const std::string& AWhat, const std::string& APath) {
  throw rtl::Exception(AWhat + " '" + APath + "': " + std::strerror(errno));
}

// The key, made when missing and AMake. The file must be a regular file of the user's, readable
// and writable by the user only, and hold exactly the key.
std::vector<unsigned char> ReadKey(const std::string& APath, bool AMake) {
  std::vector<unsigned char> key(kKeyBytes);
  // O_NOFOLLOW makes the open fail when the key's name is a symbolic link, so the key is not read
  // from wherever a link points.
  int fd = ::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Only a missing file leads to a new key. Any other failure is raised below, because a fresh key
  // would make the passwords already encrypted unreadable.
  if (fd < 0 && errno == ENOENT && AMake) {
    fs::create_directories(fs::path(APath).parent_path());
    if (RAND_bytes(key.data(), static_cast<int>(kKeyBytes)) != 1) {
      throw rtl::Exception("No random key for the connection file");
    }
    // O_EXCL makes this fail if another process has created the file in the meantime, instead of
    // overwriting its key. Mode 0600 is what the permission test below demands at the next read.
    fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) RaiseSystem("Cannot create the key file", APath);
    const bool written = ::write(fd, key.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes);
    ::close(fd);
    if (!written) RaiseSystem("Cannot write the key file", APath);
    return key;
  }
  if (fd < 0) RaiseSystem("Cannot open the key file", APath);
  struct stat info {};
  // The tests use the open descriptor, so they judge the same file that is read. The read comes
  // last and runs only when owner, mode and size have passed.
  const bool sound = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                     info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
                     info.st_size == static_cast<off_t>(kKeyBytes) &&
                     ::read(fd, key.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes);
  ::close(fd);
  if (!sound) {
    throw rtl::Exception("The key file '" + APath +
                         "' must be yours, readable by you only, and hold its key");
  }
  return key;
}

std::string Encrypt(const std::string& AClear, const std::vector<unsigned char>& AKey) {
  // An 8-byte password gives 12 + 8 + 16 = 36 bytes, which become 48 base64 characters, or 52 with
  // the prefix.
  std::vector<unsigned char> out(kNonceBytes + AClear.size() + kTagBytes);
  // A fresh nonce for each encryption, since GCM loses its protection when a nonce is used twice
  // under one key.
  if (RAND_bytes(out.data(), static_cast<int>(kNonceBytes)) != 1) {
    throw rtl::Exception("No random nonce for the connection file");
  }
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  // The order matters: the tag can be fetched only after the final step. The chain stops at the
  // first failure, and the context is freed either way.
  const bool ok =
      context != nullptr &&
      EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, AKey.data(), out.data()) == 1 &&
      EVP_EncryptUpdate(context, out.data() + kNonceBytes, &length,
                        reinterpret_cast<const unsigned char*>(AClear.data()),
                        static_cast<int>(AClear.size())) == 1 &&
      EVP_EncryptFinal_ex(context, out.data() + kNonceBytes + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          out.data() + kNonceBytes + AClear.size()) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) throw rtl::Exception("The password cannot be encrypted");
  // EVP_EncodeBlock also writes a closing zero, which falls on the string's own terminator.
  std::string text(4 * ((out.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), out.data(),
                  static_cast<int>(out.size()));
  return std::string(kProtected) + text;
}

// AText must begin with the prefix, which is cut off without a test; LoadDbIni checks it before
// the call.
std::string Decrypt(std::string_view AText, const std::vector<unsigned char>& AKey) {
  const std::string_view encoded = AText.substr(kProtected.size());
  std::vector<unsigned char> raw(encoded.size() / 4 * 3 + 3);
  int decoded = encoded.size() % 4 == 0
                    ? EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(encoded.data()),
                                      static_cast<int>(encoded.size()))
                    : -1;
  if (decoded >= 0) {
    // The decoder counts padding as data. A 7-byte password makes 35 bytes, encoded with one '=';
    // the decoder reports 36 and this brings it back to 35, without which the tag would be sought
    // one byte too far.
    if (encoded.size() >= 1 && encoded.back() == '=') --decoded;
    if (encoded.size() >= 2 && encoded[encoded.size() - 2] == '=') --decoded;
  }
  // The cast keeps the comparison signed, so the -1 of a failed decode is caught too. Exactly 28
  // bytes is valid and stands for an empty password.
  if (decoded < static_cast<int>(kNonceBytes + kTagBytes)) {
    throw rtl::Exception("The password of the connection file is damaged");
  }
  const size_t clearBytes = static_cast<size_t>(decoded) - kNonceBytes - kTagBytes;
  std::string clear(clearBytes, '\0');
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  // The final step checks the tag, so it needs the tag set first. Until it succeeds the decrypted
  // bytes are unverified, and they are not returned.
  const bool ok =
      context != nullptr &&
      EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, AKey.data(), raw.data()) == 1 &&
      EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(clear.data()), &length,
                        raw.data() + kNonceBytes, static_cast<int>(clearBytes)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          raw.data() + kNonceBytes + clearBytes) == 1 &&
      EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(clear.data()) + length,
                          &length) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) {
    throw rtl::Exception("The password of the connection file does not decrypt with this user's key");
  }
  return clear;
}

}  // namespace

TtsrDbIniFiles DefaultDbIniFiles(const std::string& ASettingsFolder) {
  TtsrDbIniFiles files;
  const std::string config = ConfigFolder();
  files.WritePath = (fs::path(config) / "db.ini").string();
  files.KeyFile = (fs::path(config) / "db.key").string();
  const std::string beside = rtl::ProgramFolder();
  std::error_code ignored;
  if (!beside.empty() && fs::is_regular_file(fs::path(beside) / "db" / "db.ini", ignored)) {
    files.ReadPath = (fs::path(beside) / "db" / "db.ini").string();
  } else {
    // With no file beside the program, reading and writing use the same path, so a saved
    // connection is the one loaded next.
    files.ReadPath = files.WritePath;
  }
  files.DefaultDatabase = (fs::path(ASettingsFolder) / "repository.sqlite").string();
  return files;
}

TtsrDbIniLoad LoadDbIni(const TtsrDbIniFiles& AFiles, rtl::TDBConnection& AConnection) {
  TtsrDbIniLoad result;
  std::error_code error;
  if (!fs::exists(AFiles.ReadPath, error)) {
    AConnection.SetDriverName("SQLite");
    AConnection.Params().Clear();
    AConnection.Params().SetValues("Database", AFiles.DefaultDatabase);
    AConnection.Params().SetValues("OpenMode", "CreateUTF8");
    return result;
  }
  std::ifstream in(AFiles.ReadPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in || in.bad()) {
    throw rtl::Exception("Cannot read the connection file '" + AFiles.ReadPath + "'");
  }
  std::string content = text.str();
  // A byte order mark left in place would become part of the first name, and that line would not
  // be found.
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
  rtl::TConnectionParams params;
  params.SetText(content);
  AConnection.SetDriverName(params.Values("DriverID"));
  params.SetValues("DriverID", "");
  result.AskPassword = params.Values("PasswordPrompt") == "Yes";
  params.SetValues("PasswordPrompt", "");
  const std::string password = params.Values("Password");
  if (password.rfind(kProtected, 0) == 0) {
    // Loading passes false and so makes no key, as a new one could not decrypt what an old one
    // encrypted.
    params.SetValues("Password", Decrypt(password, ReadKey(AFiles.KeyFile, false)));
  }
  // The parameters are assigned last, so a password that fails to decrypt leaves the connection's
  // former ones; the driver name has changed by then.
  AConnection.Params() = params;
  result.Found = true;
  return result;
}

void SaveDbIni(const TtsrDbIniFiles& AFiles, const rtl::TDBConnection& AConnection,
               bool AKeepPassword) {
  rtl::TConnectionParams params = AConnection.Params();
  const std::string password = params.Values("Password");
  // The work is done on a copy. The password is taken out of it before the loop below, which would
  // otherwise write it in clear.
  params.SetValues("Password", "");
  params.SetValues("DriverID", "");
  params.SetValues("PasswordPrompt", "");
  std::string text = "DriverID=" + AConnection.DriverName() + "\n";
  for (int i = 0; i < params.Count(); ++i) text += params.Lines(i) + "\n";
  if (!password.empty()) {
    // The key is read or made before the connection file is touched, so a failure here leaves the
    // old file as it was.
    text += AKeepPassword ? "Password=" + Encrypt(password, ReadKey(AFiles.KeyFile, true)) + "\n"
                          : std::string("PasswordPrompt=Yes\n");
  }
  const fs::path target(AFiles.WritePath);
  fs::create_directories(target.parent_path());
  const std::string temporary = AFiles.WritePath + ".tmp";
  ::unlink(temporary.c_str());
  // O_EXCL with mode 0600 ensures a newly made file with narrow permissions, not an existing one
  // with wider ones.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) RaiseSystem("Cannot write the connection file", temporary);
  // A short write counts as a failure. The sync puts the data on disk before the rename makes it
  // the current file.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  // The rename replaces the old file in one step, so a reader finds either the old content or the
  // new.
  if (!written || ::rename(temporary.c_str(), AFiles.WritePath.c_str()) != 0) {
    ::unlink(temporary.c_str());
    RaiseSystem("Cannot write the connection file", AFiles.WritePath);
  }
}
