// The memory table of a document container: rows of a code (a text of at most 50 bytes), an index
// and the row's bytes, kept in the order they were appended. Closing the table drops its rows.
//
// Stored form, little-endian, self-delimiting so that a container can sit inside a row of another:
//   "TSRC" signature, uint16 version (1), uint16 reserved (0)
//   per row: uint8 1, uint8 code length, code bytes, int32 index, uint64 byte count, bytes
//   uint8 0 (end of rows), uint32 CRC-32 of every byte from the signature to the end mark
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlStreams.h"

// A container that cannot be read (not a container, truncated, damaged) or a row that cannot be
// stored.
class EtsrContainerError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

struct TtsrRow {
  std::string Code;
  int32_t Index = 0;
  std::vector<uint8_t> Storage;
};

class TtsrRowTable {
 public:
  static constexpr size_t CodeSize = 50;
  static constexpr uint16_t Version = 1;

  TtsrRowTable() = default;
  TtsrRowTable(const TtsrRowTable&) = delete;
  TtsrRowTable& operator=(const TtsrRowTable&) = delete;

  bool Active() const { return FActive; }
  // Opens the table empty.
  void Open();
  void Close();
  void EmptyTable() { FRows.clear(); }
  const std::vector<TtsrRow>& Rows() const { return FRows; }

  // Raise EtsrContainerError on a closed table and for a code longer than CodeSize bytes.
  void AppendRow(std::string ACode, int32_t AIndex, std::vector<uint8_t> AStorage);
  // The row's bytes are the whole of AStorage, from its start.
  void AppendRow(std::string ACode, int32_t AIndex, rtl::TStream& AStorage);

  // Writes the rows at AStream's position; raises EtsrContainerError on a closed table.
  void SaveToStream(rtl::TStream& AStream) const;
  // Reads a stored table from AStream's position (left after its checksum) and opens the table
  // with its rows. Raises EtsrContainerError when the bytes are no container, are cut short or
  // fail the checksum; the table is then as it was and the stream position unspecified.
  void LoadFromStream(rtl::TStream& AStream);

 private:
  void CheckActive() const;

  bool FActive = false;
  std::vector<TtsrRow> FRows;
};

// A read-only stream over bytes held elsewhere (a row's storage), which must outlive it.
class TtsrBytesStream : public rtl::TStream {
 public:
  explicit TtsrBytesStream(const std::vector<uint8_t>& ABytes) : FBytes(ABytes) {}
  size_t Read(void* ABuffer, size_t ACount) override;
  // Raises EStreamError: the stream is read-only.
  size_t Write(const void* ABuffer, size_t ACount) override;
  int64_t Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) override;
  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
  // Raises EStreamError: the stream is read-only.
  void SetSize(int64_t ASize) override;

 private:
  const std::vector<uint8_t>& FBytes;
  size_t FPosition = 0;
};

// A stream that writes into a byte buffer of its own, handed over whole by TakeBytes, so that a
// row's bytes are made once and moved into the row, never copied.
class TtsrBytesWriter : public rtl::TStream {
 public:
  size_t Read(void* ABuffer, size_t ACount) override;
  size_t Write(const void* ABuffer, size_t ACount) override;
  int64_t Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) override;
  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
  void SetSize(int64_t ASize) override;
  // The bytes written; the stream is empty afterwards.
  std::vector<uint8_t> TakeBytes();

 private:
  std::vector<uint8_t> FBytes;
  size_t FPosition = 0;
};
