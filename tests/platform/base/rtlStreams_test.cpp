/*
 * Checks the memory and file streams, which share one interface for reading, writing, seeking and
 * copying, and the saving of a memory stream to disk. Failures surface as EStreamError, or as
 * EFOpenError when a file cannot be opened or created. The tests share a fixture that gives each
 * of them a temporary folder of its own, so they can count its entries to see whether a failed or
 * finished save left a stray file.
 */
#include "platform/base/rtlStreams.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/rtlExceptions.h"

namespace rtl {
namespace {

namespace fs = std::filesystem;

// Takes the whole content, whatever the current position is.
std::string Text(const TMemoryStream& AStream) {
  const auto bytes = AStream.Bytes();
  return {bytes.begin(), bytes.end()};
}

void Put(TStream& AStream, const std::string& AText) { AStream.WriteBuffer(AText.data(), AText.size()); }

std::string ReadFile(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& APath, const std::string& AText) {
  std::ofstream(APath, std::ios::binary) << AText;
}

class rtlStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer, and
    // FDir can be taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "rtlStreams-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    // One test takes away write permission on the folder; without giving it back, its entries
    // could not be removed.
    fs::permissions(FDir, fs::perms::owner_all);
    fs::remove_all(FDir);
  }
  // Counts direct entries only; the empty braces stand for the end iterator.
  size_t EntryCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(FDir), {})); }

  fs::path FDir;
};

TEST_F(rtlStreams, ReadsAreExact) {
  TMemoryStream stream;
  Put(stream, "abc");
  stream.SetPosition(0);
  char buffer[4];
  try {
    stream.ReadBuffer(buffer, 4);
    FAIL() << "no exception";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  // The position is set again before each read, so the checks do not depend on where a failed read
  // leaves it.
  stream.SetPosition(1);
  EXPECT_THROW(stream.ReadValue<int32_t>(), EStreamError);
  stream.SetPosition(1);
  EXPECT_EQ(stream.ReadValue<uint16_t>(), 'b' | ('c' << 8));  // little-endian
  EXPECT_EQ(stream.Read(buffer, 4), 0u);                       // at the end Read returns 0

  TMemoryStream flags;
  Put(flags, std::string("\0\1\2", 3));
  flags.SetPosition(0);
  EXPECT_FALSE(flags.ReadValue<bool>());
  EXPECT_TRUE(flags.ReadValue<bool>());
  EXPECT_TRUE(flags.ReadValue<bool>());  // any byte but 0 is True
}

TEST_F(rtlStreams, MemoryStreamSeeksAndResizes) {
  TMemoryStream s;
  Put(s, "abcdef");
  // The content is 6 bytes long, so -2 from the end is 4, and one step on from there is 5.
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(s.Seek(1, TSeekOrigin::soCurrent), 5);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  // 5 + INT64_MAX does not fit in an int64_t, so the sum has to be checked before it is used.
  // Neither failed seek moves the position.
  EXPECT_THROW(s.Seek(INT64_MAX, TSeekOrigin::soCurrent), EStreamError);
  EXPECT_EQ(s.Position(), 5);

  // Past the end: reads give nothing, a write fills the gap with zeros.
  s.SetPosition(8);
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0u);
  EXPECT_EQ(s.Size(), 6);
  // Z lands at offset 8, so the size becomes 9 and offsets 6 and 7 are the zero-filled gap.
  Put(s, "Z");
  EXPECT_EQ(Text(s), std::string("abcdef\0\0Z", 9));

  // Cutting keeps the position within the stream; growing again shows zeros, not old bytes.
  s.SetSize(2);
  // The position was 9, after the Z, and is pulled back to the new end.
  EXPECT_EQ(s.Position(), 2);
  s.SetSize(5);
  EXPECT_EQ(Text(s), std::string("ab\0\0\0", 5));
  // Writing three bytes at offset 4 of 5 overwrites one byte and appends two, which gives size 7.
  s.SetPosition(4);
  Put(s, "xyz");
  EXPECT_EQ(Text(s), std::string("ab\0\0xyz", 7));
  EXPECT_THROW(s.SetSize(-1), EStreamError);

  // Appending the stream to itself copies its old content.
  s.Clear();
  Put(s, "0123456789");
  // The source pointer lies in the stream's own buffer, which may move when the write makes it
  // grow, so the old bytes must stay readable until they are copied.
  s.WriteBuffer(s.Memory(), static_cast<size_t>(s.Size()));
  EXPECT_EQ(Text(s), "01234567890123456789");
}

