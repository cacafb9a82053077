// Byte streams: little-endian on every platform we build for. ReadBuffer is exact and raises
// EStreamError on short data; Read returns what was there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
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

  template <typename T>
  T ReadValue() {
    T v;
    ReadBuffer(&v, sizeof(T));
    return v;
  }
  template <typename T>
  void WriteValue(const T& AValue) {
    WriteBuffer(&AValue, sizeof(T));
  }
};

// A growable buffer in memory.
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

// A file on disk; raises EFOpenError when it cannot be opened.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& AFileName, TFileMode AMode);
  ~TFileStream() override;
  size_t Read(void* ABuffer, size_t ACount) override;
  size_t Write(const void* ABuffer, size_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t Size() const override;
  void SetSize(int64_t ASize) override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
  std::FILE* FFile = nullptr;
};

}  // namespace rtl
