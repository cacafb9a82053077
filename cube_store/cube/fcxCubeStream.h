// The cube stream: the signature "MDC2", then a body (a zlib stream unless written without
// compression) of a header with the format version, the caption and description, the field
// definitions as the XML document "CubeFields", each saved field's value block, the records as
// dictionary positions, the groups of fields whose values are not saved and the attached slices'
// layouts. Readers also take the older "MDC1" signature and "MDCube " bodies. The cube's
// SaveToStream, Open and AppendData come here; this unit owns nothing beyond one call.
#pragma once

#include <cstdint>
#include <functional>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlCompressionLevel.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlStreams.h"

class TfcxCube;
class TfcxFilterManager;
class TrpXMLItem;

// The version of the cube stream read last; all 0 before a read.
struct TfcxFormatVersion {
  uint8_t Release = 0;  // 1 for an "MDCube " body, 2 for an "MDCUB2 " body
  uint8_t Major = 0;
  uint8_t Minor = 0;
  TfcxFramework Framework = fcf_VCL;
};

// The version written.
inline constexpr int fcxCubeStreamMajor = 1;
inline constexpr int fcxCubeStreamMinor = 4;

class TfcxCubeStream {
 public:
  using TClock = std::function<rtl::TDateTime()>;

  // Writes ACube to AStream. With AFilter (bound to ACube; EfcError code 0 otherwise) only the
  // records that pass it are written. AClock gives the time stamp of the field definitions
  // (rtl::Now when empty). CubeLock is on while writing.
  static void Save(TfcxCube& ACube, rtl::TStream& AStream, rtl::TCompressionLevel ALevel,
                   TfcxFilterManager* AFilter, const TClock& AClock = {});
  // Reads a cube stream into ACube, which must be closed. Active on success; any failure (an
  // unknown signature or body, a version above 01.04, a stream that ends after the signature,
  // damaged or truncated data) raises EfcError and leaves ACube closed and empty.
  static void Read(TfcxCube& ACube, rtl::TStream& AStream);
  // Appends a cube stream to the active ACube, whose fields must match the stream's definitions
  // exactly (no version limit). Any failure, a mismatch included, raises EfcError and leaves ACube
  // as it was before the append. Sends {chc_AppendedData} on success.
  static void Append(TfcxCube& ACube, rtl::TStream& AStream);

  // The "CubeFields" document of ACube's fields into AItem (the root).
  static void SaveFieldsToXML(const TfcxCube& ACube, TrpXMLItem& AItem, rtl::TDateTime ATime);
};