TEST_F(rtlStreams, CopyFromCopiesCountOrAll) {
  TMemoryStream source;
  Put(source, "hello world");
  source.SetPosition(6);
  TMemoryStream target;
  // A positive count copies from the source's current position, here 6, where "world" starts.
  EXPECT_EQ(target.CopyFrom(source, 5), 5);
  EXPECT_EQ(Text(target), "world");
  EXPECT_EQ(target.CopyFrom(source, 0), 11);  // 0: everything from the start
  EXPECT_EQ(Text(target), "worldhello world");

  // Only the three bytes "rld" remain from position 8, so a count of 5 cannot be met.
  source.SetPosition(8);
  EXPECT_THROW(target.CopyFrom(source, 5), EStreamError);
  EXPECT_THROW(target.CopyFrom(source, -1), EStreamError);

  // Through the generic path, from a file.
  const std::string name = (FDir / "copy.bin").string();
  {
    // The inner scope closes the file before it is opened again for reading.
    TFileStream file(name, TFileMode::fmCreate);
    Put(file, "from a file");
  }
  TFileStream file(name, TFileMode::fmOpenRead);
  // Offset 7 is the f of "file". The four bytes from there reach the end, so asking for one more
  // fails.
  file.SetPosition(7);
  TMemoryStream fromFile;
  EXPECT_EQ(fromFile.CopyFrom(file, 4), 4);
  EXPECT_EQ(Text(fromFile), "file");
  EXPECT_THROW(fromFile.CopyFrom(file, 1), EStreamError);
}

TEST_F(rtlStreams, FileStreamReadsWritesAndSeeks) {
  const std::string name = (FDir / "data.bin").string();
  {
    TFileStream file(name, TFileMode::fmCreate);
    Put(file, "abc");
    file.SetPosition(0);
    char c;
    file.ReadBuffer(&c, 1);
    EXPECT_EQ(c, 'a');
    // The read left the position at 1, so X replaces the b and the size stays 3.
    Put(file, "X");  // write after read at the same position
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(file.Seek(0, TSeekOrigin::soEnd), 3);
    EXPECT_THROW(file.Seek(-4, TSeekOrigin::soCurrent), EStreamError);

    // 64-bit positions: a sparse file past 4 GiB.
    const int64_t far = (int64_t{5} << 30) + 7;
    // Seeking past the end does not lengthen the file; the one-byte write there does, to far + 1.
    EXPECT_EQ(file.Seek(far, TSeekOrigin::soBeginning), far);
    Put(file, "!");
    EXPECT_EQ(file.Size(), far + 1);
    EXPECT_EQ(file.Position(), far + 1);
    // Cutting to 4 bytes also pulls the position back. The fourth byte comes from the gap after
    // "aXc" and is zero.
    file.SetSize(4);
    EXPECT_EQ(file.Size(), 4);
    EXPECT_EQ(file.Position(), 4);
    file.Flush();
  }
  EXPECT_EQ(ReadFile(name), std::string("aXc\0", 4));

  TFileStream readOnly(name, TFileMode::fmOpenRead);
  EXPECT_THROW(Put(readOnly, "no"), EStreamError);
  EXPECT_THROW(readOnly.SetSize(0), EStreamError);

  {
    // This mode keeps the existing content, so only offset 1 changes, while fmCreate below empties
    // the same file.
    TFileStream update(name, TFileMode::fmOpenReadWrite);
    update.SetPosition(1);
    Put(update, "Y");
  }
  EXPECT_EQ(ReadFile(name), std::string("aYc\0", 4));
  TFileStream truncate(name, TFileMode::fmCreate);
  EXPECT_EQ(truncate.Size(), 0);
}

