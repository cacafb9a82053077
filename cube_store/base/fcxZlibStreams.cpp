/*
 * Compresses and decompresses zlib data between a caller and another stream, passing it through
 * one 64 KiB buffer per object. On the compressing side, Write hands input to Drain, which runs
 * deflate and forwards the output to the target; Finish must come last, because it drives Drain
 * until zlib has put out the stream's end. On the decompressing side, Read refills the buffer from
 * the source when zlib has used it up, and a forward Seek is done by decompressing and dropping
 * bytes.
 */
#include "cube_store/base/fcxZlibStreams.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "platform/base/rtlExceptions.h"

namespace {

constexpr size_t kBufferSize = 1 << 16;
// Deflate's largest expansion: one length and distance pair (at least 8 bits with its codes
// in a block) stands for 258 bytes, so a byte of input gives at most 1032 bytes; the slack covers
// what zlib holds back between two reads.
constexpr int64_t kMaxRatio = 1032;
constexpr int64_t kSlack = 1 << 16;

[[noreturn]] void RaiseZlib(const char* AWhat, const z_stream& AState, int ACode) {
  std::string LMessage = std::string(AWhat) + " failed";
  // zlib sets msg for some failures only. A stream that asks for a preset dictionary, for
  // instance, makes inflate return Z_NEED_DICT without one, and the message then ends in "(zlib
  // code 2)".
  if (AState.msg != nullptr) LMessage += std::string(": ") + AState.msg;
  else LMessage += " (zlib code " + std::to_string(ACode) + ")";
  throw rtl::EStreamError(LMessage);
}

}  // namespace

int fcxZlibLevel(rtl::TCompressionLevel ALevel) {
  switch (ALevel) {
    case rtl::TCompressionLevel::clFastest: return 1;
    case rtl::TCompressionLevel::clDefault: return Z_DEFAULT_COMPRESSION;
    case rtl::TCompressionLevel::clMax: return 9;
    case rtl::TCompressionLevel::clNone: break;
  }
  return -1;
}

// ---- TfcxDeflateStream ----

struct TfcxDeflateStream::TState {
  // Zeroed, so that the allocator fields are null and zlib uses its own. It sits on the heap
  // because zlib's internal state points back to it, so it must keep its address.
  z_stream Z{};
};

TfcxDeflateStream::TfcxDeflateStream(rtl::TStream& ATarget, rtl::TCompressionLevel ALevel)
    : FTarget(ATarget), FState(std::make_unique<TState>()), FBuffer(kBufferSize) {
  // Tested on ALevel itself: fcxZlibLevel gives -1 for clNone, but Z_DEFAULT_COMPRESSION is -1
  // too, so without this test clNone would compress at the default level.
  if (ALevel == rtl::TCompressionLevel::clNone)
    throw rtl::EStreamError("A compression stream needs a compression level");
  const int LCode = deflateInit2(&FState->Z, fcxZlibLevel(ALevel), Z_DEFLATED, 15, 8,
                                 Z_DEFAULT_STRATEGY);
  if (LCode != Z_OK) RaiseZlib("Starting compression", FState->Z, LCode);
}

TfcxDeflateStream::~TfcxDeflateStream() { deflateEnd(&FState->Z); }

void TfcxDeflateStream::Drain(int AFlush) {
  z_stream& LZ = FState->Z;
  int LCode;
  // A full buffer means that zlib may hold more output, so the loop goes on until a call leaves
  // room. With 150000 bytes to put out it writes 65536, 65536 and 18928. Room left also means that
  // all input was consumed, which Write relies on; Z_FINISH must reach Z_STREAM_END as well.
  do {
    LZ.next_out = FBuffer.data();
    LZ.avail_out = static_cast<uInt>(FBuffer.size());
    LCode = deflate(&LZ, AFlush);
    // Z_BUF_ERROR is let through: after output that filled the buffer exactly, the extra round may
    // find nothing to do, which is no failure.
    if (LCode == Z_STREAM_ERROR) RaiseZlib("Compression", LZ, LCode);
    FTarget.WriteBuffer(FBuffer.data(), FBuffer.size() - LZ.avail_out);
  } while (LZ.avail_out == 0 || (AFlush == Z_FINISH && LCode != Z_STREAM_END));
}

