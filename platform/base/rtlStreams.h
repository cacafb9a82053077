// Byte streams: little-endian on every platform we build for. ReadBuffer is exact and raises
// EStreamError on short data; Read returns what was there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Reads up to ACount bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* ABuffer, size_t ACount) = 0;
  // Writes ACount bytes or raises EStreamError; returns ACount.
  virtual size_t Write(const void* ABuffer, size_t ACount) = 0;
  // Returns the new position; raises EStreamError for a negative result.
  virtual int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;
  virtual int64_t Size() const = 0;
  // Grows (zero-filled) or cuts the stream; raises EStreamError where the stream cannot.
  virtual void SetSize(int64_t ASize) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t APos) { Seek(APos, TSeekOrigin::soBeginning); }
  int64_t Remaining() { return Size() - Position(); }

  // Raises EStreamError ("Stream read error") when fewer than ACount bytes are left; the position is
  // then unspecified.
  void ReadBuffer(void* ABuffer, size_t ACount);
  void WriteBuffer(const void* ABuffer, size_t ACount);
  // Copies ACount bytes from ASource's position (0: all of ASource from its start); returns the count.
  int64_t CopyFrom(TStream& ASource, int64_t ACount);

  // A Boolean is one byte: 0 is False, any other value True.
  template <typename T>
  T ReadValue() {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (std::is_same_v<T, bool>) {
      uint8_t b;
      ReadBuffer(&b, 1);
      return b != 0;
    } else {
      T v;
      ReadBuffer(&v, sizeof(T));
      return v;
    }
  }
  template <typename T>
  void WriteValue(const T& AValue) {
    WriteBuffer(&AValue, sizeof(T));
  }
};

// A growable buffer in memory. Seeking past the end is allowed; a write there fills the gap with
// zeros. SetSize keeps the position unless it lies beyond the new end.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  size_t Read(void* ABuffer, size_t ACount) override;
  size_t Write(const void* ABuffer, size_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() const override { return static_cast<int64_t>(FSize); }
  void SetSize(int64_t ASize) override;

  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  void Clear();
  // Replaces the content with all of AStream from its start; position 0 afterwards.
  void LoadFromStream(TStream& AStream);
  void SaveToStream(TStream& AStream) const;
  void LoadFromFile(const std::string& AFileName);
  // Writes the whole file or nothing: a temporary file beside it is renamed into place.
  void SaveToFile(const std::string& AFileName) const;
  std::vector<uint8_t> Bytes() const { return {FData.begin(), FData.begin() + FSize}; }

 private:
  std::vector<uint8_t> FData;  // capacity; FSize bytes are valid
  size_t FSize = 0;
  size_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

// A file on disk; raises EFOpenError when it cannot be opened, with a message naming the file and
// the system's reason. fmCreate creates or truncates and allows reading too. Writes are buffered:
// call Flush to learn of a failed write before the stream is destroyed, which cannot report one.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& AFileName, TFileMode AMode);
  ~TFileStream() override;
  // Raises EStreamError ("Stream read error") on an I/O error; a short count only at the end.
  size_t Read(void* ABuffer, size_t ACount) override;
  size_t Write(const void* ABuffer, size_t ACount) override;
  // Seeking past the end is allowed; a later write fills the gap with zeros.
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() const override;
  // Cuts or zero-extends the file and moves the position to ASize.
  void SetSize(int64_t ASize) override;
  // Hands buffered writes to the system; raises EStreamError ("Stream write error") on failure.
  void Flush();
  const std::string& FileName() const { return FFileName; }

 private:
  enum class TLastOp { None, Read, Write };
  void Switch(TLastOp AOp);

  std::string FFileName;
  std::FILE* FFile = nullptr;
  TLastOp FLastOp = TLastOp::None;
};

// Writes a file whole or not at all: AWrite fills a temporary file beside AFileName (the target of a
// symbolic link), which is synced and renamed into place, keeping the old file's permissions. A
// read-only file is refused (EFOpenError); when AWrite or a write raises, the temporary file is
// removed, the old file stays as it was and the exception passes on.
void WriteFileReplacing(const std::string& AFileName, const std::function<void(TStream&)>& AWrite);

}  // namespace rtl
