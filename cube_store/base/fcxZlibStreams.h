// zlib streams (RFC 1950 format, window bits 15) over another stream: TfcxDeflateStream compresses
// what is written to it into its target, TfcxInflateStream decompresses its source as it is read.
// Both refer to the other stream and own only zlib's state and a buffer. Neither can seek, except
// that Position reports the uncompressed bytes passed so far and an inflate stream can skip
// forward.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/rtlCompressionLevel.h"
#include "platform/base/rtlStreams.h"

// The zlib level of a compression level: 1, the library's default, 9; -1 (none) for clNone.
int fcxZlibLevel(rtl::TCompressionLevel ALevel);

class TfcxDeflateStream : public rtl::TStream {
 public:
  // Requires ALevel other than clNone.
  TfcxDeflateStream(rtl::TStream& ATarget, rtl::TCompressionLevel ALevel);
  ~TfcxDeflateStream() override;

  // Writes the end of the zlib stream; nothing more may be written afterwards. Without it the
  // target holds an unfinished zlib stream.
  void Finish();

  // Raises rtl::EStreamError: a compression stream cannot be read.
  size_t Read(void* ABuffer, size_t ACount) override;
  size_t Write(const void* ABuffer, size_t ACount) override;
  // Only Seek(0, soCurrent); anything else raises rtl::EStreamError.
  int64_t Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) override;
  // The bytes written so far.
  int64_t Size() const override;
  void SetSize(int64_t ASize) override;

 private:
  struct TState;
  void Drain(int AFlush);

  rtl::TStream& FTarget;
  std::unique_ptr<TState> FState;
  std::vector<uint8_t> FBuffer;
  bool FFinished = false;
};

class TfcxInflateStream : public rtl::TStream {
 public:
  // Decompresses ASource from its position; ASource must know its size.
  explicit TfcxInflateStream(rtl::TStream& ASource);
  ~TfcxInflateStream() override;

  // Returns 0 at the end of the zlib stream; bytes of ASource after it are not read. Raises
  // rtl::EStreamError for damaged data and for a source that ends before the zlib stream does.
  size_t Read(void* ABuffer, size_t ACount) override;
  size_t Write(const void* ABuffer, size_t ACount) override;
  // Seek(0, soCurrent) and forward moves from the current position (read and dropped); anything
  // else raises rtl::EStreamError.
  int64_t Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) override;
  // Not the real size, which is known only at the end: the bytes read so far plus the most that
  // the compressed bytes left can give (deflate gives at most 1032 bytes for one), so that
  // Remaining() is a bound no real stream exceeds and readers can refuse counts beyond it.
  int64_t Size() const override;
  void SetSize(int64_t ASize) override;

 private:
  struct TState;

  rtl::TStream& FSource;
  std::unique_ptr<TState> FState;
  std::vector<uint8_t> FBuffer;
  bool FEnded = false;
};
