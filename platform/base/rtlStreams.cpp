/*
 * Moves bytes between callers, memory and disk behind one stream interface that reports failures
 * as exceptions. The base class builds exact reads, exact writes and stream-to-stream copies out
 * of the virtual Read, Write and Seek. The memory stream keeps its valid length and position apart
 * from the length of its vector, which serves as capacity. The file stream wraps a C FILE and
 * remembers whether it last read or wrote, because changing direction needs a positioning call.
 * Whole-file saving has a fixed order: fill a temporary file, sync it, close it, rename it over
 * the target, then sync the directory.
 */
#include "platform/base/rtlStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <system_error>

#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

[[noreturn]] void ReadError() { throw EStreamError("Stream read error"); }
[[noreturn]] void WriteError() { throw EStreamError("Stream write error"); }

std::string OsError(int AError) { return std::error_code(AError, std::generic_category()).message(); }

// The absolute position a seek asks for; raises for a negative or unrepresentable one.
int64_t SeekTarget(int64_t AOffset, TSeekOrigin AOrigin, int64_t ACurrent, int64_t ASize) {
  const int64_t base = AOrigin == TSeekOrigin::soBeginning ? 0 : AOrigin == TSeekOrigin::soCurrent ? ACurrent : ASize;
  int64_t target;
  // With a size of 100, soEnd and -30 give 70, while -101 gives -1 and raises. The builtin catches
  // int64_t overflow, which would otherwise be undefined behaviour.
  if (__builtin_add_overflow(base, AOffset, &target) || target < 0) throw EStreamError("Invalid stream position");
  return target;
}

}  // namespace

// ---- TStream ----

void TStream::ReadBuffer(void* ABuffer, size_t ACount) {
  auto* out = static_cast<uint8_t*>(ABuffer);
  while (ACount > 0) {
    const size_t n = Read(out, ACount);
    // Read may return less than asked without being at the end, so the loop goes on until a read
    // yields nothing.
    if (n == 0) ReadError();
    out += n;
    ACount -= n;
  }
}

void TStream::WriteBuffer(const void* ABuffer, size_t ACount) {
  if (ACount > 0 && Write(ABuffer, ACount) != ACount) WriteError();
}

// A count of 0 rewinds ASource and takes its whole size; an empty source then copies nothing and
// returns 0.
int64_t TStream::CopyFrom(TStream& ASource, int64_t ACount) {
  if (ACount < 0) throw EStreamError("Invalid stream count");
  if (ACount == 0) {
    ASource.SetPosition(0);
    ACount = ASource.Size();
  }
  // A memory source is written straight from its buffer.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&ASource); memory && memory != this) {
    const int64_t position = memory->Position();
    // The check comes before the write, so a short source leaves the destination untouched. A
    // position past the end makes the difference negative and raises too.
    if (memory->Size() - position < ACount) ReadError();
    WriteBuffer(memory->Memory() + position, static_cast<size_t>(ACount));
    memory->SetPosition(position + ACount);
    return ACount;
  }
  // Other sources pass through a buffer of at most 1 MiB: 2,500,000 bytes go as 1,048,576,
  // 1,048,576 and 402,848. A source that ends early raises after the earlier chunks have already
  // been written.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(ACount, 1 << 20)));
  for (int64_t left = ACount; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    ASource.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= static_cast<int64_t>(n);
  }
  return ACount;
}

// ---- TMemoryStream ----