size_t TfcxDeflateStream::Write(const void* ABuffer, size_t ACount) {
  if (FFinished) throw rtl::EStreamError("Write after the end of a compression stream");
  z_stream& LZ = FState->Z;
  const auto* LIn = static_cast<const uint8_t*>(ABuffer);
  size_t LLeft = ACount;
  while (LLeft > 0) {
    // avail_in is a 32-bit uInt, so larger input goes in pieces: 2.5 GiB is passed as 1, 1 and 0.5
    // GiB.
    const uInt LPart = static_cast<uInt>(std::min<size_t>(LLeft, 1u << 30));
    LZ.next_in = const_cast<Bytef*>(LIn);
    LZ.avail_in = LPart;
    Drain(Z_NO_FLUSH);
    LIn += LPart;
    LLeft -= LPart;
  }
  return ACount;
}

void TfcxDeflateStream::Finish() {
  if (FFinished) return;
  FState->Z.avail_in = 0;
  Drain(Z_FINISH);
  // Set only after Drain returned, so a failure while writing the end does not mark the stream as
  // finished.
  FFinished = true;
}

size_t TfcxDeflateStream::Read(void*, size_t) {
  throw rtl::EStreamError("A compression stream cannot be read");
}

int64_t TfcxDeflateStream::Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) {
  if (AOffset != 0 || AOrigin != rtl::TSeekOrigin::soCurrent)
    throw rtl::EStreamError("A compression stream cannot seek");
  return static_cast<int64_t>(FState->Z.total_in);
}

int64_t TfcxDeflateStream::Size() const { return static_cast<int64_t>(FState->Z.total_in); }

void TfcxDeflateStream::SetSize(int64_t) {
  throw rtl::EStreamError("A compression stream cannot change its size");
}

// ---- TfcxInflateStream ----

struct TfcxInflateStream::TState {
  z_stream Z{};
};

TfcxInflateStream::TfcxInflateStream(rtl::TStream& ASource)
    : FSource(ASource), FState(std::make_unique<TState>()), FBuffer(kBufferSize) {
  const int LCode = inflateInit2(&FState->Z, 15);
  if (LCode != Z_OK) RaiseZlib("Starting decompression", FState->Z, LCode);
}

TfcxInflateStream::~TfcxInflateStream() { inflateEnd(&FState->Z); }

size_t TfcxInflateStream::Read(void* ABuffer, size_t ACount) {
  z_stream& LZ = FState->Z;
  auto* LOut = static_cast<uint8_t*>(ABuffer);
  size_t LDone = 0;
  while (LDone < ACount && !FEnded) {
    if (LZ.avail_in == 0) {
      // Takes up to a whole buffer, so the source's position is usually ahead of what zlib has
      // used; Size adds avail_in back for that reason.
      const size_t LGot = FSource.Read(FBuffer.data(), FBuffer.size());
      if (LGot == 0) throw rtl::EStreamError("The compressed data ends too early");
      LZ.next_in = FBuffer.data();
      LZ.avail_in = static_cast<uInt>(LGot);
    }
    const uInt LPart = static_cast<uInt>(std::min<size_t>(ACount - LDone, 1u << 30));
    LZ.next_out = LOut + LDone;
    LZ.avail_out = LPart;
    const int LCode = inflate(&LZ, Z_NO_FLUSH);
    LDone += LPart - LZ.avail_out;
    if (LCode == Z_STREAM_END) {
      // Ends this loop with a short count and makes later reads return 0 without touching the
      // source.
      FEnded = true;
    } else if (LCode != Z_OK && LCode != Z_BUF_ERROR) {
      RaiseZlib("Decompression", LZ, LCode);
    }
  }
  return LDone;
}

size_t TfcxInflateStream::Write(const void*, size_t) {
  throw rtl::EStreamError("A decompression stream cannot be written");
}

int64_t TfcxInflateStream::Seek(int64_t AOffset, rtl::TSeekOrigin AOrigin) {
  if (AOrigin != rtl::TSeekOrigin::soCurrent || AOffset < 0)
    throw rtl::EStreamError("A decompression stream can only move forward");
  uint8_t LDrop[4096];
  for (int64_t LLeft = AOffset; LLeft > 0;) {
    const size_t LPart = static_cast<size_t>(std::min<int64_t>(LLeft, sizeof LDrop));
    ReadBuffer(LDrop, LPart);
    LLeft -= static_cast<int64_t>(LPart);
  }
  return static_cast<int64_t>(FState->Z.total_out);
}

int64_t TfcxInflateStream::Size() const {
  const int64_t LDone = static_cast<int64_t>(FState->Z.total_out);
  if (FEnded) return LDone;
  // With 100 bytes already given out and 10 compressed bytes left, the result is 100 + 10 * 1032 +
  // 65536 = 75956.
  const int64_t LCompressed = FSource.Remaining() + FState->Z.avail_in;
  return LDone + LCompressed * kMaxRatio + kSlack;
}

void TfcxInflateStream::SetSize(int64_t) {
  throw rtl::EStreamError("A decompression stream cannot change its size");
}
