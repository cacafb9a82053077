/*
 * Stores a table of rows as one checked binary stream, and offers two in-memory streams for the
 * bytes of a row. Saving writes a header, the marked rows, an end mark and a checksum; loading
 * follows the same order and hands the rows over after the checksum has matched. TWriter and
 * TReader add to the checksum in step with the bytes they move, so a change to the layout has to
 * be made in both directions. Appending and saving need an active table, which Open or a
 * successful load provides.
 */
#include "workbench/documents/tsrRowTable.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char Signature[4] = {'T', 'S', 'R', 'C'};
constexpr uint8_t RowMark = 1;
constexpr uint8_t EndMark = 0;

// A running CRC-32: each call continues from the last value, so adding data in pieces gives the
// same sum as adding it at once.
class TChecksum {
 public:
  void Add(const void* AData, size_t ACount) {
    FValue = crc32_z(FValue, static_cast<const Bytef*>(AData), ACount);
  }
  uint32_t Value() const { return static_cast<uint32_t>(FValue); }

 private:
  // With a null buffer zlib returns the starting value of the checksum.
  uLong FValue = crc32_z(0, Z_NULL, 0);
};

class TWriter {
 public:
  explicit TWriter(rtl::TStream& AStream) : FStream(AStream) {}
  void Write(const void* AData, size_t ACount) {
    FStream.WriteBuffer(AData, ACount);
    FChecksum.Add(AData, ACount);
  }
  template <typename T>
  void WriteValue(T AValue) {
    // Stores the value's bytes as they lie in memory, so T must be a plain number of fixed size;
    // the byte order is the machine's.
    Write(&AValue, sizeof AValue);
  }
  uint32_t Checksum() const { return FChecksum.Value(); }

 private:
  rtl::TStream& FStream;
  TChecksum FChecksum;
};

class TReader {
 public:
  explicit TReader(rtl::TStream& AStream) : FStream(AStream) {}

  void Read(void* AData, size_t ACount) {
    // A short read is an error here, so the callers never see a partly filled value.
    if (FStream.Read(AData, ACount) != ACount) {
      throw EtsrContainerError("The document container is truncated");
    }
    FChecksum.Add(AData, ACount);
  }
  // Bytes read by the caller that the checksum covers.
  void Count(const void* AData, size_t ACount) { FChecksum.Add(AData, ACount); }
  template <typename T>
  T ReadValue() {
    T value;
    Read(&value, sizeof value);
    return value;
  }
  // Refuses a count beyond the bytes left before it takes any memory for them.
  void ReadBytes(uint64_t ACount, std::vector<uint8_t>& AOut) {
    // Remaining is raised to 0 first, as a negative number turned unsigned would let a huge count
    // pass.
    if (ACount > static_cast<uint64_t>(std::max<int64_t>(FStream.Remaining(), 0))) {
      throw EtsrContainerError("The document container is truncated");
    }
    AOut.resize(static_cast<size_t>(ACount));
    Read(AOut.data(), AOut.size());
  }
  uint32_t Checksum() const { return FChecksum.Value(); }

 private:
  rtl::TStream& FStream;
  TChecksum FChecksum;
};

}  // namespace

void TtsrRowTable::Open() {
  FRows.clear();
  FActive = true;
}

void TtsrRowTable::Close() {
  FRows.clear();
  FRows.shrink_to_fit();
  FActive = false;
}

void TtsrRowTable::CheckActive() const {
  if (!FActive) throw EtsrContainerError("The document container's table is closed");
}

void TtsrRowTable::AppendRow(std::string ACode, int32_t AIndex, std::vector<uint8_t> AStorage) {
  CheckActive();
  // The length is stored in a single byte, and LoadFromStream refuses codes above the same limit,
  // so the check belongs here and not in saving.
  if (ACode.size() > CodeSize) {
    throw EtsrContainerError("The row code '" + ACode + "' is longer than 50 characters");
  }
  FRows.push_back({std::move(ACode), AIndex, std::move(AStorage)});
}

void TtsrRowTable::AppendRow(std::string ACode, int32_t AIndex, rtl::TStream& AStorage) {
  CheckActive();
  std::vector<uint8_t> bytes(static_cast<size_t>(AStorage.Size()));
  // The row takes the whole stream, wherever its position stood.
  AStorage.SetPosition(0);
  AStorage.ReadBuffer(bytes.data(), bytes.size());
  AppendRow(std::move(ACode), AIndex, std::move(bytes));
}

// A row holds its mark (1 byte), code length (1), code, index (4), size (8) and data. One row
// "cube" with 10 bytes takes 1 + 1 + 4 + 4 + 8 + 10 = 28; with the header of 8, the end mark and
// the checksum of 4 the container has 41 bytes.
void TtsrRowTable::SaveToStream(rtl::TStream& AStream) const {
  CheckActive();
  TWriter out(AStream);
  out.Write(Signature, sizeof Signature);
  out.WriteValue<uint16_t>(Version);
  out.WriteValue<uint16_t>(0);
  for (const TtsrRow& row : FRows) {
    out.WriteValue<uint8_t>(RowMark);
    out.WriteValue<uint8_t>(static_cast<uint8_t>(row.Code.size()));
    out.Write(row.Code.data(), row.Code.size());
    out.WriteValue<int32_t>(row.Index);
    out.WriteValue<uint64_t>(row.Storage.size());
    out.Write(row.Storage.data(), row.Storage.size());
  }
  out.WriteValue<uint8_t>(EndMark);
  const uint32_t checksum = out.Checksum();
  // Written past TWriter, because the checksum cannot cover itself.
  AStream.WriteBuffer(&checksum, sizeof checksum);
}