namespace {

// Capacity for ANeeded bytes, at least doubling so that appends cost amortized O(1).
void Reserve(std::vector<uint8_t>& AData, size_t ANeeded) {
  if (ANeeded <= AData.size()) return;
  try {
    // The vector's size is the capacity here, so the new bytes are real elements that memcpy and
    // memset may touch. From 256 bytes, a need of 300 gives 512 and a need of 2000 gives 2000.
    AData.resize(std::max({ANeeded, AData.size() * 2, size_t{256}}));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
}

size_t CheckedEnd(size_t APosition, size_t ACount) {
  size_t end;
  // Positions and sizes are handed out as int64_t, so an end beyond INT64_MAX is refused even
  // where size_t could hold it.
  if (__builtin_add_overflow(APosition, ACount, &end) || end > static_cast<size_t>(INT64_MAX)) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  return end;
}

}  // namespace

size_t TMemoryStream::Read(void* ABuffer, size_t ACount) {
  if (FPosition >= FSize || ACount == 0) return 0;
  const size_t n = std::min(ACount, FSize - FPosition);
  std::memcpy(ABuffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

size_t TMemoryStream::Write(const void* ABuffer, size_t ACount) {
  // An empty write after seeking past the end does not extend the stream; only real bytes fill the
  // gap.
  if (ACount == 0) return 0;
  const size_t end = CheckedEnd(FPosition, ACount);
  // ABuffer may point into this stream's own memory, which growing would move.
  const auto* source = static_cast<const uint8_t*>(ABuffer);
  const std::less<const uint8_t*> before;
  // The range tested is the whole capacity, not just the FSize valid bytes. std::less gives a
  // total order even for pointers into unrelated blocks, which a plain < does not promise.
  const bool inside = !FData.empty() && !before(source, FData.data()) && before(source, FData.data() + FData.size());
  const size_t offset = inside ? static_cast<size_t>(source - FData.data()) : 0;
  Reserve(FData, end);
  // Reserve may have moved the memory, so the source is found again by its offset.
  if (inside) source = FData.data() + offset;
  // A gap left by seeking past the end reads as zeros.
  if (FPosition > FSize) std::memset(FData.data() + FSize, 0, FPosition - FSize);
  // memmove, because a source inside this stream may overlap the place written to.
  std::memmove(FData.data() + FPosition, source, ACount);
  FPosition = end;
  FSize = std::max(FSize, end);
  return ACount;
}

int64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = static_cast<size_t>(SeekTarget(AOffset, AOrigin, static_cast<int64_t>(FPosition), Size()));
  return static_cast<int64_t>(FPosition);
}

void TMemoryStream::SetSize(int64_t ASize) {
  if (ASize < 0) throw EStreamError("Invalid stream size");
  const auto size = static_cast<size_t>(ASize);
  Reserve(FData, size);
  // Cutting the stream leaves old bytes in the capacity, so growing again must clear them. Cutting
  // from 10 to 4 and growing to 10 gives six zeros.
  if (size > FSize) std::memset(FData.data() + FSize, 0, size - FSize);
  FSize = size;
  FPosition = std::min(FPosition, FSize);
}

void TMemoryStream::Clear() {
  // Unlike SetSize(0), this also asks the vector to give its memory back. Pointers obtained from
  // Memory() are invalid afterwards.
  FData.clear();
  FData.shrink_to_fit();
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& AStream) {
  // Read into a fresh buffer so that a failed load leaves this stream as it was.
  AStream.SetPosition(0);
  const int64_t size = AStream.Size();
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  AStream.ReadBuffer(data.data(), data.size());
  // From here on nothing can raise, so content, size and position change together.
  FData = std::move(data);
  FSize = FData.size();
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& AStream) const {
  if (&AStream == this) {
    // Writing to this stream changes the very buffer and size being saved, so a copy is written.
    // Ten bytes with the position at 10 become twenty.
    const std::vector<uint8_t> copy = Bytes();
    AStream.WriteBuffer(copy.data(), copy.size());
  } else {
    AStream.WriteBuffer(FData.data(), FSize);
  }
}

void TMemoryStream::LoadFromFile(const std::string& AFileName) {
  TFileStream file(AFileName, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

namespace {

// Closes a descriptor and removes the temporary file unless it was renamed into place.
class TTempFile {
 public:
  TTempFile(int AFd, std::string AName) : FFd(AFd), FName(std::move(AName)) {}
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  // Runs on the exception paths of WriteFileReplacing too: an FFd of -1 means already closed, an
  // empty FName means the file is to stay.
  ~TTempFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FName.empty()) ::unlink(FName.c_str());
  }
  int Fd() const { return FFd; }
  // Returns the errno of a failed close, 0 on success.
  int Close() {
    const int rc = ::close(FFd);
    // Linux releases the descriptor even when close reports an error, so it is marked closed
    // either way and the destructor does not close a number that may have been reused.
    FFd = -1;
    return rc == 0 ? 0 : errno;
  }
  void Keep() { FName.clear(); }

 private:
  int FFd;
  std::string FName;
};

// "/a/b.txt" gives "/a", "/b" gives "/" and "b" gives ".".
std::string Directory(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : APath.substr(0, slash);
}

}  // namespace

void TMemoryStream::SaveToFile(const std::string& AFileName) const {
  WriteFileReplacing(AFileName, [this](TStream& AFile) { AFile.WriteBuffer(FData.data(), FSize); });
}

namespace {

// The write side of a temporary file: unbuffered writes to its descriptor.
class TDescriptorStream : public TStream {
 public:
  // Keeps a reference to the name for its messages, so the string must outlive the stream.
  TDescriptorStream(int AFd, const std::string& AFileName) : FFd(AFd), FFileName(AFileName) {}
  size_t Read(void*, size_t) override { ReadError(); }
  size_t Write(const void* ABuffer, size_t ACount) override {
    const auto* data = static_cast<const uint8_t*>(ABuffer);
    for (size_t left = ACount; left > 0;) {
      // One call may write less than asked, so the loop advances by what was taken. Each request
      // is capped at 1 GiB, and a call interrupted by a signal is repeated.
      const ssize_t n = ::write(FFd, data, std::min<size_t>(left, size_t{1} << 30));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail(n < 0 ? errno : EIO);
      data += n;
      left -= static_cast<size_t>(n);
    }
    return ACount;
  }
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override {
    const off_t result = ::lseek(FFd, AOffset,
                                 AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                                 : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                                     : SEEK_END);
    if (result < 0) Fail(errno);
    return result;
  }
  int64_t Size() const override {
    struct stat info {};
    return ::fstat(FFd, &info) == 0 ? info.st_size : 0;
  }
  void SetSize(int64_t ASize) override {
    if (::ftruncate(FFd, ASize) != 0) Fail(errno);
    Seek(ASize, TSeekOrigin::soBeginning);
  }
  [[noreturn]] void Fail(int AError) const {
    throw EStreamError("Stream write error: \"" + FFileName + "\". " + OsError(AError));
  }

 private:
  int FFd;
  const std::string& FFileName;
};

}  // namespace

void WriteFileReplacing(const std::string& AFileName, const std::function<void(TStream&)>& AWrite) {
  // Replace the file a symbolic link points to, not the link.
  std::string target = AFileName;
  // realpath fails for a file that does not exist yet; the name is then used as given.
  if (char* real = ::realpath(AFileName.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  // A file its owner made read-only is not replaced behind their back.
  if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    throw EFOpenError("Cannot create file \"" + AFileName + "\". " + OsError(errno));
  }

  static std::atomic<unsigned> counter{0};
  int fd = -1;
  std::string tempName;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // The temporary file lies in the target's directory because a rename is atomic only within one
    // file system. Process id and shared counter keep processes and threads apart.
    tempName = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    // O_EXCL refuses a name already present, so no other file is overwritten; EEXIST moves on to
    // the next counter value, any other error ends the search.
    fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    throw EFOpenError("Cannot create file \"" + AFileName + "\". " + OsError(errno));
  }
  TTempFile temp(fd, tempName);
  // The new file starts with 0666 less the umask, so an existing file's permission bits are
  // carried over. A failure here does not stop the save.
  if (existed) (void)::fchmod(fd, old.st_mode & 07777);

  TDescriptorStream stream(fd, AFileName);
  AWrite(stream);
  // The data must be on disk before the rename makes it the file, or a crash could leave it empty.
  if (::fsync(fd) != 0) stream.Fail(errno);
  // Some file systems report a failed write only at close, so this result counts before the
  // rename.
  if (const int error = temp.Close()) stream.Fail(error);
  if (::rename(tempName.c_str(), target.c_str()) != 0) {
    throw EFOpenError("Cannot create file \"" + AFileName + "\". " + OsError(errno));
  }
  // The temporary name is gone after the rename; clearing it stops the destructor from trying to
  // unlink it.
  temp.Keep();
  // Syncing the directory makes the rename itself durable. The new file is already in place, so
  // failures are ignored.
  if (const int dir = ::open(Directory(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& AFileName, TFileMode AMode) : FFileName(AFileName) {
  const char* mode = AMode == TFileMode::fmCreate ? "w+be" : AMode == TFileMode::fmOpenRead ? "rbe" : "r+be";
  FFile = std::fopen(AFileName.c_str(), mode);
  if (FFile == nullptr) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    throw EFOpenError(std::string(AMode == TFileMode::fmCreate ? "Cannot create file \"" : "Cannot open file \"") +
                      AFileName + "\". " + OsError(error));
  }
  // A directory opens for reading on Linux but cannot be read as a stream.
  struct stat info {};
  if (::fstat(::fileno(FFile), &info) == 0 && S_ISDIR(info.st_mode)) {
    // The destructor does not run when a constructor throws, so the file is closed here.
    std::fclose(FFile);
    FFile = nullptr;
    throw EFOpenError("Cannot open file \"" + AFileName + "\". " + OsError(EISDIR));
  }
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

void TFileStream::Switch(TLastOp AOp) {
  // C streams need a positioning call between reading and writing.
  if (FLastOp != TLastOp::None && FLastOp != AOp && ::fseeko(FFile, 0, SEEK_CUR) != 0) {
    if (AOp == TLastOp::Read) ReadError();
    WriteError();
  }
  FLastOp = AOp;
}

size_t TFileStream::Read(void* ABuffer, size_t ACount) {
  if (ACount == 0) return 0;
  Switch(TLastOp::Read);
  const size_t n = std::fread(ABuffer, 1, ACount, FFile);
  if (n < ACount && std::ferror(FFile)) {
    // Clearing the error flag keeps an old failure from being taken for a new one on the next
    // short read.
    std::clearerr(FFile);
    ReadError();
  }
  return n;
}

size_t TFileStream::Write(const void* ABuffer, size_t ACount) {
  if (ACount == 0) return 0;
  Switch(TLastOp::Write);
  if (std::fwrite(ABuffer, 1, ACount, FFile) != ACount) {
    std::clearerr(FFile);
    WriteError();
  }
  return ACount;
}

void TFileStream::Flush() {
  if (std::fflush(FFile) != 0) WriteError();
}

int64_t TFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  const int64_t current = ::ftello(FFile);
  if (current < 0) throw EStreamError("Invalid stream position");
  // Position() comes this way, so asking for it neither drops the C buffer nor forgets the last
  // operation.
  if (AOrigin == TSeekOrigin::soCurrent && AOffset == 0) return current;
  // Size() is asked for only when seeking from the end, and it flushes pending writes first so
  // that they count.
  const int64_t target = SeekTarget(AOffset, AOrigin, current, AOrigin == TSeekOrigin::soEnd ? Size() : 0);
  if (::fseeko(FFile, static_cast<off_t>(target), SEEK_SET) != 0) throw EStreamError("Invalid stream position");
  FLastOp = TLastOp::None;
  return target;
}

int64_t TFileStream::Size() const {
  // Buffered writes are not yet in the file.
  if (FLastOp == TLastOp::Write && std::fflush(FFile) != 0) WriteError();
  struct stat info {};
  if (::fstat(::fileno(FFile), &info) != 0) throw EStreamError("Cannot get the size of \"" + FFileName + "\"");
  return static_cast<int64_t>(info.st_size);
}

void TFileStream::SetSize(int64_t ASize) {
  if (ASize < 0) throw EStreamError("Invalid stream size");
  // Bytes still buffered would otherwise reach the file after the cut and lengthen it again.
  Flush();
  if (::ftruncate(::fileno(FFile), static_cast<off_t>(ASize)) != 0) {
    throw EStreamError("Cannot set the size of \"" + FFileName + "\". " + OsError(errno));
  }
  Seek(ASize, TSeekOrigin::soBeginning);
}

}  // namespace rtl