TEST_F(rtlStreams, OpenFailureNamesTheFileAndTheReason) {
  // The message has a verb that depends on the mode, the quoted path and the system's reason.
  // POSIX open accepts a directory for reading, so that case needs more than a successful open.
  const struct {
    std::string Name;
    TFileMode Mode;
    std::string Message;
  } cases[] = {
      {(FDir / "missing.bin").string(), TFileMode::fmOpenRead,
       "Cannot open file \"" + (FDir / "missing.bin").string() + "\". No such file or directory"},
      {(FDir / "no" / "dir.bin").string(), TFileMode::fmCreate,
       "Cannot create file \"" + (FDir / "no" / "dir.bin").string() + "\". No such file or directory"},
      {FDir.string(), TFileMode::fmOpenRead, "Cannot open file \"" + FDir.string() + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      TFileStream file(c.Name, c.Mode);
      ADD_FAILURE() << "opened " << c.Name;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.what(), c.Message);
    }
  }
}

TEST_F(rtlStreams, FileRoundTripReplacesTheFileWhole) {
  const fs::path name = FDir / "round.bin";
  TMemoryStream out;
  for (int i = 0; i < 100000; ++i) out.WriteValue<int32_t>(i * 7);
  out.SaveToFile(name.string());
  WriteFile(FDir / "other.txt", "x");
  // Group read without any right for others differs from the usual default for new files, so the
  // later check can tell kept permissions from fresh ones.
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  TMemoryStream in;
  Put(in, "old content");
  // Loading replaces the old content and rewinds to the start.
  in.LoadFromFile(name.string());
  EXPECT_EQ(in.Position(), 0);
  EXPECT_EQ(in.Bytes(), out.Bytes());

  // Saving over an existing file keeps its permissions and leaves no temporary file behind.
  TMemoryStream small;
  Put(small, "small");
  small.SaveToFile(name.string());
  EXPECT_EQ(ReadFile(name), "small");
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The two entries are round.bin and other.txt.
  EXPECT_EQ(EntryCount(), 2u);

  TMemoryStream failed;
  Put(failed, "unchanged");
  EXPECT_THROW(failed.LoadFromFile((FDir / "missing").string()), EFOpenError);
  EXPECT_EQ(Text(failed), "unchanged");
}

TEST_F(rtlStreams, SaveToFileLeavesTheOldFileWhenTheFolderIsReadOnly) {
  const fs::path name = FDir / "keep.bin";
  WriteFile(name, "old");
  TMemoryStream s;
  Put(s, "new content");
  // Without write permission no new entry can be made in the folder. The rights for others let the
  // substitute user below still reach it.
  fs::permissions(FDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  {
    // Root writes anywhere; act as an ordinary user for the attempt.
    const bool root = ::geteuid() == 0;
    // seteuid changes only the effective user, so the process keeps the right to switch back to
    // root. It must do so before the teardown, which needs the original rights on the folder.
    ASSERT_TRUE(!root || ::seteuid(65534) == 0);
    EXPECT_THROW(s.SaveToFile(name.string()), EFOpenError);
    ASSERT_TRUE(!root || ::seteuid(0) == 0);
  }
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(rtlStreams, SaveToFileLeavesTheOldFileWhenTheWriteFails) {
  const fs::path name = FDir / "keep.bin";
  WriteFile(name, "old");
  TMemoryStream s;
  // 1 MiB is far above the 4096-byte limit set below, so the write starts and then fails.
  s.SetSize(1 << 20);

  // A file size limit makes the write fail part way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  limit.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; when it is ignored, the write returns an error instead.
  // Only the soft limit is lowered, so it can be raised again without privileges.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_THROW(s.SaveToFile(name.string()), EStreamError);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

}  // namespace
}  // namespace rtl