void TtsrRowTable::LoadFromStream(rtl::TStream& AStream) {
  char signature[sizeof Signature];
  if (AStream.Read(signature, sizeof signature) != sizeof signature ||
      std::memcmp(signature, Signature, sizeof Signature) != 0) {
    throw EtsrContainerError("The file is not a document container");
  }
  TReader body(AStream);
  // The signature was read before the reader existed, but the writer counted it, so it is added
  // here to make the sums agree.
  body.Count(Signature, sizeof Signature);
  const auto version = body.ReadValue<uint16_t>();
  const auto reserved = body.ReadValue<uint16_t>();
  if (version != Version) {
    throw EtsrContainerError("The document container has version " + std::to_string(version) +
                             ", which this program cannot read");
  }
  // Reserved bits that are set belong to a form this program does not know; reading past them
  // would drop them when the document is saved again.
  if (reserved != 0) {
    throw EtsrContainerError("The document container uses features this program cannot read");
  }
  // Rows are gathered aside; a container that fails at any later point leaves the table's present
  // rows untouched.
  std::vector<TtsrRow> rows;
  for (;;) {
    const auto mark = body.ReadValue<uint8_t>();
    if (mark == EndMark) break;
    if (mark != RowMark) throw EtsrContainerError("The document container is damaged");
    TtsrRow row;
    const auto codeLength = body.ReadValue<uint8_t>();
    if (codeLength > CodeSize) throw EtsrContainerError("The document container is damaged");
    row.Code.resize(codeLength);
    body.Read(row.Code.data(), codeLength);
    row.Index = body.ReadValue<int32_t>();
    body.ReadBytes(body.ReadValue<uint64_t>(), row.Storage);
    rows.push_back(std::move(row));
  }
  // Taken before the stored checksum is read, which goes directly through AStream for the same
  // reason.
  const uint32_t expected = body.Checksum();
  uint32_t stored;
  if (AStream.Read(&stored, sizeof stored) != sizeof stored) {
    throw EtsrContainerError("The document container is truncated");
  }
  if (stored != expected) {
    throw EtsrContainerError("The document container is damaged (its checksum does not match)");
  }
  FRows = std::move(rows);
  FActive = true;
}

size_t TtsrBytesStream::Read(void* ABuffer, size_t ACount) {
  // Seek may have moved the position past the end, where the subtraction would wrap around; that
  // case reads 0 bytes. With 10 bytes and position 8, a request for 4 gives 2.
  const size_t count = FPosition >= FBytes.size() ? 0 : std::min(ACount, FBytes.size() - FPosition);
  if (count) std::memcpy(ABuffer, FBytes.data() + FPosition, count);
  FPosition += count;
  return count;
}

size_t TtsrBytesStream::Write(const void*, size_t) {
  throw rtl::EStreamError("Stream write error");
}

int64_t TtsrBytesStream::Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) {
  const int64_t base = AOrigin == rtl::TSeekOrigin::soBeginning ? 0
                       : AOrigin == rtl::TSeekOrigin::soCurrent ? static_cast<int64_t>(FPosition)
                                                                : Size();
  const int64_t position = base + AOffset;
  // Positions before the start are refused, while those past the end are allowed.
  if (position < 0) throw rtl::EStreamError("Stream seek error");
  FPosition = static_cast<size_t>(position);
  return position;
}

void TtsrBytesStream::SetSize(int64_t) { throw rtl::EStreamError("Stream write error"); }

size_t TtsrBytesWriter::Read(void* ABuffer, size_t ACount) {
  const size_t count = FPosition >= FBytes.size() ? 0 : std::min(ACount, FBytes.size() - FPosition);
  if (count) std::memcpy(ABuffer, FBytes.data() + FPosition, count);
  FPosition += count;
  return count;
}

size_t TtsrBytesWriter::Write(const void* ABuffer, size_t ACount) {
  // Nothing to write leaves the size alone, even with the position past the end.
  if (ACount == 0) return 0;
  // Grows but never shrinks. Writing 3 bytes at position 6 of a 4-byte buffer makes it 9 long,
  // with bytes 4 and 5 zero.
  if (FPosition + ACount > FBytes.size()) FBytes.resize(FPosition + ACount);
  std::memcpy(FBytes.data() + FPosition, ABuffer, ACount);
  FPosition += ACount;
  return ACount;
}

int64_t TtsrBytesWriter::Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) {
  const int64_t base = AOrigin == rtl::TSeekOrigin::soBeginning ? 0
                       : AOrigin == rtl::TSeekOrigin::soCurrent ? static_cast<int64_t>(FPosition)
                                                                : Size();
  const int64_t position = base + AOffset;
  if (position < 0) throw rtl::EStreamError("Stream seek error");
  FPosition = static_cast<size_t>(position);
  return position;
}

void TtsrBytesWriter::SetSize(int64_t ASize) {
  if (ASize < 0) throw rtl::EStreamError("Stream size error");
  FBytes.resize(static_cast<size_t>(ASize));
  // After shrinking, the position is pulled back to the new end; growing adds zero bytes and
  // leaves it.
  FPosition = std::min(FPosition, FBytes.size());
}

std::vector<uint8_t> TtsrBytesWriter::TakeBytes() {
  std::vector<uint8_t> bytes = std::move(FBytes);
  // A moved-from vector has no promised content, so it is cleared to make the writer ready for new
  // data.
  FBytes.clear();
  FPosition = 0;
  return bytes;
}
